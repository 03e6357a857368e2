#!/usr/bin/env bash
# tolvexcap check against each fault the simulated SDK injects: the run fails
# on the item the fault concerns, with a detail that names its effect, and
# fails no other family. Small cameras keep each run short.
# check_faults.sh WINE_RUN TOOL WORK_DIR
set -u
WINE_RUN=$1 TOOL=$2 work=$3
source "$(dirname "$0")/tool.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# fault key=value | family | failing item (regular expression) | its detail |
# a family whose items then all skip | the reason one gives (none where nothing depends)
cases=(
  'FailOpen=1|identity|^open the camera$|ERR_OPEN_FAILED|snapshots|open the camera did not pass'
  'SnapshotTimeout=1|snapshots|^an 8-bit snapshot$|ERR_TIMEOUT|files|an 8-bit snapshot did not pass'
  'DropRate=0.3|streaming|^frame rate and frame sizes$|frames are lost||'
  'CorruptRate=0.1|streaming|^no damaged frame$|damaged: frame [0-9]+ \(band||'
  'RemoveCallbackDelay=1500|callbacks|added, replaced, removed$|removing a callback is slow||'
  'DisappearAfterFrames=40|streaming|^frame rate and frame sizes$|the camera disconnected|recording|disconnected while streaming'
)
for case in "${cases[@]}"; do
  IFS='|' read -r fault family item detail skipping reason <<<"$case"
  name=${fault%%=*}
  cat >"$name.ini" <<INI
[Camera0]
Width=320
Height=240
ColourFilter=RGGB
Bits=12
Serial=301
FrameRates=60, 30
$fault
[Camera1]
Width=320
Height=240
Bits=10
Serial=302
FrameRates=60
INI
  TOLVEX_SIM_CONFIG=$name.ini run_tool 1 'item\(s\) failed$' check 0 --quick --json "$name.json"
  jq -e . "$name.json" >/dev/null 2>&1 || { fail "$name: no JSON report"; continue; }
  jq -e --arg f "$family" --arg i "$item" --arg d "$detail" \
    'any(.items[]; .family == $f and (.name | test($i)) and .status == "failed" and (.detail | test($d)))' \
    "$name.json" >/dev/null ||
    fail "$name: no failed item /$item/ of $family with /$detail/: $(jq -c --arg f "$family" \
      '[.items[] | select(.family == $f)]' "$name.json")"
  [[ -z $skipping ]] || jq -e --arg f "$skipping" --arg r "$reason" \
    '[.items[] | select(.family == $f)] | all(.status == "skipped") and any(.detail | test($r))' "$name.json" \
    >/dev/null || fail "$name: the items of $skipping do not all skip, one with /$reason/: $(jq -c --arg f "$skipping" \
      '[.items[] | select(.family == $f) | {name, status, detail}]' "$name.json")"
  others=$(jq -r --arg f "$family" '.items[] | select(.status == "failed" and .family != $f) |
             "\(.family): \(.name): \(.detail)"' "$name.json")
  [[ -z $others ]] || fail "$name failed other families:"$'\n'"$others"
done

finish
