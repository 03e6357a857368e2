#!/usr/bin/env bash
# Features and versions, silently, in a fresh prefix of its own: the package
# without the simulated SDK (the vendor's DLL then goes beside the server),
# then a package of a lower version built here, replaced by the build's
# package (a major upgrade), which a downgrade cannot replace; then uninstalled.
# upgrade.sh WINE_RUN PREFIX DUMP MSI LIST WORK MSI_SOURCE BUILD_PACKAGE SDK VERSION
# (VERSION: the project's, which the server's version resource holds.)
set -u
WINE_RUN=$1 PREFIX=$2 DUMP=$3 msi=$4 list=$5 work=$6 generator=$7 build_package=$8 sdk=$9 project_version=${10}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/package.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# The property NAME of a package.
package_property() {
  msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'
}
uninstall_key() {
  echo "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1"
}

echo '== what the package is'
# 64-bit, per machine, versioned as the server, registering by its own rows.
[[ $(msiinfo suminfo "$msi" | tr -d '\r' | sed -n 's/^Template: //p') == 'x64;1033' ]] || fail 'not a 64-bit package'
[[ $(package_property "$msi" ALLUSERS) == 1 ]] || fail 'not a per-machine package'
[[ $(package_property "$msi" ProductVersion) == "$project_version" ]] ||
  fail "the product version is not the server's $project_version"
tables=$(msiinfo tables "$msi" | tr -d '\r')
! grep -qx SelfReg <<<"$tables" || fail 'the package has a SelfReg table'
# A table's rows, after its three lines of names, types and keys.
table_rows() {
  msiinfo export "$msi" "$1" | tr -d '\r' | tail -n +4 | grep -c .
}
[[ $(table_rows CustomAction) == 0 ]] || fail 'the package has custom actions'
[[ $(table_rows Registry) -gt 20 ]] || fail 'the package has no registry rows'

fresh_prefix
script_client >/dev/null  # the script host's own registration, before the first state
registry_state >registry-0
file_state >files-0
package=$(winepath -w "$msi")

echo '== without the simulated SDK'
msiexec_run /i "$package" ADDLOCAL=Server || fail "msiexec /i ADDLOCAL=Server exited with $?"
installed_files >installed
listed_files "$list" Server >listed
same_state 'ADDLOCAL=Server installed other files than cmake --install lays out for Server' listed installed
grep -q '^cameras' <<<"$(script_client)" && fail 'the server found a camera SDK that was not installed'
# The vendor's DLL goes beside the server; the simulated one stands in for it.
cp "$sdk" "$installed/tolvexapi.dll"
grep -qx 'cameras 2' <<<"$(script_client)" || fail 'the server does not load the camera SDK put beside it'
msiexec_run /x "$package" || fail "msiexec /x exited with $?"
[[ $(installed_files) == tolvexapi.dll ]] || fail 'uninstalling removed a file it did not install, or left one it did'
rm -r "$PREFIX/drive_c/Program Files/Tolvex"
registry_state >registry-1
same_state 'uninstalling left the registry otherwise than it was' registry-0 registry-1

echo '== a lower version, then this one'
bash "$build_package" "$WINE_RUN" "$generator" "$list" "$work/lower.wxs" "$work/lower.msi" 2.0.0.1 2>/dev/null ||
  fail 'the package of a lower version was not built'
lower_code=$(package_property lower.msi ProductCode)
code=$(package_property "$msi" ProductCode)
version=$(package_property "$msi" ProductVersion)
[[ $(package_property lower.msi UpgradeCode) == "$(package_property "$msi" UpgradeCode)" && $lower_code != "$code" ]] ||
  fail 'the two packages do not share the upgrade code with product codes of their own'
msiexec_run /i "$(winepath -w lower.msi)" || fail "installing the lower version exited with $?"
expect_value 'the lower version' 2.0.0.1 "$(uninstall_key "$lower_code")" DisplayVersion
msiexec_run /i "$package" || fail "the upgrade exited with $?"
"$WINE_RUN" reg query "$(uninstall_key "$lower_code")" >/dev/null 2>&1 && fail 'the lower version is still installed'
expect_value 'the upgrade' "$version" "$(uninstall_key "$code")" DisplayVersion
installed_files >installed
listed_files "$list" 'Server|SimulatedSDK' >listed
same_state 'the upgrade left other files than the package lists' listed installed
cmp -s "$installed/tolvexAPICOM.dll" "$(dirname "$sdk")/tolvexAPICOM.dll" || fail 'the upgrade kept the older server'
grep -qx 'cameras 2' <<<"$(script_client)" || fail 'the upgraded server does not work'
registry_state >registry-2

echo '== a downgrade'
msiexec_run /i "$(winepath -w lower.msi)" && fail 'the lower version installed over the newer one'
registry_state >registry-3
same_state 'the refused downgrade changed the registry' registry-2 registry-3

uninstall_to_first_state "$package"
finish
