#!/usr/bin/env bash
# The folder for Windows and registration-free use, in a prefix that nothing
# was ever registered in: `cmake --install` lays out the folder, and from it
# a client whose embedded manifest names the server's assembly creates the
# object by ProgID and binds late, and the capture tool runs by its own
# manifest.
# registration_free.sh WINE_RUN PREFIX BUILD_DIR INSTALL_DIR CLIENT
set -u
WINE_RUN=$1 prefix=$2 build=$3 folder=$4 client=$5 TOOL=$4/tolvexcap.exe
source "$(dirname "$0")/tool.sh"
export WINEPREFIX=$prefix

rm -rf "$folder"
cmake --install "$build" --prefix "$folder" >/dev/null || { echo "cmake --install failed" >&2; exit 1; }
for file in tolvexAPICOM.dll TolvexAPICOMFrame.dll tolvexapi.dll tolvexcap.exe tolvexcap.exe.manifest TolvexAPICOM.sxs.manifest \
            README.txt include/tolvexAPICOM.h include/tolvexAPICOM_i.c include/tolvexAPICOM_idl.h \
            samples/camera_job.vbs samples/camera_job.js samples/camera_job.exe samples/cpp/camera_job.cpp \
            samples/cpp/low_buffer.h; do
  [[ -f $folder/$file ]] || fail "the installed folder lacks $file"
done
cd "$folder" || exit 1

clsid='{7743DA0A-7D60-4FBB-B55C-DE88376F9B55}'
if "$WINE_RUN" reg query "HKCR\\CLSID\\$clsid" >/dev/null 2>&1 ||
   "$WINE_RUN" reg query 'HKCR\TolvexAPICOM.tolvexCOM' >/dev/null 2>&1; then
  fail "the server is registered in $prefix: the test needs a prefix without it"
fi

# Without its manifest the tool finds no server: nothing is registered.
mv tolvexcap.exe.manifest aside.manifest
run_tool 3 'is not registered' list
run_tool 3 'is not registered' check 0 --quick
mv aside.manifest tolvexcap.exe.manifest

# With it, the tool creates the server and reads the type library.
run_tool 2 "unknown property 'SHUTTER'; the properties are BRIGHTNESS" set 0 SHUTTER 1

cp "$client" .
out=$("$WINE_RUN" "./$(basename "$client")" 2>&1 | tr -d '\r')
status=$?
printf '%s\n' "$out"
[[ $status -eq 0 && $(tail -n 1 <<<"$out") == passed ]] || fail "the registration-free client failed"

finish
