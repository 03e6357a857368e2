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
# A configuration the SDK refuses: list says, once, which file, line, key and
# value, and what was expected; a missing file is told apart, and so is a
# source that cannot be played.
printf '[Camera0]\nWidth=640\nHeight=480\nBits=17 ; deep\nSerial=1\nFrameRates=30\n' >bad.ini
printf '[Camera0]\r\nSource=gone.avi\r\nSerial=5\r\n' >refused.ini
while IFS='|' read -r file reason; do
  TOLVEX_SIM_CONFIG=$file run_tool 1 "^tolvexapi: the configuration file .*${file//./\\.} \\(TOLVEX_SIM_CONFIG\\) $reason$" list
  [[ $(grep -c 'TOLVEX_SIM_CONFIG' <<<"$output") == 1 ]] || fail "list gives the reason more than once: $output"
  grep -q 'SDK error 19 (ERR_CONFIGURATION' <<<"$output" || fail "list with a refused configuration: $output"
done <<'CASES'
bad.ini|is refused: line 4: \[Camera0\] Bits=17: expected a whole number from 8 to 16
none.ini|does not exist
refused.ini|is refused: \[Camera0\] Source: 'gone\.avi' does not exist
CASES
run_tool 0 '^camera 0: serial number [1-9][0-9]*, id [0-9]+, sensor 2048 x 1536, colour filter CF_BAYER_RGGB, 12 bits$' list
run_tool 0 '^camera 1: serial number [1-9][0-9]*, id [0-9]+, sensor 1280 x 1024, colour filter CF_MONO, 10 bits$' list
run_tool 0 '^  source: the scene$' list
# One version: what the server reports is its file's version and the tool's.
run_tool 0 '^tolvexcap [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$' --version
version=$(head -n 1 <<<"$output" | cut -d' ' -f2)
v=${version//./\\.}
run_tool 0 "^server $v, reports $v \\(.*tolvexAPICOM\\.dll\\)$" --version
run_tool 0 '^camera SDK .*, API 2\.1 \(.*tolvexapi\.dll\)$' --version
run_tool 0 "^  versions: firmware [0-9]+\\.[0-9]+, FPGA [0-9]+\\.[0-9]+, API [0-9.]+, driver [0-9.]+, server $v$" list
run_tool 0 '^  model: colour camera, id 0x2048; formats: .*binning 1, 2 or 4.*; rates 60, 30, 15, 7\.5 frames per second$' list
run_tool 0 '^exposure +10 +0\.01 +10000 +10 ' props 0
run_tool 0 '^MAX_WIDTH +1280 ' props 1
run_tool 0 '^camera 0: exposure = 20 \(was 10\)$' set 0 EXPOSURE 20
run_tool 0 '^camera 1: GAIN = 2\.5 \(was 1\)$' set 1 gain 2.5
# Values the camera refuses: the option (or property), the value and the
# camera's range or rules, and exit code 2; nothing is captured.
while IFS='|' read -r code pattern arguments; do
  read -ra words <<<"$arguments"
  run_tool "$code" "$pattern" "${words[@]}"
done <<'CASES'
2|^tolvexcap: the value 20000 is outside the range of exposure on camera 0: 0\.01 to 10000 \(default 10\)$|set 0 exposure 20000
2|MAX_WIDTH is read-only on camera 1, a monochrome camera of 1280 x 1024 \(CF_MONO\); it is 1280$|set 1 MAX_WIDTH 640
2|camera 1, a monochrome camera of 1280 x 1024 \(CF_MONO\), has no property GAIN_RED; tolvexcap props 1 lists|set 1 GAIN_RED 2
2|^tolvexcap: --gain 17 is outside the range of GAIN on camera 0: 1 to 16 \(default 1\)$|snap 0 gain.png --gain 17
2|^tolvexcap: --exposure 0 is outside the range of exposure on camera 1: 0\.01 to 10000|snap 1 dark.png --exposure 0
2|cannot deliver a frame of 4096 x 4096 .*colour camera of 2048 x 1536 .*must lie inside the sensor, with even sizes|snap 0 big.png --format 4096x4096
2|cannot deliver a frame of 321 x 240 .*with even sizes and offsets on a colour sensor|snap 0 odd.png --format 321x240
2|--rate 33 is not a rate of camera 0.*: it has 60, 30, 15, 7\.5 frames per second|record 0 rate.avi --seconds 1 --rate 33
2|--white-balance needs colour: camera 1, a monochrome camera|snap 1 grey.png --white-balance auto
2|--white-balance's red gain must be a number, not 'warm'|snap 0 warm.png --white-balance warm,1,1
2|--white-balance 9 is outside the range of GAIN_RED on camera 0: 0\.25 to 8|snap 0 red.png --white-balance 9,1,1
2|--balance-region does not lie inside the frame|snap 0 region.png --white-balance auto --balance-region 64x64+2040+0
CASES
[[ ! -e gain.png && ! -e big.png && ! -e rate.avi && ! -e grey.png && ! -e red.png && ! -e region.png ]] ||
  fail 'a refused command left a file'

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
[[ ! -e dark.png && ! -e odd.png ]] || fail 'a refused snapshot left a file'

# A recording and a raw recording converted: what ffprobe reads in the files
# is what the tool reported.
run_tool 0 '^rec8.avi: [0-9]+ frames of 320 x 256, 8 bits, 30 frames per second' \
  record 1 rec8.avi --seconds 1 --kind 8 --binning 4 --rate 30
expect_reported_video rec8.avi "$output"
run_tool 0 '^raw.avi: [0-9]+ frames of 512 x 384, 8 bits' record 0 raw.avi --raw --seconds 1 --binning 4
run_tool 0 '^converted raw.avi to conv.avi \(AVI_STANDARD_32\)$' convert raw.avi conv.avi --kind 32
expect_reported_video conv.avi "$output"
# A standard file as input converts too: it is no damaged recording.
run_tool 0 '^converted rec8.avi to rec24.avi \(AVI_STANDARD_24\)$' convert rec8.avi rec24.avi
expect_reported_video rec24.avi "$output"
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
