#!/usr/bin/env bash
# A picture of each camera taken, saved and read back from a script: runs the
# script, decodes each PNG file it saved with ffmpeg and compares the
# rectangle of samples that the script printed from Pixels with the file's.
# pictures.sh WINE_RUN WORK_DIR SCRIPT
set -u
WINE_RUN=$1 work=$2 script=$3
tests=$(cd "$(dirname "$0")/.." && pwd)
source "$tests/tool/tool.sh"
source "$tests/tool/media.sh"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1

windows() { "$WINE_RUN" winepath -w "$1" 2>/dev/null | tr -d '\r'; }
out=$("$WINE_RUN" cscript //nologo "$(windows "$script")" "$(windows "$work")" 2>&1 | tr -d '\r')
printf '%s\n' "$out"
[[ $(tail -n 1 <<<"$out") == passed ]] || fail 'the script did not run to its end'
grep -q '^FAIL' <<<"$out" && fail 'the script raised errors'

# The rectangle's samples in the decoded file, in Pixels' order: rows, then
# pixels, then channels (blue first).
file_samples() {
  local file=$1 format=$2 channels=$3 size=$4 width=$5
  ffmpeg -v error -i "$file" -f rawvideo -pix_fmt "$format" - |
    od -An -v -tu"$size" -w$((width * channels * size)) |
    awk -v c="$channels" 'NR > 3 && NR <= 7 { for (i = 5 * c + 1; i <= 21 * c; ++i) { printf "%s%s", sep, $i; sep = " " } }'
}

# Each 16-bit sample with its two bytes exchanged.
swapped() {
  local v out=()
  for v in $1; do out+=($(((v & 255) << 8 | v >> 8))); done
  printf '%s' "${out[*]}"
}

declare -A formats=([colour]="bgr24 3 1" [mono]="gray 1 1" [mono16]="gray16le 1 2")
checked=0
while read -r -u 3 name width height samples; do  # ffmpeg reads the standard input
  [[ -n ${formats[$name]:-} ]] || continue
  read -r format channels size <<<"${formats[$name]}"
  expect_picture "$name.png" "$width" "$height"
  decoded=$(file_samples "$name.png" "$format" "$channels" "$size" "$width")
  [[ $(wc -w <<<"$samples") -eq $((16 * 4 * channels)) ]] || fail "$name: Pixels gave $(wc -w <<<"$samples") samples"
  # Wine's PNG codec leaves 16-bit samples in the machine's byte order in the
  # file, where the format has them big-endian: one order must hold for all.
  [[ $decoded == "$samples" ]] || [[ $size == 2 && $(swapped "$decoded") == "$samples" ]] ||
    fail "$name: the file's samples differ from Pixels'"$'\n'"file:   $decoded"$'\n'"Pixels: $samples"
  checked=$((checked + 1))
done 3<<<"$out"
[[ $checked -eq 3 ]] || fail "$checked pictures checked, not 3"
finish
