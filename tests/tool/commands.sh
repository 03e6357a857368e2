#!/usr/bin/env bash
# The capture tool's commands against the simulated SDK, through the server
# registered in the tool prefix: exit codes and output for good and bad
# command lines.
# commands.sh WINE_RUN TOOL WORK_DIR
set -u
WINE_RUN=$1 TOOL=$2 work=$3
source "$(dirname "$0")/tool.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

# Help and usage: no camera is touched.
run_tool 0 '^Usage: tolvexcap COMMAND' --help
run_tool 0 'Exit codes:' --help
run_tool 0 '^Usage: tolvexcap snap CAMERA FILE' help snap
run_tool 0 '--demosaic METHOD' snap --help
for command in list props set snap stream record convert; do
  run_tool 0 "^Usage: tolvexcap $command" "$command" --help
done
run_tool 2 '^Usage: tolvexcap COMMAND'
run_tool 2 "unknown command 'shoot'" shoot 0
run_tool 2 "unknown command 'shoot'" help shoot

# Bad command lines are refused before any capture, with exit code 2.
run_tool 2 'too few arguments' snap 0
run_tool 2 "unexpected argument 'more'" props 0 more
run_tool 2 'unknown option --speed' stream 0 --speed 3
run_tool 2 '--frames needs a value' stream 0 --frames
run_tool 2 "--frames must be a number, not '12x'" stream 0 --frames 12x
run_tool 2 '--frames must lie between 1 and' stream 0 --frames 0
run_tool 2 'give either --frames N or --seconds S' stream 0
run_tool 2 'give either --frames N or --seconds S' stream 0 --frames 3 --seconds 1
run_tool 2 "--seconds must be a number, not 'soon'" record 0 clip.avi --seconds soon
run_tool 2 'the recording is an .avi file' record 0 clip.mov
run_tool 2 'extension names no kind' snap 0 picture.gif
run_tool 2 '--bits is 8 or 16' snap 0 picture.png --bits 12
run_tool 2 "--demosaic is one of NONE, FAST, HIGH_QUALITY, HIGHER_QUALITY, SIMPLE, not 'BEST'" \
  snap 0 picture.png --demosaic BEST
run_tool 2 "--matrix is one of .*DAYLIGHT.*not 'SUNNY'" snap 0 picture.png --matrix SUNNY
run_tool 2 '--format is WIDTHxHEIGHT' snap 0 picture.png --format 640x480+2
run_tool 2 "unknown property 'SHUTTER'; the properties are BRIGHTNESS, .*exposure" set 0 SHUTTER 1
run_tool 2 "the value must be a number, not 'bright'" set 0 exposure bright
run_tool 2 "--kind is one of AVI_RAW_KELMORA, .*not 'MP4'" convert in.avi out.avi --kind MP4
run_tool 2 "the camera number must be a number, not 'first'" props first

# Files that cannot be read or written: exit code 4, before any capture.
run_tool 4 'its folder does not exist' snap 0 no/such/folder/picture.png
mkdir -p folder.png
run_tool 4 'a folder has that name' snap 0 folder.png
run_tool 4 'it does not exist' convert missing.avi out.avi

# The cameras, their properties, and a property set and read back.
run_tool 0 '^2 cameras$' list
run_tool 0 '^camera 0: serial number [1-9][0-9]*, id [0-9]+, sensor 2048 x 1536, colour filter CF_BAYER_RGGB, 12 bits$' list
run_tool 0 '^camera 1: serial number [1-9][0-9]*, id [0-9]+, sensor 1280 x 1024, colour filter CF_MONO, 10 bits$' list
run_tool 0 '^  versions: firmware [0-9]+\.[0-9]+, FPGA [0-9]+\.[0-9]+, API [0-9.]+, driver [0-9.]+, server 2\.1\.0\.191$' list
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
run_tool 0 '^[0-9]+ frames, 1\.[0-9] s, [0-9.]+ frames per second$' stream 1 --seconds 1.5
[[ $(printf '%s' "$raw_output" | sed 's/\r$//' | grep -c $'\r') -eq 0 ]] ||
  fail "the progress of a stream into a pipe is rewritten in place: $raw_output"
grep -Eq '^camera 1: [0-9]+ frames of 1310720 bytes in 1\.[0-9]+ s' <<<"$output" ||
  fail "a stream of 1.5 s reported: $output"

finish
