# Sourced by the tests that check pictures and videos with ffprobe and
# ffmpeg (natively, not under Wine). Needs fail() from tool.sh.

# expect_picture FILE WIDTH HEIGHT: FILE decodes to WIDTH x HEIGHT and is not
# blank (its darkest and brightest grey levels lie more than 16 apart).
expect_picture() {
  local file=$1 size levels min max
  size=$(ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0:s=x "$file" 2>&1)
  [[ $size == "$2x$3" ]] || { fail "$file: ffprobe gives '$size', not $2x$3"; return; }
  levels=$(ffmpeg -v error -i "$file" -vf format=gray,signalstats,metadata=print:file=- -f null - 2>&1)
  min=$(sed -n 's/.*signalstats.YMIN=//p' <<<"$levels" | head -n 1)
  max=$(sed -n 's/.*signalstats.YMAX=//p' <<<"$levels" | head -n 1)
  [[ -n $min && -n $max ]] || { fail "$file: ffmpeg measured no grey levels: $levels"; return; }
  ((max - min > 16)) || fail "$file: blank (grey levels from $min to $max)"
}

# mean_rgb FILE WxH+X+Y: prints the mean red, green and blue (0 to 255) of
# that rectangle of the picture.
mean_rgb() {
  local w h x y
  IFS='x+' read -r w h x y <<<"$2"
  ffmpeg -v error -i "$1" -vf "crop=$w:$h:$x:$y,scale=1:1:flags=area" -f rawvideo -pix_fmt rgb24 - | od -An -tu1
}

# expect_video FILE FRAMES RATE [WIDTH HEIGHT]: ffprobe counts FRAMES frames
# at RATE frames per second (within 0.01) in FILE's video stream.
expect_video() {
  local file=$1 frames=$2 rate=$3 info count fraction size
  info=$(ffprobe -v error -count_frames -select_streams v:0 \
           -show_entries stream=nb_read_frames,r_frame_rate,width,height -of default=nw=1 "$file" 2>&1)
  count=$(sed -n 's/^nb_read_frames=//p' <<<"$info")
  fraction=$(sed -n 's/^r_frame_rate=//p' <<<"$info")
  [[ $count == "$frames" ]] || fail "$file: ffprobe counts '$count' frames, the tool reported $frames ($info)"
  awk -v f="$fraction" -v r="$rate" 'BEGIN { split(f, p, "/"); d = (p[2] ? p[1] / p[2] : 0) - r;
                                             exit !(d < 0.01 && d > -0.01) }' ||
    fail "$file: ffprobe gives the rate $fraction, the tool reported $rate"
  if [[ $# -ge 5 ]]; then
    size=$(sed -n 's/^width=//p' <<<"$info")x$(sed -n 's/^height=//p' <<<"$info")
    [[ $size == "$4x$5" ]] || fail "$file: ffprobe gives the size $size, the tool reported $4x$5"
  fi
}

# expect_reported_video FILE OUTPUT: checks FILE against the tool's line
# "FILE: N frames of W x H, B bits, R frames per second, ..." in OUTPUT.
expect_reported_video() {
  local file=$1 line
  line=$(grep -F "$(basename "$file"): " <<<"$2" | tail -n 1)
  [[ $line =~ :\ ([0-9]+)\ frames\ of\ ([0-9]+)\ x\ ([0-9]+),\ [0-9]+\ bits,\ ([0-9.]+)\ frames\ per\ second ]] ||
    { fail "no report of $file in: $2"; return; }
  expect_video "$file" "${BASH_REMATCH[1]}" "${BASH_REMATCH[4]}" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}"
}
