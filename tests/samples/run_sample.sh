#!/usr/bin/env bash
# Runs one sample against the simulated SDK, through the server (and for the
# scripts the companion) registered in the tool prefix, and checks what it
# left: exit code 0, its last line, and the picture it wrote, read back with
# ffprobe.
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
    status=${PIPESTATUS[0]} ;;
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
    grep -q '^exposure read back: ' <<<"$out" || fail 'the script read no property back'
    if [[ $kind == vbs ]]; then
      expect_picture camera_job.png 1024 768
      # The frame's mean and the server's intensity of it agree.
      read -r mean intensity < <(sed -n 's/^raw mean \([0-9.]*\), the server.s intensity \([0-9.]*\)$/\1 \2/p' <<<"$out")
      [[ -n $mean && $mean == "$intensity" ]] || fail "the raw mean '$mean' is not the intensity '$intensity'"
    else
      expect_picture camera_job_js.png 320 256
    fi ;;
  cpp)
    grep -q '^saved camera_job.png' <<<"$out" || fail 'the sample did not save its picture'
    expect_picture camera_job.png 2048 1536 ;;
esac

# A step that fails names the SDK's code with its name and meaning: every call
# fails while the configuration file the SDK is told to read is missing.
case $kind in
  vbs|js) out=$(TOLVEX_SIM_CONFIG='C:\no\such\cameras.ini' "$WINE_RUN" cscript //nologo "$(winepath -w "$sample")" \
                  "$(winepath -w "$work")" 2>&1 | tr -d '\r') ;;
  cpp) out=$(TOLVEX_SIM_CONFIG='C:\no\such\cameras.ini' "$WINE_RUN" "$sample" failed.png 2>&1 | tr -d '\r') ;;
esac
grep -Eq 'CameraOpen\([01]\) failed: SDK error 19 \(ERR_CONFIGURATION: .+\)$' <<<"$out" ||
  fail "a failed step does not name the SDK's error: $out"
finish
