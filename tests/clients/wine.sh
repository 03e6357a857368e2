# Sourced by the client tests. Expects WINE_RUN (the build's Wine runner) and
# WINEPREFIX (its prefix) to be set; gives Windows paths, the registry as
# `reg query` shows it, and a tally of failed checks.

export WINEPREFIX WINEDEBUG=-all

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The Windows form of a Unix path, as the programs in the prefix see it.
# Through the runner, which starts the prefix's session first: a bare
# winepath that meets the session of the test before it on its way out fails.
windows_path() {
  local out
  out=$("$WINE_RUN" winepath -w "$1" 2>/dev/null) && [[ -n $out ]] || return 1
  printf '%s\n' "${out%$'\r'}"
}

# `reg query` with its carriage returns dropped; fails when the key or the
# value is missing.
reg_query() {
  local out status
  out=$("$WINE_RUN" reg query "$@" 2>/dev/null)
  status=$?
  printf '%s\n' "$out" | tr -d '\r'
  return $status
}

key_exists() {
  reg_query "$1" >/dev/null
}

# The string value NAME of KEY; without NAME, the default value.
reg_value() {
  local out label
  if [[ $# -ge 2 ]]; then
    out=$(reg_query "$1" /v "$2") || return 1
    label=$2
  else
    out=$(reg_query "$1" /ve) || return 1
    label='(Default)'
  fi
  # "    <name>    REG_SZ    <data>"
  printf '%s\n' "$out" | label=$label awk '
    { prefix = "    " ENVIRON["label"] "    REG_SZ    " }
    index($0, prefix) == 1 { print substr($0, length(prefix) + 1); found = 1 }
    END { exit !found }'
}

# The names of KEY's direct subkeys, one a line, sorted. `reg query` names
# KEY itself first only when it holds values, so subkeys are told by name.
subkeys() {
  local full=${1/#HKCR\\/HKEY_CLASSES_ROOT\\}
  # Through the environment: awk -v would read the backslashes as escapes.
  reg_query "$1" | key="$full\\" awk '
    BEGIN { key = ENVIRON["key"] }
    index(tolower($0), tolower(key)) == 1 {
      name = substr($0, length(key) + 1)
      if (name != "" && index(name, "\\") == 0) print name
    }' | sort
}

# expect_value DESCRIPTION EXPECTED KEY [NAME]
expect_value() {
  local what=$1 expected=$2 actual
  shift 2
  if ! actual=$(reg_value "$@"); then
    fail "$what: $* is missing"
  elif [[ $actual != "$expected" ]]; then
    fail "$what: $* is '$actual', not '$expected'"
  fi
}

# regsvr32 with the given switches; its exit code must be 0.
# Wine's codes: 3 the module did not load, 4 no such export, 5 the export failed.
regsvr32_ok() {
  local status
  "$WINE_RUN" regsvr32 "$@"
  status=$?
  if [[ $status -ne 0 ]]; then
    fail "regsvr32 $* exited with $status"
    return 1
  fi
}
