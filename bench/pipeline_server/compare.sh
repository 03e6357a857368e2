#!/usr/bin/env bash
# The conversion through the server (under Wine) beside OpenCV's (natively)
# on the same frames, in one run: each round times the peer, then ours, so
# that both meet the same load of a shared machine; the best of all rounds
# counts, and the ratio is ours over the peer's.
#
#   bench/pipeline_server/compare.sh BUILD [--brief] [--rounds N] [--size WxH]...
#
# BUILD is the Windows build tree (with its native tree in BUILD/native).
# A restricted CPU set (taskset -c 0-3 compare.sh ...) applies to both; on
# one core (taskset -c 0) both convert on one thread.
set -euo pipefail
build=$(cd "$1" && pwd)
shift
rounds=5 repeats=20 sizes=()
while [ $# -gt 0 ]; do
  case $1 in
    --brief) rounds=1 repeats=2 sizes=(2048x1536) ;;
    --rounds) rounds=$2; shift ;;
    --size) sizes+=("$2"); shift ;;
  esac
  shift
done
[ ${#sizes[@]} -gt 0 ] || sizes=(2048x1536 4000x3000)
size_args=()
for s in "${sizes[@]}"; do size_args+=(--size "$s"); done

peer=$build/native/pipeline_bench
results=$(mktemp)
trap 'rm -f "$results"' EXIT
for ((round = 0; round < rounds; round++)); do
  if [ -x "$peer" ]; then "$peer" --peer --repeats "$repeats" "${size_args[@]}" >>"$results" || true; fi
  (cd "$build/bench/pipeline_server" &&
     "$build/wine-run" ./pipeline_server_bench.exe --repeats "$repeats" "${size_args[@]}" </dev/null) >>"$results"
done
grep -v '^\(ours\|peer\) ' "$results" || true

echo "conversion through the server against OpenCV, both on the $(nproc) of $(getconf _NPROCESSORS_ONLN) cores they may use, best of $rounds rounds"
awk '
  $1 == "ours" || $1 == "peer" {
    key = $2 " " $3
    if (!(key in order)) { order[key] = ++n; keys[n] = key }
    if (!(($1, key) in best) || $4 < best[$1, key]) best[$1, key] = $4
  }
  END {
    printf "%-10s %-11s %10s %10s %8s\n", "size", "method", "ours ms", "OpenCV ms", "x peer"
    for (i = 1; i <= n; i++) {
      split(keys[i], k, " ")
      ours = best["ours", keys[i]]; peer = best["peer", keys[i]]
      if (peer != "") printf "%-10s %-11s %10.3f %10.3f %8.2f\n", k[1], k[2], ours, peer, ours / peer
      else printf "%-10s %-11s %10.3f %10s %8s\n", k[1], k[2], ours, "-", "-"
    }
  }' "$results"
