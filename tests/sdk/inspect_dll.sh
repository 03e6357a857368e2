#!/usr/bin/env bash
# Checks a built DLL's import and export tables with objdump -p.
#
#   inspect_dll.sh OBJDUMP system-imports DLL
#       imports come only from system DLLs and tolvexapi.dll
#   inspect_dll.sh OBJDUMP sdk-imports DLL DEF [--all]
#       everything imported from tolvexapi.dll is listed in DEF and imported by
#       name, through the import table (no delay loading); --all: every DEF
#       name is imported
#   inspect_dll.sh OBJDUMP exports DLL LIBNAME NAME...
#       the export directory names LIBNAME and exports exactly NAME..., by name
#   inspect_dll.sh OBJDUMP def-exports DLL DEF
#       the export directory names DEF's library and exports every DEF name
#   inspect_dll.sh - header-matches-def HEADER DEF
#       the functions the header declares are exactly DEF's names
set -euo pipefail
# The awk filters read objdump's whole output: a reader that stopped early
# would fail the pipeline with SIGPIPE.

objdump=$1 mode=$2
shift 2

fail() { echo "FAIL: $*" >&2; exit 1; }

# "dll<TAB>name" per imported function; the name is "#ordinal" for an import
# by ordinal. DLL names in lower case.
imports() {
  "$objdump" -p "$1" | awk '
    /^\tDLL Name: / { dll = tolower($3); rows = 0; next }
    dll != "" && /^\tvma:/ { rows = 1; next }
    rows && NF == 0 { dll = ""; rows = 0; next }
    rows && $NF == "<none>" { print dll "\t#" $(NF-1); next }
    rows { print dll "\t" $NF }'
}

def_library() { awk 'toupper($1) == "LIBRARY" { gsub(/"/, "", $2); print $2; exit }' "$1"; }
def_names() { awk '/^[ \t]*EXPORTS/ { e = 1; next } e && NF && $1 !~ /^;/ { print $1 }' "$1" | sort; }

# The export directory's library name and its named exports.
export_library() { "$objdump" -p "$1" | awk '/^Name[ \t]/ && !done { print $NF; done = 1 }'; }
export_names() {
  "$objdump" -p "$1" | awk '
    /^\[Ordinal\/Name Pointer\] Table/ { t = 1; next }
    t && NF == 0 { t = 0 }
    t { print $NF }' | sort
}
export_address_count() {
  local hex
  hex=$("$objdump" -p "$1" | awk '/^\tExport Address Table[ \t]+[0-9a-fA-F]+$/ && !n++ { print $NF }')
  echo $((16#${hex:-0}))
}

case $mode in
system-imports)
  dll=$1
  # What a COM server may take from Windows; the C and C++ runtimes of the
  # compiler are linked in, never imported.
  allowed='^(kernel32|kernelbase|ntdll|user32|gdi32|advapi32|ole32|oleaut32|rpcrt4|shlwapi|shell32|comctl32|version|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|tolvexapi)\.dll$'
  mapfile -t dlls < <(imports "$dll" | cut -f1 | sort -u)
  ((${#dlls[@]})) || fail "$dll: no import table found"
  bad=()
  for d in "${dlls[@]}"; do [[ $d =~ $allowed ]] || bad+=("$d"); done
  echo "imports from: ${dlls[*]}"
  ((${#bad[@]} == 0)) || fail "$dll imports from non-system DLLs: ${bad[*]}"
  ;;

sdk-imports)
  dll=$1 def=$2 all=${3:-}
  lib=$(def_library "$def" | tr '[:upper:]' '[:lower:]')
  # A delay-load directory would mean SDK functions resolved at first call.
  delay=$("$objdump" -p "$dll" | awk '/^Entry d .*Delay Import Directory/ { print $3 $4 }')
  [[ $delay =~ ^0+$ ]] || fail "$dll has a delay-load import directory"
  mapfile -t used < <(imports "$dll" | awk -F'\t' -v lib="$lib" '$1 == lib { print $2 }' | sort)
  echo "functions imported from $lib: ${#used[@]}"
  ordinal=$(printf '%s\n' "${used[@]}" | grep '^#' || true)
  [[ -z $ordinal ]] || fail "imported from $lib by ordinal: $(echo $ordinal)"
  unknown=$(comm -23 <(printf '%s\n' "${used[@]}" | sed '/^$/d') <(def_names "$def"))
  [[ -z $unknown ]] || fail "imported from $lib but not in $(basename "$def"): $(echo $unknown)"
  if [[ $all == --all ]]; then
    missing=$(comm -13 <(printf '%s\n' "${used[@]}" | sed '/^$/d') <(def_names "$def"))
    [[ -z $missing ]] || fail "not imported: $(echo $missing)"
  fi
  ;;

exports)
  dll=$1 lib=$2
  shift 2
  actual_lib=$(export_library "$dll")
  [[ $actual_lib == "$lib" ]] || fail "export directory names '$actual_lib', expected '$lib'"
  expected=$(printf '%s\n' "$@" | sort)
  actual=$(export_names "$dll")
  [[ $actual == "$expected" ]] || fail "exports differ (< expected, > actual):
$(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]')"
  count=$(export_address_count "$dll")
  [[ $count == $# ]] || fail "$count exported addresses for $# names: some export has no name"
  echo "$lib exports: $(echo $actual)"
  ;;

def-exports)
  dll=$1 def=$2
  lib=$(def_library "$def")
  actual_lib=$(export_library "$dll")
  [[ ${actual_lib,,} == "${lib,,}" ]] || fail "export directory names '$actual_lib', expected '$lib'"
  missing=$(comm -23 <(def_names "$def") <(export_names "$dll"))
  [[ -z $missing ]] || fail "not exported by name: $(echo $missing)"
  echo "$(def_names "$def" | wc -l) functions of $(basename "$def") exported"
  ;;

header-matches-def)
  header=$1 def=$2
  # Declarations without the comments: each function name followed by "(".
  declared=$(perl -0777 -pe 's{/\*.*?\*/}{}gs; s{//[^\n]*}{}g' "$header" |
             grep -oE '\bTolvex[A-Za-z0-9_]+\(' | tr -d '(' | sort)
  dups=$(uniq -d <<<"$declared")
  [[ -z $dups ]] || fail "declared twice: $(echo $dups)"
  difference=$(diff <(echo "$declared") <(def_names "$def") | grep '^[<>]' || true)
  [[ -z $difference ]] || fail "header and $(basename "$def") differ (< header only, > def only):
$difference"
  echo "$(wc -l <<<"$declared") functions declared and listed"
  ;;

*)
  fail "unknown mode $mode"
  ;;
esac
