#!/bin/sh
# Runs a ThreadSanitizer test program. This clang's ThreadSanitizer cannot
# map its shadow memory under a kernel that randomises addresses over more
# bits than it expects; the program then runs once more with address
# randomisation off for it alone.
# tsan_run.sh PROGRAM [ARGS...]
output=$("$@" 2>&1)
status=$?
if [ $status -ne 0 ] && printf '%s' "$output" | grep -q 'unexpected memory mapping'; then
  exec setarch "$(uname -m)" -R "$@"
fi
printf '%s\n' "$output"
exit $status
