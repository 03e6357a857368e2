# Sourced by the package's tests: a fresh Wine prefix of the test's own,
# msiexec run silently with a time limit, and what the prefix holds.
# Expects WINE_RUN (a runner for PREFIX), PREFIX and DUMP (registry_dump.exe).
source "$(dirname "${BASH_SOURCE[0]}")/../clients/wine.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../tool/tool.sh"
installed="$PREFIX/drive_c/Program Files/Tolvex/tolvexAPICOM"

# The prefix made anew, so that nothing of an earlier run is found; it goes
# (some 700 MB) when the next one is made and when the test ends.
remove_prefix() {
  WINEPREFIX=$PREFIX wineserver -k 2>/dev/null
  rm -rf "$PREFIX" "$PREFIX.lock"
}
fresh_prefix() {
  remove_prefix
  export WINEPREFIX=$PREFIX
  "$WINE_RUN" wineboot -i </dev/null >/dev/null 2>&1
  WINEPREFIX=$PREFIX wineserver -w
  trap remove_prefix EXIT
}

# msiexec ARGS... (the package's path already in Windows form), silent, with
# a verbose log; the exit code is returned.
msiexec_run() {
  timeout 240 "$WINE_RUN" msiexec "$@" /qn </dev/null >/dev/null 2>&1
}

# Every key and value under HKCR, without the installer's own records.
registry_state() {
  "$WINE_RUN" "$DUMP" </dev/null 2>/dev/null | tr -d '\r' | grep -Ev '^Installer(\\|$)' | LC_ALL=C sort
}

# Every file and folder of drive C but the temporary ones and the
# installer's own cache (which Windows always has).
file_state() {
  (cd "$PREFIX/drive_c" && find . | grep -Ev '/(temp|Temp)(/|$)|^\./windows/Installer(/|$)' | LC_ALL=C sort)
}

# The install folder's files, relative to it.
installed_files() {
  [[ -d $installed ]] && (cd "$installed" && find . -type f | sed 's#^\./##' | LC_ALL=C sort)
}

# The files that cmake --install laid out for FEATURES (a regular
# expression), as the package's list of features has them staged, relative
# to the install folder.
listed_files() {
  awk -F'\t' -v features="$2" '$1 == "feature" && $2 ~ "^(" features ")$" { print $6 }' "$1" |
    while read -r folder; do (cd "$folder" && find . -type f | sed 's#^\./##'); done | LC_ALL=C sort
}

# same_state WHAT BEFORE AFTER: the two states are equal.
same_state() {
  if ! diff -u --label before --label after "$2" "$3" >&2; then
    fail "$1"
  fi
}

# The script client (cameras.vbs) through the registry: its output.
script_client() {
  "$WINE_RUN" cscript //nologo "$(winepath -w "$(dirname "${BASH_SOURCE[0]}")/cameras.vbs")" </dev/null 2>&1 |
    tr -d '\r'
}

# uninstall_to_first_state PACKAGE: msiexec /x leaves the registry and drive
# C as they were in registry-0 and files-0, and the ProgID resolves no more.
uninstall_to_first_state() {
  msiexec_run /x "$1" || fail "msiexec /x exited with $?"
  [[ ! -e "$PREFIX/drive_c/Program Files/Tolvex" ]] || fail 'the install folder is still there'
  registry_state >registry-uninstalled
  file_state >files-uninstalled
  same_state 'uninstalling left the registry otherwise than it was' registry-0 registry-uninstalled
  same_state 'uninstalling left drive C otherwise than it was' files-0 files-uninstalled
  ! grep -q '^done' <<<"$(script_client)" || fail 'the ProgID still resolves after uninstalling'
}
