#!/usr/bin/env bash
# Recordings that do not reach their stop: killed at several instants, onto
# a volume that fills, through a writer slowed on purpose. Each file is read
# back by the SDK (tolvexcap repair, which opens it and copies it whole)
# and by ffprobe.
# recording_failures.sh WINE_RUN TOOL WORK_DIR PREFIX
set -u
WINE_RUN=$1 TOOL=$2 work=$3 prefix=$4
source "$(dirname "$0")/tool.sh"
source "$(dirname "$0")/media.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# ffprobe's count of the frames it decodes in FILE.
decoded() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
# ffprobe's width, height and rate of FILE's video stream.
geometry() { ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate -of csv=p=0 "$1"; }

# Killed (SIGKILL of the process under Wine) after 1, 2 and 3 progress
# lines: every frame written a second before the kill is in the file.
for lines in 1 2 3; do
  file=killed$lines.avi
  "$WINE_RUN" "$TOOL" record 1 $file --seconds 60 --binning 2 >$file.log 2>&1 </dev/null &
  recorder=$!
  for _ in $(seq 300); do
    (($(grep -c '^recording, ' $file.log) >= lines)) && break
    sleep 0.1
  done
  saved=$(tr -d '\r' <$file.log | sed -n 's/^recording, .* s, \([0-9]*\) frames written.*/\1/p' | tail -n 1)
  sleep 1.2
  kill -KILL $recorder
  wait $recorder 2>/dev/null
  [[ -n $saved ]] || { fail "$file: no progress before the kill: $(cat $file.log)"; continue; }
  run_tool 0 "^repaired $file into copy$lines.avi" repair $file copy$lines.avi
  [[ $output =~ copy$lines.avi:\ ([0-9]+)\ frames\ of\ 640\ x\ 512 ]] || { fail "repair printed: $output"; continue; }
  recovered=${BASH_REMATCH[1]}
  ((recovered >= saved)) || fail "$file: the SDK recovered $recovered frames of the $saved written a second before the kill"
  (($(decoded $file) >= saved)) || fail "$file: ffprobe decodes $(decoded $file) frames of the $saved written"
  expect_reported_video copy$lines.avi "$output"
  # ffprobe finds the killed file's own size and rate: the copy's.
  [[ $(geometry $file) == $(geometry copy$lines.avi) ]] ||
    fail "$file: ffprobe gives $(geometry $file), its copy $(geometry copy$lines.avi)"
  # The copy holds the very frames of the damaged file; each differs from
  # every other (the scene's frame counter changes), so none is repeated.
  digests=$(ffmpeg -v error -i $file -frames:v "$recovered" -f framemd5 - | grep -v '^#' | cut -d, -f6)
  [[ $digests == $(ffmpeg -v error -i copy$lines.avi -f framemd5 - | grep -v '^#' | cut -d, -f6) ]] ||
    fail "$file: the repaired copy's frames differ from the damaged file's"
  [[ -z $(sort <<<"$digests" | uniq -d) ]] || fail "$file: frames repeated in the file"
done

# A volume that fills: a small file system of the test's own on drive Q:,
# or (where nothing can be mounted) the simulator's hook for a volume of
# that size.
mkdir -p small
if mount -t tmpfs -o size=6m tmpfs small 2>/dev/null; then
  trap 'umount "$work/small"' EXIT
  ln -sfn "$work/small" "$prefix/dosdevices/q:"
  target='q:\full.avi' full=small/full.avi
else
  echo "no file system can be mounted here: the volume's size is the simulator's hook"
  export TOLVEX_SIM_AVI_VOLUME_BYTES=6291456
  target=full.avi full=full.avi
fi
run_tool 1 'the recording stopped after [0-9.]+ s: SDK error 30 \(ERR_DISK_FULL: .*keeps the [0-9]+ frames written' \
  record 1 "$target" --seconds 20 --binning 4 --rate 30
unset TOLVEX_SIM_AVI_VOLUME_BYTES
[[ $output =~ keeps\ the\ ([0-9]+)\ frames\ written ]] && written=${BASH_REMATCH[1]}
expect_reported_video "$full" "$output"
[[ $(decoded "$full") == "${written:-}" ]] || fail "ffprobe decodes $(decoded "$full") frames of the ${written:-?} written"
grep -Eq "full.avi: ${written:-x} frames of 320 x 256" <<<"$output" || fail "the SDK read another count: $output"
rm -f "$prefix/dosdevices/q:"

# A writer slower than the camera: frames left out are counted, reported,
# and take their time in the file; the exit code says so unless allowed.
export TOLVEX_SIM_AVI_WRITE_DELAY_MS=100 TOLVEX_SIM_AVI_QUEUE_MB=1
run_tool 5 '^[0-9]+ frames written, [1-9][0-9]* dropped \(the disk did not keep up' \
  record 1 slow.avi --seconds 2 --binning 4 --rate 30
[[ $(tail -n 1 <<<"$output") =~ ^([0-9]+)\ frames\ written,\ ([0-9]+)\ dropped ]] ||
  fail "the last line is not the count: $output"
written=${BASH_REMATCH[1]} dropped=${BASH_REMATCH[2]}
[[ $(decoded slow.avi) == "$written" ]] || fail "ffprobe decodes $(decoded slow.avi) frames of the $written written"
# Every position counts in the stream's length, and the frames after a gap
# keep their times: the gaps before the last frame are frames dropped (the
# rest were dropped after it).
length=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 slow.avi)
last=$(ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 slow.avi | tail -n 1)
[[ $length == $((written + dropped)) ]] || fail "the stream's length is $length, not $written + $dropped"
gaps=$((last + 1 - written))
((gaps >= 1 && gaps <= dropped && last < length)) ||
  fail "the last of $written frames has the time $last in a stream of $length with $dropped dropped"
run_tool 0 '^[0-9]+ frames written, [1-9][0-9]* dropped' record 1 allowed.avi --seconds 1 --binning 4 --rate 30 \
  --allow-drops
unset TOLVEX_SIM_AVI_WRITE_DELAY_MS TOLVEX_SIM_AVI_QUEUE_MB

finish
