#!/usr/bin/env bash
# Runs one sample against the simulated SDK, through the server registered in
# the tool prefix, and checks what it left: exit code 0, its last line, and
# the file it wrote, read back with ffprobe.
# run_sample.sh WINE_RUN WORK_DIR vbs|js|cpp SAMPLE
set -u
WINE_RUN=$1 work=$2 kind=$3 sample=$4
tests=$(cd "$(dirname "$0")/.." && pwd)
source "$tests/tool/tool.sh"
source "$tests/tool/media.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

case $kind in
  vbs|js)
    out=$("$WINE_RUN" cscript //nologo "$(winepath -w "$sample")" "$(winepath -w "$work")" 2>&1 | tr -d '\r')
    status=${PIPESTATUS[0]}
    video=camera_job.avi
    [[ $kind == js ]] && video=camera_job_js.avi ;;
  cpp)
    out=$("$WINE_RUN" "$sample" camera_job.png 2>&1 | tr -d '\r')
    status=${PIPESTATUS[0]} ;;
esac
printf '%s\n' "$out"
[[ $status -eq 0 ]] || fail "the sample exited with $status"

case $kind in
  vbs|js)
    # Wine's cscript exits with 0 when a script stops on an error: the last line tells.
    [[ $(tail -n 1 <<<"$out") == done ]] || fail 'the script did not run to its end'
    [[ -f $video ]] || fail "no $video"
    frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
               -of csv=p=0 "$video" 2>&1)
    [[ $frames =~ ^[0-9]+$ && $frames -gt 0 ]] || fail "$video: ffprobe counts '$frames' frames" ;;
  cpp)
    grep -q '^saved camera_job.png' <<<"$out" || fail 'the sample did not save its picture'
    expect_picture camera_job.png 2048 1536 ;;
esac
finish
