#!/usr/bin/env bash
# The package from install to uninstall, silently, in a fresh prefix of its
# own, checking the files, the keys and a client call at each step; then
# the keys it wrote against those that regsvr32 writes in a second prefix.
# lifecycle.sh WINE_RUN PREFIX DUMP MSI LIST WORK REGSVR32_RUN REGSVR32_PREFIX SDK MODULE...
# (MODULE: each DLL that registers itself, the server first.)
set -u
WINE_RUN=$1 PREFIX=$2 DUMP=$3 msi=$4 list=$5 work=$6 regsvr32_run=$7 regsvr32_prefix=$8 sdk=$9
modules=("${@:10}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/package.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

fresh_prefix
package=$(winepath -w "$msi")
# The script host registers its own type library when it first runs: that
# happens before the first state is taken.
out=$(script_client)
! grep -q '^done' <<<"$out" || fail 'the ProgID resolves before the package is installed'
registry_state >registry-0
file_state >files-0

echo '== install'
msiexec_run /i "$package" || fail "msiexec /i exited with $?"
installed_files >installed
listed_files "$list" 'Server|SimulatedSDK' >listed
same_state 'the install folder holds other files than cmake --install lays out' listed installed
registry_state >registry-1
file_state >files-1

out=$(script_client)
printf '%s\n' "$out"
grep -qx 'cameras 2' <<<"$out" && [[ $(tail -n 1 <<<"$out") == done ]] || fail 'the script client did not read the cameras'
TOOL="$installed/tolvexcap.exe"
run_tool 0 '^2 cameras' list
run_tool 0 'saved to snapshot\.png' snap 0 snapshot.png
[[ -s snapshot.png ]] || fail 'the capture tool wrote no snapshot'
out=$("$WINE_RUN" "$installed/samples/camera_job.exe" camera_job.png </dev/null 2>&1 | tr -d '\r')
grep -q '^saved camera_job.png' <<<"$out" || fail "the installed C++ sample failed: $out"
# The installed script sample uses the companion object too.
out=$("$WINE_RUN" cscript //nologo "$(winepath -w "$installed/samples/camera_job.vbs")" "$(winepath -w .)" \
      </dev/null 2>&1 | tr -d '\r')
[[ $(tail -n 1 <<<"$out") == done && -s camera_job.png ]] || fail "the installed VBScript sample failed: $out"
rm -f snapshot.png camera_job.png

echo '== the same package again'
msiexec_run /i "$package" || fail "msiexec /i a second time exited with $?"
registry_state >registry-2
file_state >files-2
same_state 'installing again changed the registry' registry-1 registry-2
same_state 'installing again changed the files' files-1 files-2

echo '== repair'
rm "$installed/tolvexcap.exe" "$installed/include/tolvexAPICOM.h"
msiexec_run /i "$package" REINSTALL=ALL REINSTALLMODE=omus || fail "the repair exited with $?"
file_state >files-3
same_state 'the repair did not put back the deleted files' files-1 files-3
registry_state >registry-3
same_state 'the repair changed the registry' registry-1 registry-3

echo '== uninstall'
uninstall_to_first_state "$package"

echo '== against regsvr32'
# The package's keys (those the install added) and regsvr32's, in a prefix
# of their own, with each one's folder of the server written as <folder>.
comm -13 registry-0 registry-1 | sed 's#C:\\Program Files\\Tolvex\\tolvexAPICOM\\#<folder>\\#' >package-keys
remove_prefix
PREFIX=$regsvr32_prefix WINE_RUN=$regsvr32_run
fresh_prefix
script_client >/dev/null
registry_state >regsvr32-0
folder=$PREFIX/drive_c/server
mkdir -p "$folder" && cp "${modules[@]}" "$sdk" "$folder/"
for module in "${modules[@]}"; do
  name=$(basename "$module")
  "$WINE_RUN" regsvr32 /s "C:\\server\\$name" </dev/null >/dev/null 2>&1 || fail "regsvr32 $name exited with $?"
done
registry_state >regsvr32-1
comm -13 regsvr32-0 regsvr32-1 | sed 's#C:\\server\\#<folder>\\#' >regsvr32-keys
# Key names are case-blind, and the package names a key as the script does
# where the platform's registration kept an existing key's spelling.
same_state 'the package writes other keys and values than regsvr32' <(tr A-Z a-z <regsvr32-keys | LC_ALL=C sort) \
           <(tr A-Z a-z <package-keys | LC_ALL=C sort)
[[ -s package-keys ]] || fail 'the package wrote no keys'
finish
