#!/usr/bin/env bash
# The capture tool's command lines: help, and bad arguments and file names
# refused with their exit codes before any camera is touched.
# command_lines.sh WINE_RUN TOOL WORK_DIR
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
grep -q 'shoot --help' <<<"$output" && fail "the hint names the unknown command: $output"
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
run_tool 2 '--binning is 1, 2 or 4, not 3' snap 0 picture.png --binning 3
run_tool 2 '--binning must lie between 1 and 4, not 8' record 0 clip.avi --binning 8
run_tool 2 '--white-balance is auto, off or the gains R,G,B' snap 0 picture.png --white-balance warm
run_tool 2 '--balance-region goes with --white-balance auto' snap 0 picture.png --balance-region 8x8+0+0
run_tool 2 '--frames must lie between 1 and 10000000, not 0$' stream 0 --frames 0
echo RIFF >in.avi
run_tool 2 'the output would overwrite the input' convert in.avi ./in.avi
run_tool 2 'the output would overwrite the input' repair in.avi ./in.avi
test "$(cat in.avi)" = RIFF || fail "repair wrote over its input"

# Files that cannot be read or written: exit code 4, before any capture.
run_tool 4 'its folder does not exist' snap 0 no/such/folder/picture.png
mkdir -p folder.png
run_tool 4 'a folder has that name' snap 0 folder.png
run_tool 4 'it does not exist' convert missing.avi out.avi

finish
