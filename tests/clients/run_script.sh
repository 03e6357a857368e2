#!/usr/bin/env bash
# Runs a script client under Wine's cscript against the registered server and
# compares what reached the recording camera SDK with what the script expects.
# The script names the SDK's results in a line "sdk-results: NAME=VALUE;..."
# and each expected SDK call in a comment line starting with '> (VBScript) or
# //> (JScript), in call order. The script must end with exit code 0 after
# printing "passed": Wine's cscript exits with 0 and prints nothing when a
# script stops on an error, so neither alone shows that it ran to its end.
# run_script.sh WINE_RUN WINEPREFIX SCRIPT WORK_DIR
set -u
WINE_RUN=$1 WINEPREFIX=$2 script=$3 work=$4
source "$(dirname "$0")/wine.sh"

mkdir -p "$work"
log=$work/sdk.log
: >"$log"
results=$(sed -n 's/.*sdk-results: *//p' "$script" | tr -d '\r')
sed -n -E "s#^[[:space:]]*('|//)> ##p" "$script" | tr -d '\r' >"$work/expected.log"

export TOLVEX_RECORDING_LOG TOLVEX_RECORDING_RESULTS=$results
TOLVEX_RECORDING_LOG=$(windows_path "$log") || { echo "winepath failed for $log" >&2; exit 1; }
output=$(cd "$work" && "$WINE_RUN" cscript //nologo "$(windows_path "$script")" 2>&1)
status=$?
output=$(printf '%s\n' "$output" | tr -d '\r')
printf '%s\n' "$output"

[[ $status -eq 0 ]] || fail "the script exited with $status"
[[ $(printf '%s\n' "$output" | tail -n 1) == passed ]] || fail 'the script did not run to its end'
if ! diff -u --label expected --label 'reached the SDK' "$work/expected.log" "$log"; then
  fail 'the SDK calls differ from those expected'
fi
exit $((failures > 0))
