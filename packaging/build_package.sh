#!/usr/bin/env bash
# Writes the package's source from the list of components and builds it.
# build_package.sh WINE_RUN MSI_SOURCE_EXE LIST OUTPUT.wxs OUTPUT.msi [VERSION]
set -euo pipefail
wine_run=$1 generator=$2 list=$3 source=$4 msi=$5
shift 5
"$wine_run" "$generator" "$list" "$source" "$@" </dev/null
# The sources are named relative to the root. wixl notes attributes it does
# not model on stderr; they are shown, not fatal.
msi=$(realpath -m "$msi") source=$(realpath "$source")
(cd / && wixl -a x64 -o "$msi" "$source")
