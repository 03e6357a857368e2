#!/usr/bin/env bash
# The capture tool's commands against the simulated cameras, through the
# server registered in the tool prefix: what each prints and leaves, and the
# SDK's refusals with their codes.
# captures.sh WINE_RUN TOOL WORK_DIR
set -u
WINE_RUN=$1 TOOL=$2 work=$3
source "$(dirname "$0")/tool.sh"
source "$(dirname "$0")/media.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# The cameras, their properties, and a property set and read back.
run_tool 0 '^2 cameras$' list
run_tool 0 '^camera 0: serial number [1-9][0-9]*, id [0-9]+, sensor 2048 x 1536, colour filter CF_BAYER_RGGB, 12 bits$' list
run_tool 0 '^camera 1: serial number [1-9][0-9]*, id [0-9]+, sensor 1280 x 1024, colour filter CF_MONO, 10 bits$' list
run_tool 0 '^  source: the scene$' list
run_tool 0 '^  versions: firmware [0-9]+\.[0-9]+, FPGA [0-9]+\.[0-9]+, API [0-9.]+, driver [0-9.]+, server 2\.1\.0\.191$' list
# A configuration the SDK refuses: list says why.
printf '[Camera0]\r\nSource=gone.avi\r\nSerial=5\r\n' >refused.ini
TOLVEX_SIM_CONFIG=refused.ini run_tool 1 \
  "^tolvexapi: the configuration \\(TOLVEX_SIM_CONFIG\\) is refused: \\[Camera0\\] Source: 'gone.avi' does not exist$" list
grep -q 'ERR_CONFIGURATION' <<<"$output" || fail "list with a refused configuration: $output"
run_tool 0 '^exposure +10 +0\.01 +10000 +10 ' props 0
run_tool 0 '^MAX_WIDTH +1280 ' props 1
run_tool 0 '^camera 0: exposure = 20 \(was 10\)$' set 0 EXPOSURE 20
run_tool 0 '^camera 1: GAIN = 2\.5 \(was 1\)$' set 1 gain 2.5
run_tool 1 'SetProperty exposure on camera 0 failed: SDK error 6 \(ERR_OUT_OF_RANGE: ' set 0 exposure 20000
run_tool 1 'SetProperty MAX_WIDTH on camera 1 failed: SDK error 7 \(ERR_READ_ONLY: the property is read-only\)' \
  set 1 MAX_WIDTH 640
run_tool 2 'there is no camera 2: the SDK has 2 cameras \(0 to 1\)' props 2
run_tool 2 'there is no camera 7' snap 7 picture.png

# A stream counted through the tool's callback: exactly the frames asked for,
# and, when the output is a pipe, progress as plain lines (no carriage return
# but at the ends of lines).
run_tool 0 '^camera 1: 5 frames of 1310720 bytes in [0-9.]+ s, [0-9.]+ frames per second \(camera rate [0-9.]+\), [0-9]+ dropped$' \
  stream 1 --frames 5
run_tool 0 '^[0-9]+ frames, [0-9]+\.[0-9] s, [0-9.]+ frames per second$' stream 1 --seconds 2.5
[[ $(printf '%s' "$raw_output" | sed 's/\r$//' | grep -c $'\r') -eq 0 ]] ||
  fail "the progress of a stream into a pipe is rewritten in place: $raw_output"
grep -Eq '^camera 1: [0-9]+ frames of 1310720 bytes in [0-9.]+ s, [0-9.]+ frames per second' <<<"$output" ||
  fail "a stream of 2.5 s reported: $output"

# Snapshots, the kind of file chosen by its extension, read back with ffprobe.
run_tool 0 '^camera 1: 320 x 240 snapshot, 8 bits, exposure 10 ms, gain 1$' snap 1 mono.png --format 320x240+16+16
grep -q '^converted to 8-bit grey (HIGH_QUALITY demosaic, NO_MATRIX matrix), saved to mono.png$' <<<"$output" ||
  fail "snap to mono.png printed: $output"
expect_picture mono.png 320 240
run_tool 0 '^converted to 16-bit grey .*saved to deep.png$' snap 1 deep.png --bits 16 --format 320x240
expect_picture deep.png 320 240
run_tool 0 '^converted to 48-bit colour .*saved to deep.tif$' snap 0 deep.tif --bits 16 --format 320x240
expect_picture deep.tif 320 240
run_tool 0 '^converted to 24-bit colour \(FAST demosaic, DAYLIGHT matrix\), saved to colour.bmp$' \
  snap 0 colour.bmp --format 320x240+2+2 --demosaic fast --matrix daylight
expect_picture colour.bmp 320 240
run_tool 0 '^camera 0: 512 x 384 snapshot' snap 0 binned.jpg --binning 4 --exposure 5 --gain 2
expect_picture binned.jpg 512 384
run_tool 0 '^saved the raw frame to frame.raw$' snap 1 frame.raw --format 320x240
[[ $(stat -c %s frame.raw 2>/dev/null) == $((320 * 240)) ]] || fail "frame.raw does not hold 320 x 240 bytes"
run_tool 1 'TakeSnapshot on camera 1 failed: SDK error 6 \(ERR_OUT_OF_RANGE: ' snap 1 dark.png --exposure 0
run_tool 1 'SetFormat on camera 0 failed: SDK error 8 \(ERR_IMPOSSIBLE_FORMAT: ' snap 0 odd.png --format 321x240
[[ ! -e dark.png && ! -e odd.png ]] || fail 'a refused snapshot left a file'

# A recording and a raw recording converted: what ffprobe reads in the files
# is what the tool reported.
run_tool 0 '^rec8.avi: [0-9]+ frames of 320 x 256, 8 bits, 30 frames per second' \
  record 1 rec8.avi --seconds 1 --kind 8 --binning 4 --rate 30
expect_reported_video rec8.avi "$output"
run_tool 0 '^raw.avi: [0-9]+ frames of 512 x 384, 8 bits' record 0 raw.avi --raw --seconds 1 --binning 4
run_tool 0 '^converted raw.avi to conv.avi \(AVI_STANDARD_32\)$' convert raw.avi conv.avi --kind 32
expect_reported_video conv.avi "$output"
run_tool 1 'ConvertRawAVIToStdVideo on camera 0 failed: SDK error 11 \(ERR_NOT_SUPPORTED: ' \
  convert raw.avi xvid.avi --kind AVI_XVID_24
run_tool 1 'ConvertRawAVIToStdVideo on camera 0 failed: SDK error 16 \(ERR_FILE_FORMAT: ' convert mono.png bad.avi
run_tool 2 'give either --raw or --kind' record 0 both.avi --raw --kind 8

# Ctrl+C (SIGINT, under Wine) ends a recording early, with its file complete
# and its report.
"$WINE_RUN" "$TOOL" record 1 interrupted.avi --seconds 60 --binning 4 >interrupted.log 2>&1 </dev/null &
recorder=$!
for _ in $(seq 150); do
  grep -q '^recording, ' interrupted.log && break
  sleep 0.2
done
kill -INT "$recorder"
wait "$recorder"
status=$?
output=$(tr -d '\r' <interrupted.log)
[[ $status -eq 0 ]] || fail "the interrupted recording exited with $status: $output"
grep -Eq '^camera 1: recorded [0-9.]+ s \(interrupted\)$' <<<"$output" || fail "an interrupted recording printed: $output"
expect_reported_video interrupted.avi "$output"

finish
