#!/usr/bin/env bash
# Runs every fuzzer of the native build for a bounded time, all at once, each
# from its seeds (fuzz/seeds/<name>/) and a scratch corpus of its own, and
# fails when any of them finds a crash, a leak or undefined behaviour.
#
#   tools/fuzz.sh [seconds]        # default 60; BUILD_DIR as for tools/test.sh
#
# A crash is left as build/native/fuzz/<name>/crash-* for reproduction
# (build/native/fuzz_<name> <file>); once it is fixed, keep the file as a seed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}/native
seconds=${1:-60}

fuzzers=("$build"/fuzz_*)
if [[ ! -x ${fuzzers[0]} ]]; then
  echo "no fuzzers in $build (build the native part first)" >&2
  exit 1
fi

pids=()
names=()
for fuzzer in "${fuzzers[@]}"; do
  [[ -x $fuzzer && ! -d $fuzzer ]] || continue
  name=${fuzzer##*/fuzz_}
  work=$build/fuzz/$name
  rm -rf "$work" && mkdir -p "$work/corpus"
  # -rss_limit_mb and -timeout bound what one input may cost; the seeds are
  # read, the scratch corpus takes what the run finds.
  (cd "$work" && "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 "$work/corpus" "$here/fuzz/seeds/$name" >"$work/log" 2>&1) &
  pids+=($!)
  names+=("$name")
done

status=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  log=$build/fuzz/$name/log
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
    echo "fuzz $name: ${seconds}s, $runs runs, $cov, no crash"
  else
    echo "fuzz $name: FAILED (see $log)"
    grep -E '^(==|SUMMARY)' "$log" | head -5 || true
    status=1
  fi
done
exit $status
