#!/usr/bin/env bash
# A new user's path through the README, in its order, on a fresh clone of the
# repository (what is committed): the main job's short form, the install
# folder, the capture tool and the C++ sample from that folder, a script
# sample, and the README's example configuration.
# readme_path.sh SOURCE_DIR WORK_DIR
set -u
source_dir=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tool.sh"
source "$here/media.sh"
rm -rf "$work" && mkdir -p "$work" || exit 1

# step NAME COMMAND...: runs a step and prints its output, which is kept in
# WORK_DIR/NAME.log (carriage returns dropped); a failed step ends the test,
# since the next ones build on it.
step() {
  local name=$1 status
  shift
  "$@" 2>&1 </dev/null | tr -d '\r' >"$work/$name.log"
  status=${PIPESTATUS[0]}
  ((status == 0)) || { fail "$name: '$*' exited with $status; it printed: $(tail -n 40 "$work/$name.log")"; finish; }
  cat "$work/$name.log"
}

step clone git -c safe.directory='*' clone -q "$source_dir" "$work/clone" >/dev/null
cd "$work/clone" || exit 1
# The user's commands run with nothing of the test's environment.
unset BUILD_DIR TOLVEX_CAPTURE_DIR TOLVEX_DEMO_PREFIX WINEPREFIX
step run ./tools/run.sh --quick >/dev/null
grep -qx 'every step worked' capture/summary.txt || fail "capture/summary.txt: $(cat capture/summary.txt)"

step install cmake --install build --prefix "$work/windows" >/dev/null
cd "$work/windows" || exit 1
export WINEPREFIX=$work/clone/build/demo-prefix WINEDEBUG=-all
grep -q '^2 cameras$' <(step list wine tolvexcap.exe list) || fail "tolvexcap list: $(cat "$work/list.log")"
grep -q '^saved camera_job.png' <(step sample wine samples/camera_job.exe camera_job.png) ||
  fail "camera_job.exe: $(cat "$work/sample.log")"
expect_picture camera_job.png 2048 1536
[[ $(step script wine cscript //nologo samples/camera_job.vbs "$(winepath -w "$work")" | tail -n 1) == done ]] ||
  fail "camera_job.vbs did not run to its end: $(cat "$work/script.log")"

# The README's example configuration, as a user copies it out.
sed -n '/^    ; two cameras for a test bench$/,/^[^ ]/p' "$work/clone/README.md" | sed -n 's/^    //p' >bench.ini
TOLVEX_SIM_CONFIG=bench.ini step configured wine tolvexcap.exe list >/dev/null
grep -q '^camera 0: .*sensor 640 x 480, colour filter CF_BAYER_RGGB, 12 bits$' "$work/configured.log" ||
  fail "the README's configuration gave: $(cat "$work/configured.log")"
finish
