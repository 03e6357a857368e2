#!/usr/bin/env bash
# The capture part of the main job (tools/run.sh builds first, then runs
# this): registers the server of BIN_DIR and its companion in the Wine
# prefix PREFIX (created when missing) and runs the capture tool against the
# virtual cameras, leaving in OUT_DIR the pictures, a recording, a replay of
# it as a camera, the tool's reports and summary.txt, which names every file.
# TOLVEX_QUICK=1 makes it short (small windows of the sensor, a one-second
# stream and recording), as CI runs it.
#
#   capture_demo.sh BIN_DIR OUT_DIR PREFIX
set -uo pipefail
bin=$(cd "$1" && pwd) out=$2 prefix=$3
quick=${TOLVEX_QUICK:-0}
export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The colour pictures are white balanced on the scene's grey patch (x 5/8 to
# 7/8, y 7/16 to 3/4 of the frame), so that they show true colour under the
# simulated warm light; colour-unbalanced.png shows the light as it is.
if ((quick)); then
  window=(--format 512x384+256+192) seconds=1 form='short form'
  colour=(--binning 4) balance=(--white-balance auto --balance-region 96x96+336+180)
else
  window=() seconds=3 form='full form'
  colour=() balance=(--white-balance auto --balance-region 384x384+1344+720)
fi

if [[ ! -f $prefix/system.reg ]]; then
  echo "== Creating the Wine prefix $prefix (once)"
  wineboot -i >/dev/null 2>&1 && wineserver -w || { echo "wineboot failed" >&2; exit 1; }
fi
# Each registered once: registering again would rewrite the class's keys
# under clients running in the same prefix. The server for the tool and
# every client, its companion TolvexAPICOM.Frame for the script samples.
# register FILE CLSID WHAT
register() {
  local module class registered
  module=$(winepath -w "$bin/$1")
  class="HKCR\\CLSID\\{$2}\\InprocServer32"
  registered=$(wine reg query "$class" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p')
  if [[ ${registered,,} == "${module,,}" ]]; then
    echo "== The $3 $module is registered in $prefix"
  else
    echo "== Registering the $3 $module in $prefix"
    wine regsvr32 /s "$module" 2>/dev/null || { echo "regsvr32 failed: the $3 did not register" >&2; exit 1; }
  fi
}
register tolvexAPICOM.dll 7743DA0A-7D60-4FBB-B55C-DE88376F9B55 server
register TolvexAPICOMFrame.dll D35FFB1F-5CB7-421F-8BB2-EEEE657F79B3 companion

# The job writes only its own files. OUT_DIR may be new, empty, or hold an
# earlier run's output, known by the list of its files (.tolvex-capture) that
# the job writes there first; only the files on that list are replaced, and a
# folder that holds anything else is refused untouched.
manifest=.tolvex-capture
outputs=(cameras.txt properties-camera0.txt properties-camera1.txt mono.png mono-16bit.png
         colour-NONE.png colour-FAST.png colour-HIGH_QUALITY.png colour-HIGHER_QUALITY.png colour-SIMPLE.png
         colour-DAYLIGHT.png colour-unbalanced.png colour-raw.png stream.txt
         recording.avi recording-raw.avi recording-converted.avi replay.ini replay-cameras.txt replay.png
         tool-output.txt summary.txt)
refuse() {
  echo "capture_demo.sh: $*; nothing in it was touched. Choose a new or empty folder with TOLVEX_CAPTURE_DIR." >&2
  exit 1
}
if [[ -e $out || -L $out ]]; then
  [[ -d $out && ! -L $out ]] || refuse "$out is not a folder"
  earlier=()
  [[ -f $out/$manifest ]] && mapfile -t earlier <"$out/$manifest"
  strangers=()
  while IFS= read -r -d '' entry; do
    name=${entry##*/}
    [[ $name == "$manifest" ]] && continue
    known=0
    for listed in "${earlier[@]}"; do [[ $name == "$listed" ]] && known=1 && break; done
    ((known)) && [[ -f $entry && ! -L $entry ]] || strangers+=("$name")
  done < <(find "$out" -mindepth 1 -maxdepth 1 -print0)
  ((${#strangers[@]} == 0)) ||
    refuse "the folder $out holds files that are not an earlier run's output (${strangers[*]})"
  for listed in "${earlier[@]}"; do
    [[ -n $listed && $listed != */* && $listed != . && $listed != .. ]] && rm -f -- "$out/$listed"
  done
fi
mkdir -p "$out" && out=$(cd "$out" && pwd) || exit 1
cd "$out" || exit 1
printf '%s\n' "${outputs[@]}" >"$manifest"
summary=$out/summary.txt
failures=0
{
  echo "tolvexAPICOM: what the capture tool took from the simulated cameras ($form, $(date -u '+%Y-%m-%d %H:%M UTC'))"
  echo
} >"$summary"

# capture FILE DESCRIPTION -- TOOL_ARGUMENTS...: runs the tool and names FILE
# in the summary. What the tool prints goes to the console and to
# tool-output.txt, and for a report (FILE.txt) to FILE as well.
capture() {
  local file=$1 description=$2 report=/dev/null
  shift 3
  [[ $file == *.txt ]] && report=$file
  echo "-- $description: tolvexcap $*" | tee -a tool-output.txt
  if wine "$bin/tolvexcap.exe" "$@" 2>&1 | tr -d '\r' | tee "$report" | tee -a tool-output.txt; [[ ${PIPESTATUS[0]} -eq 0 ]]; then
    printf '%-28s %s\n' "$file" "$description" >>"$summary"
  else
    [[ $report == /dev/null ]] || rm -f "$report"
    printf '%-28s FAILED: %s (see tool-output.txt)\n' "$file" "$description" >>"$summary"
    failures=$((failures + 1))
  fi
}

echo "== The cameras"
capture cameras.txt 'the cameras: versions, serial numbers, sensor sizes, colour filters' -- list
capture properties-camera0.txt 'the colour camera'"'"'s properties with their ranges' -- props 0
capture properties-camera1.txt 'the monochrome camera'"'"'s properties with their ranges' -- props 1

echo "== Snapshots, saved as PNG"
capture mono.png 'camera 1 (monochrome), 8-bit grey' -- snap 1 mono.png "${window[@]}"
capture mono-16bit.png 'camera 1 (monochrome), 16-bit grey' -- snap 1 mono-16bit.png --bits 16 "${window[@]}"
for method in NONE FAST HIGH_QUALITY HIGHER_QUALITY SIMPLE; do
  capture "colour-$method.png" "camera 0 (colour), demosaiced $method, white balanced, 24-bit colour" -- \
    snap 0 "colour-$method.png" --demosaic "$method" "${colour[@]}" "${balance[@]}"
done
capture colour-DAYLIGHT.png 'camera 0 (colour), HIGH_QUALITY with the DAYLIGHT matrix, white balanced' -- \
  snap 0 colour-DAYLIGHT.png --matrix DAYLIGHT "${colour[@]}" "${balance[@]}"
capture colour-unbalanced.png 'camera 0 (colour), HIGH_QUALITY without white balance: the warm light' -- \
  snap 0 colour-unbalanced.png "${colour[@]}"
capture colour-raw.png 'camera 0 (colour), the raw Bayer mosaic as grey' -- \
  snap 0 colour-raw.png --raw "${colour[@]}"

echo "== A stream of $seconds s through the streaming callback"
capture stream.txt "camera 0 streamed for $seconds s: frames, measured rate, frames dropped" -- \
  stream 0 --seconds "$seconds"

# Recordings are uncompressed: binned 4 x 4 (the whole field of view in
# 512 x 384) at 30 frames per second, they stay a few megabytes a second.
echo "== Recordings of $seconds s"
video=(--seconds "$seconds" --binning 4 --rate 30)
capture recording.avi "camera 0 recorded for $seconds s, 24-bit colour, white balanced" -- \
  record 0 recording.avi "${video[@]}" --white-balance auto --balance-region 96x96+336+180
capture recording-raw.avi "camera 0 recorded for $seconds s, raw sensor frames" -- \
  record 0 recording-raw.avi --raw "${video[@]}"
capture recording-converted.avi 'recording-raw.avi converted to 24-bit colour' -- \
  convert recording-raw.avi recording-converted.avi --kind AVI_STANDARD_24

# A second configuration whose one camera replays the raw recording: every
# capture takes the recording's frames in order, through the same pipeline.
echo "== A replay of recording-raw.avi as a camera"
if [[ -f recording-raw.avi ]]; then
  printf '; a camera that plays back the raw recording\n[Camera0]\nModel=Replay\nSource=recording-raw.avi\nSerial=9001\n' \
    >replay.ini
  printf '%-28s %s\n' replay.ini 'the second configuration: one camera that replays recording-raw.avi' >>"$summary"
  TOLVEX_SIM_CONFIG=replay.ini capture replay-cameras.txt 'the replay camera, as tolvexcap list shows it' -- list
  TOLVEX_SIM_CONFIG=replay.ini capture replay.png 'a snapshot of the replay camera (a frame of recording-raw.avi), demosaiced HIGH_QUALITY' -- \
    snap 0 replay.png
else
  printf '%-28s FAILED: %s\n' replay.png 'no raw recording to replay' >>"$summary"
  failures=$((failures + 1))
fi

{
  printf '%-28s %s\n' tool-output.txt 'everything the capture tool printed'
  echo
  # The tool's last line of each: the measured stream rate and what the videos hold.
  [[ -f stream.txt ]] && echo "stream: $(tail -n 1 stream.txt)"
  for avi in recording.avi recording-converted.avi; do
    [[ -f $avi ]] && grep -h "^$avi: " tool-output.txt | tail -n 1
  done
  echo
  if ((failures)); then echo "$failures step(s) failed"; else echo "every step worked"; fi
} >>"$summary"

echo "== Done: $out"
cat "$summary"
exit $((failures > 0))
