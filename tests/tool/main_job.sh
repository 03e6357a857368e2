#!/usr/bin/env bash
# The main job's short form, as tools/run.sh runs it after the build: the
# capture part in the tool prefix, its output folder checked. Every picture
# decodes with the window's size and is not blank, the summary names every
# file, each converted video holds what the tool reported, and the replay
# camera shows its source.
# main_job.sh BIN_DIR PREFIX OUT_DIR
set -u
bin=$1 prefix=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tool.sh"
source "$here/media.sh"

TOLVEX_QUICK=1 "$here/../../tools/capture_demo.sh" "$bin" "$out" "$prefix" >"$out.log" 2>&1
status=$?
[[ $status -eq 0 ]] || fail "capture_demo.sh exited with $status; it printed: $(cat "$out.log")"
cd "$out" || exit 1
summary=$(cat summary.txt)

for file in *; do
  [[ $file == summary.txt ]] && continue
  grep -q "^$file " <<<"$summary" || fail "summary.txt does not name $file"
done
grep -Eq '^stream: camera 0: [0-9]+ frames .* [0-9.]+ frames per second' <<<"$summary" ||
  fail "summary.txt gives no stream rate: $summary"

pictures=(mono.png mono-16bit.png colour-NONE.png colour-FAST.png colour-HIGH_QUALITY.png
          colour-HIGHER_QUALITY.png colour-SIMPLE.png colour-DAYLIGHT.png colour-raw.png replay.png)
for picture in "${pictures[@]}"; do
  [[ -f $picture ]] || { fail "no $picture"; continue; }
  expect_picture "$picture" 512 384
done
grep -Eq '^  source: recording-raw\.avi, [0-9]+ frames$' replay-cameras.txt ||
  fail "tolvexcap list does not show the replay camera's source: $(cat replay-cameras.txt)"
for video in recording.avi recording-converted.avi; do
  expect_reported_video "$video" "$summary"
done

finish
