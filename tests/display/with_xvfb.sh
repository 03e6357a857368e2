#!/usr/bin/env bash
# with_xvfb.sh WINE_RUN LAUNCHER PROGRAM [ARGS...]
# Runs the Windows PROGRAM under Wine with DISPLAY set to a virtual X server
# of its own, started on the first free display number of a range kept for
# these tests and stopped when PROGRAM ends, and through LAUNCHER (the
# desktop launcher) on a desktop named after that display. Tests run in
# parallel: each takes its own number.
set -u

numbers=(74 $(seq 7400 7463))
ready=$(mktemp)
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -f "$ready"
}
trap cleanup EXIT

for n in "${numbers[@]}"; do
  [[ -e /tmp/.X$n-lock ]] && continue
  : >"$ready"
  # -displayfd writes the number once the server accepts clients; a server
  # that loses the race for the number exits without writing it.
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -displayfd 3 3>"$ready" >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do
    [[ -s $ready ]] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -s $ready ]]; then
    export DISPLAY=":$n"
    "$1" "$2" "tolvex-display-$n" "${@:3}"
    exit $?
  fi
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=
done
echo "with_xvfb.sh: no free display among ${numbers[0]} and ${numbers[-1]}" >&2
exit 1
