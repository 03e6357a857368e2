#!/usr/bin/env bash
# The main job's short form, as tools/run.sh runs it after the build: the
# capture part in the tool prefix, its output folder checked. Every picture
# decodes with the window's size and is not blank, the summary names every
# file, the balanced colour pictures show the grey patch grey, each
# converted video holds what the tool reported, and the replay camera shows
# its source. The job refuses a folder that holds a user's file and replaces
# an earlier run's output.
# main_job.sh BIN_DIR PREFIX OUT_DIR
set -u
bin=$1 prefix=$2 out=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tool.sh"
source "$here/media.sh"

job() { TOLVEX_QUICK=1 "$here/../../tools/capture_demo.sh" "$bin" "$1" "$prefix" >"$1.log" 2>&1; }

# A folder that holds a file of the user's is refused, and nothing in it touched.
rm -rf "$out" "$out.user" && mkdir -p "$out.user" && echo "my notes" >"$out.user/notes.txt"
job "$out.user" && fail "capture_demo.sh wrote into a folder that holds a user's file"
grep -q "$out.user holds files that are not an earlier run's output (notes.txt)" "$out.user.log" ||
  fail "the refusal does not name the folder and the file: $(cat "$out.user.log")"
[[ $(ls -A "$out.user") == notes.txt && $(cat "$out.user/notes.txt") == "my notes" ]] ||
  fail "the user's folder was changed: $(ls -A "$out.user")"

# An earlier run's output is replaced, by its list of files, and only that.
mkdir -p "$out" && printf '%s\n' stream.txt gone.png >"$out/.tolvex-capture"
echo old >"$out/stream.txt" && echo old >"$out/gone.png"
job "$out"
status=$?
[[ $status -eq 0 ]] || fail "capture_demo.sh exited with $status; it printed: $(cat "$out.log")"
cd "$out" || exit 1
[[ ! -e gone.png ]] || fail "a file of the earlier run's list was left behind"
[[ $(cat stream.txt) != old ]] || fail "the earlier run's stream.txt was not replaced"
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
# White balanced on the grey patch, the colour pictures show it grey within a
# few levels; the unbalanced one shows the warm light (blue well below green).
for picture in colour-HIGH_QUALITY.png colour-DAYLIGHT.png colour-unbalanced.png; do
  read -r r g b < <(mean_rgb "$picture" 96x96+336+180)
  [[ -n $b ]] || { fail "$picture: no mean colour measured"; continue; }
  if [[ $picture == colour-unbalanced.png ]]; then
    ((b * 10 < g * 8)) || fail "$picture: the grey patch shows no warm cast (R, G, B = $r, $g, $b)"
  else
    ((r - g <= 4 && g - r <= 4 && b - g <= 4 && g - b <= 4)) ||
      fail "$picture: the grey patch is not grey (R, G, B = $r, $g, $b)"
  fi
done

grep -Eq '^  source: recording-raw\.avi, [0-9]+ frames$' replay-cameras.txt ||
  fail "tolvexcap list does not show the replay camera's source: $(cat replay-cameras.txt)"
for video in recording.avi recording-converted.avi; do
  expect_reported_video "$video" "$summary"
done

finish
