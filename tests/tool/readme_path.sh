#!/usr/bin/env bash
# A new user's path through the README, in its order, on a fresh clone of the
# repository (what is committed): the main job's short form, the install
# folder, the capture tool and the C++ sample from that folder, a script
# sample, and the README's example configuration. Run as root, it then
# follows the two commands again as a user who started the job with sudo,
# and checks that nothing of that user's checkout ends up owned by root.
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
unset BUILD_DIR TOLVEX_CAPTURE_DIR TOLVEX_DEMO_PREFIX WINEPREFIX SUDO_USER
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

# The same two commands by a user with sudo: `sudo ./tools/run.sh --quick`
# reaches the script as root with SUDO_USER naming the user, which is how it
# starts here, and `cmake --install` is the user's own. The user is one of the
# test's, made for the run and removed after it, with a checkout of its own
# in a folder that any user reaches.
if ((EUID != 0)) || ! command -v sudo >/dev/null || ! command -v useradd >/dev/null; then
  echo "not root, or no sudo: the sudo user's path is left out"
  finish
fi
user=tolvex-readme
home=$(mktemp -d /tmp/tolvex-readme.XXXXXX) && chmod 755 "$home" || exit 1
made_user=0
if ! id "$user" >/dev/null 2>&1; then
  useradd --no-create-home --home-dir "$home" --shell /bin/bash "$user" || exit 1
  made_user=1
fi
cleanup() {
  [[ -d $home/clone/build/demo-prefix ]] &&
    runuser -u "$user" -- env WINEPREFIX="$home/clone/build/demo-prefix" wineserver -k 2>/dev/null
  rm -rf "$home"
  ((made_user)) && userdel "$user" 2>/dev/null
}
trap cleanup EXIT
cd "$home" || exit 1
step user-clone git -c safe.directory='*' clone -q "$source_dir" "$home/clone" >/dev/null
chown -R "$user:" "$home"
cd "$home/clone" || exit 1
step user-run env SUDO_USER="$user" ./tools/run.sh --quick >/dev/null
grep -q '^== Going on as tolvex-readme' "$work/user-run.log" || fail "run.sh did not go on as the user"
grep -qx 'every step worked' capture/summary.txt || fail "the user's capture/summary.txt: $(cat capture/summary.txt)"
step user-install runuser -u "$user" -- cmake --install build --prefix "$home/windows" >/dev/null
grep -q '^2 cameras$' <(step user-list runuser -u "$user" -- env WINEPREFIX="$home/clone/build/demo-prefix" \
                          WINEDEBUG=-all wine "$home/windows/tolvexcap.exe" list) ||
  fail "the user's tolvexcap list: $(cat "$work/user-list.log")"
owned=$(find "$home" ! -user "$user" | head -n 5)
[[ -z $owned ]] || fail "owned by another than $user after the sudo user's path: $owned"
finish
