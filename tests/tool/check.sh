#!/usr/bin/env bash
# tolvexcap check: against the simulated SDK as installed (nothing fails; the
# JSON report parsed, every family in it; the HTML page's summary read back),
# an interrupted run that still puts the settings back, and a run beside the
# recording SDK that ends without a crash.
# check.sh WINE_RUN TOOL WORK_DIR REGFREE_RUN RECORDING_SDK MANIFEST_DIR
set -u
WINE_RUN=$1 TOOL=$2 work=$3 regfree_run=$4 recording_sdk=$5 manifests=$6
source "$(dirname "$0")/tool.sh"
rm -rf "$work" && mkdir -p "$work/permanent" && cd "$work" || exit 1
# Writes to the permanent buffer go to a folder of the test's own.
export TOLVEX_SIM_PERMANENT_DIR="Z:${work//\//\\}\\permanent"

families=(identity properties formats snapshots streaming callbacks conversions measurement files recording
          display focus "device I/O" restore)

# expect_report FILE CAMERA: the report is JSON with the run's facts, every
# family, every item complete, and nothing failed.
expect_clean_report() {
  local file=$1 camera=$2
  jq -e . "$file" >/dev/null 2>&1 || { fail "$file is not JSON: $(head -c 400 "$file")"; return; }
  jq -e --argjson camera "$camera" '.camera.number == $camera and (.tool.version | length > 0) and
        (.server.version | test("^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")) and (.sdk.api | test("^[0-9]+\\.[0-9]+$"))' \
    "$file" >/dev/null || fail "$file lacks the versions or the camera: $(jq -c '{tool, server, sdk, camera}' "$file")"
  for family in "${families[@]}"; do
    jq -e --arg f "$family" 'any(.items[]; .family == $f)' "$file" >/dev/null || fail "$file has no family $family"
  done
  jq -e 'all(.items[]; (.name | length > 0) and (.status | IN("passed", "refused", "not supported", "skipped",
        "failed")) and (.milliseconds | type == "number") and (.detail | type == "string"))' "$file" >/dev/null ||
    fail "$file has an incomplete item"
  local failed
  failed=$(jq -r '.items[] | select(.status == "failed") | "\(.family): \(.name): \(.detail)"' "$file")
  [[ -z $failed ]] || fail "items of $file failed:"$'\n'"$failed"
  jq -e '.summary.failed == 0 and .summary.passed > 50' "$file" >/dev/null || fail "$file sums up: $(jq -c .summary "$file")"
}

# The default cameras: the colour one, and the mono one with device writes.
run_tool 0 '^nothing failed$' check 0 --quick --json colour.json --html colour.html
expect_clean_report colour.json 0
grep -Eq '^\[ *[0-9]+/[0-9]+\] streaming: frame rate and frame sizes +passed +[0-9]+ ms  [0-9.]+ frames per second' \
  <<<"$output" || fail "no progress line for the stream's rate: $output"
grep -Eq '^streaming +5 +0 +0 +0 +0 +[0-9]+$' <<<"$output" || fail "no summary row for streaming: $output"
# The mono camera's permanent buffer, which outlives the process: what the
# check writes there it puts back, byte for byte.
head -c 4096 /dev/urandom >permanent/12800002.bin && cp permanent/12800002.bin permanent-before.bin
run_tool 0 '^nothing failed$' check 1 --quick --write-device --json mono.json
expect_clean_report mono.json 1
cmp -s permanent-before.bin permanent/12800002.bin || fail "the permanent buffer differs after the check: $(
  cmp -l permanent-before.bin permanent/12800002.bin | head -n 4)"
jq -e 'any(.items[]; .name == "write the permanent buffer and put it back" and .status == "passed")' mono.json \
  >/dev/null || fail "the permanent buffer was not written with --write-device"

# The HTML page: its summary row for all items says what the JSON says.
passed=$(jq .summary.passed colour.json)
grep -Eq "^<tr><td>all</td><td>$passed</td><td>0</td><td>[0-9]+</td><td>[0-9]+</td><td>0</td></tr>$" colour.html ||
  fail "colour.html's summary does not say $passed passed and none failed: $(grep '<td>all' colour.html)"

# Usage errors and a report that cannot be written come before any camera.
run_tool 2 'there is no camera 5' check 5 --quick
run_tool 4 'cannot write' check 0 --quick --json missing/folder/report.json

# Ctrl+C (SIGINT, under Wine) during the stream: the items after it are
# skipped, the settings are put back, and the reports still come.
interrupt_tool 'snapshots: synchronous snapshots' check 0 --quick --json interrupted.json
[[ $status -eq 1 ]] || fail "the interrupted check exited with $status: $output"
jq -e '.interrupted and any(.items[]; .status == "skipped" and (.detail | test("interrupted")))' interrupted.json \
  >/dev/null || fail "interrupted.json does not say the run was interrupted"
jq -e 'any(.items[]; .family == "restore" and .status == "passed" and (.detail | test("as they were")))' \
  interrupted.json >/dev/null || fail "the interrupted run did not put the settings back: $(jq -c '.items[-1]' interrupted.json)"
jq -e 'all(.items[]; .status != "failed")' interrupted.json >/dev/null ||
  fail "the interruption failed items: $(jq -c '[.items[] | select(.status == "failed")]' interrupted.json)"

# Beside the recording SDK, which says yes to everything with patterns for
# values: the run ends with failures reported, not with a crash.
mkdir -p recording && cp "$TOOL" "$(dirname "$TOOL")/tolvexAPICOM.dll" "$manifests/tolvexcap.exe.manifest" \
  "$manifests/TolvexAPICOM.sxs.manifest" recording/ && cp "$recording_sdk" recording/tolvexapi.dll
(
  cd recording || exit 1
  TOLVEX_RECORDING_RESULTS='TolvexNumCameras=1' WINE_RUN=$regfree_run TOOL=./tolvexcap.exe
  export TOLVEX_RECORDING_RESULTS
  run_tool 1 'item\(s\) failed$' check 0 --quick --json recording.json
  jq -e '.summary.failed > 0 and (.items | length > 50)' recording.json >/dev/null ||
    fail "the run beside the recording SDK reported: $(head -c 400 recording.json)"
  ((failures == 0))
) || failures=$((failures + 1))

finish
