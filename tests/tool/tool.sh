# Sourced by the capture tool's tests. Expects WINE_RUN (a Wine runner for
# the test's prefix) and TOOL (tolvexcap.exe); gives run_tool, which checks
# one command line's exit code and output, and a tally of failed checks.

export WINEDEBUG=-all
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The output of the latest run_tool, carriage returns dropped, and as it came.
output=
raw_output=
# run_tool CODE PATTERN ARGS...: tolvexcap ARGS must exit with CODE and print
# (on stdout and stderr together) something that the extended regular
# expression PATTERN matches.
run_tool() {
  local want=$1 pattern=$2 status
  shift 2
  raw_output=$("$WINE_RUN" "$TOOL" "$@" 2>&1 </dev/null)
  status=$?
  output=$(printf '%s\n' "$raw_output" | tr -d '\r')
  if [[ $status -ne $want ]]; then
    fail "tolvexcap $* exited with $status, not $want; it printed:"$'\n'"$output"
  elif ! grep -Eq -- "$pattern" <<<"$output"; then
    fail "tolvexcap $* printed nothing that matches /$pattern/; it printed:"$'\n'"$output"
  fi
}

# interrupt_tool PATTERN ARGS...: starts tolvexcap ARGS and sends it Ctrl+C
# (SIGINT, under Wine) once it has printed something that PATTERN matches, or
# after 30 s; its exit code is then in status, and its output in output.
status=
interrupt_tool() {
  local pattern=$1 pid log=interrupted.log
  shift
  "$WINE_RUN" "$TOOL" "$@" >"$log" 2>&1 </dev/null &
  pid=$!
  for _ in $(seq 300); do
    grep -Eq -- "$pattern" "$log" && break
    sleep 0.1
  done
  kill -INT "$pid"
  wait "$pid"
  status=$?
  output=$(tr -d '\r' <"$log")
}

finish() {
  if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo passed
}
