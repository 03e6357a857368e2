#!/usr/bin/env bash
# tolvexcap check on a display of its own (a virtual X server): the preview
# window shows the stream and both dialogs are shown and cancelled.
# check_display.sh WINE_RUN TOOL WORK_DIR LAUNCHER
set -u
WINE_RUN=$1 TOOL=$2 work=$3 launcher=$4
source "$(dirname "$0")/tool.sh"
with_xvfb=$(cd "$(dirname "$0")/../display" && pwd)/with_xvfb.sh
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

bash "$with_xvfb" "$WINE_RUN" "$launcher" "$TOOL" check 1 --quick --json display.json >display.log 2>&1 </dev/null
status=$?
[[ $status -eq 0 ]] || fail "the check on a display exited with $status: $(tr -d '\r' <display.log)"
for item in 'the preview window' 'the property page, shown and cancelled' 'the video format page, shown and cancelled'; do
  jq -e --arg i "$item" 'any(.items[]; .family == "display" and .name == $i and .status == "passed")' display.json \
    >/dev/null 2>&1 || fail "display: $item did not pass: $(jq -c '[.items[] | select(.family == "display")]' display.json)"
done

finish
