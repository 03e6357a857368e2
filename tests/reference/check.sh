#!/usr/bin/env bash
# The committed reference checked against the type library (every method's
# DISPID and slot), and copies of it with a planted difference each, which
# the check must refuse.
# check.sh WINE_RUN REFERENCE_EXE MODULE REFERENCE.md WORK
set -u
WINE_RUN=$1 generator=$2 module=$3 reference=$4 work=$5
source "$(dirname "$0")/../tool/tool.sh"
rm -rf "$work" && mkdir -p "$work" || exit 1

check() {
  "$WINE_RUN" "$generator" check "$module" "$1" </dev/null 2>&1 | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

out=$(check "$reference") || fail "the committed reference differs from the type library:"$'\n'"$out"
printf '%s\n' "$out"
grep -Eq '^11[0-9] methods checked, 0 differences$' <<<"$out" || fail "not every method was checked: $out"

# Each plant: a sed script applied to one copy, and what the check must say.
plants=(
  's/^| 0x00000038 | 18 | TakeSnapshot |/| 0x00000039 | 18 | TakeSnapshot |/|ItolvexCOM.TakeSnapshot: DISPID'
  's/^| 0x00000038 | 18 | TakeSnapshot |/| 0x00000038 | 19 | TakeSnapshot |/|ItolvexCOM.TakeSnapshot: slot'
  '/^| 0x[0-9A-F]* | [0-9]* | NumCameras |/d|NumCameras is missing'
  's/^| 0x00000001 | 3 | SnapshotCallback |/| 0x00000001 | 3 | SnapshotCallbackEx |/|SnapshotCallback is missing'
)
for plant in "${plants[@]}"; do
  edit=${plant%|*} want=${plant##*|}
  copy=$work/planted.md
  sed "$edit" "$reference" >"$copy"
  if cmp -s "$copy" "$reference"; then
    fail "the plant '$edit' changed nothing: the reference's rows are not what the test expects"
  elif out=$(check "$copy"); then
    fail "the check accepted a reference with the plant '$edit'"
  elif ! grep -qF -- "$want" <<<"$out"; then
    fail "for the plant '$edit' the check did not say '$want':"$'\n'"$out"
  fi
done
finish
