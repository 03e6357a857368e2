#!/usr/bin/env bash
# Every [out] value a script reads, checked against the same call made
# early-bound: records a short video with the capture tool, prints the values
# with early_values.exe, then with the script, and compares the two line by
# line (numbers as numbers: each side prints a float in its own way).
# readback.sh WINE_RUN WORK_DIR TOLVEXCAP EARLY_VALUES SCRIPT
set -u
WINE_RUN=$1 work=$2 tolvexcap=$3 early=$4 script=$5
tests=$(cd "$(dirname "$0")/.." && pwd)
source "$tests/tool/tool.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

"$WINE_RUN" "$tolvexcap" record 1 clip.avi --seconds 1 --binning 4 >/dev/null 2>&1 || fail 'the capture tool recorded nothing'
video=$(winepath -w "$work/clip.avi" 2>/dev/null)
"$WINE_RUN" "$early" "$video" 2>/dev/null | tr -d '\r' >early.txt || fail 'early_values failed'
"$WINE_RUN" cscript //nologo "$(winepath -w "$script" 2>/dev/null)" "$video" 2>/dev/null | tr -d '\r' >late.txt
[[ $(tail -n 1 late.txt) == passed ]] || fail 'the script did not run to its end'
grep '^FAIL' late.txt && fail 'the script raised errors'
[[ $(grep -c ': [-0-9]' early.txt) -gt 100 ]] || fail 'early_values read too few values'
sed -i '$d' late.txt
# Each line is "call: values"; numbers agree to a float's precision.
if ! awk '
    function numeric(x) { return x ~ /^-?[0-9]+(\.[0-9]*)?([eE][-+]?[0-9]+)?$/ }
    function differ(a, b,   d, m) {
      if (a == b) return 0
      if (!numeric(a) || !numeric(b)) return 1
      d = a - b; if (d < 0) d = -d
      m = a < 0 ? -a : a
      return d > 1e-6 * (m > 1 ? m : 1)
    }
    NR == FNR { early[FNR] = $0; count = FNR; next }
    {
      split(early[FNR], e, ": "); split($0, l, ": ")
      ne = split(e[2], ev, " "); nl = split(l[2], lv, " ")
      wrong = FNR > count || e[1] != l[1] || ne != nl
      for (i = 1; !wrong && i <= ne; ++i) wrong = differ(ev[i], lv[i])
      if (wrong) { print "early: " early[FNR] "\nlate:  " $0; bad = 1 }
    }
    END { if (FNR != count) { print "the script printed " FNR " lines, early_values " count; bad = 1 }
          exit bad }' early.txt late.txt; then
  fail 'the script read other values than the early-bound calls'
fi
finish
