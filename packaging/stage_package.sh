#!/usr/bin/env bash
# Stages what cmake --install lays out, one folder per feature of the list,
# and builds the package from them when anything has changed.
# stage_package.sh CMAKE BUILD_DIR LIST WINE_RUN MSI_SOURCE_EXE OUTPUT.wxs OUTPUT.msi
set -euo pipefail
cmake=$1 build=$2 list=$3 wine_run=$4 generator=$5 source=$6 msi=$7
here=$(cd "$(dirname "$0")" && pwd)

# feature lines: feature ID required|optional TITLE DESCRIPTION FOLDER
mapfile -t features < <(awk -F'\t' '$1 == "feature" { print $2 "\t" $6 }' "$list")
first=${features[0]#*$'\t'}
stage=$(dirname "$first")
rm -rf "$stage"
# Everything into the first feature's folder; then each other feature's
# component into its own, taken out of the first.
"$cmake" --install "$build" --prefix "$first" >/dev/null
for feature in "${features[@]:1}"; do
  id=${feature%%$'\t'*} folder=${feature#*$'\t'}
  "$cmake" --install "$build" --prefix "$folder" --component "$id" >/dev/null
  [[ -d $folder ]] || { echo "stage_package: no file is installed as component $id" >&2; exit 1; }
  (cd "$folder" && find . -type f) | while read -r file; do rm "$first/$file"; done
done

# What the package is built from: the staged files (install keeps their
# times), the list and the generator.
signature=$( (cd "$stage" && find . -type f -printf '%p %s %T@\n' | LC_ALL=C sort; md5sum "$list" "$generator") )
if [[ -f $msi && -f $msi.signature && $(<"$msi.signature") == "$signature" ]]; then
  exit 0
fi
rm -f "$msi.signature"
bash "$here/build_package.sh" "$wine_run" "$generator" "$list" "$source" "$msi"
printf '%s\n' "$signature" >"$msi.signature"
