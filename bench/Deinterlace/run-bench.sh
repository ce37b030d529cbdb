#!/usr/bin/env bash
# `effectsff apply -e deinterlace` beside ffmpeg's yadif and bwdif on the same
# interlaced 1080p clip, one thread and one core each, the null encoder on
# both sides, in pairs back to back (bench/Support/whole-run.sh); then the
# quality of each against the progressive clip the interlaced one was woven
# from (PSNR), also for the double-rate forms against every progressive frame.
#   bench/Deinterlace/run-bench.sh [BUILD_DIR]   (default: build)
#   CORE=N pins to another core than the last allowed, REPEATS=N (default 7),
#   FRAMES=N (default 100)
set -euo pipefail
cd "$(dirname "$0")/../.."
repeats=${REPEATS:-7}
frames=${FRAMES:-100}
. bench/Support/whole-run.sh
core=${CORE:-$(last_cores 1)}

# 50 progressive frames a second; every two give one interlaced frame whose
# top field (even rows) is the first, so the first is what a single-rate
# deinterlacer should give back. Raw video: decoding costs both sides alike
# and little.
ff() { "$ffmpeg" -v error -y -threads 1 -filter_threads 1 "$@"; }
ff -f lavfi -i "testsrc2=size=1920x1080:rate=50" -frames:v $((2 * frames)) -pix_fmt yuv420p \
  -c:v rawvideo "$work/p50.nut"
ff -i "$work/p50.nut" -vf "tinterlace=mode=interleave_top,setfield=tff" -c:v rawvideo \
  "$work/i25.nut"
ff -i "$work/p50.nut" -vf "select='not(mod(n\,2))'" -fps_mode passthrough -c:v rawvideo \
  "$work/p25.nut"

pin="taskset -c $core"
ours="$pin $tool apply -q -i $work/i25.nut --interlaced tff -e deinterlace -o null"
ff_null() {  # FILTER: ffmpeg's command for it, one thread, the null encoder
  echo "$pin $ffmpeg -v error -threads 1 -filter_threads 1 -i $work/i25.nut -vf $1 -an" \
    "-c:v wrapped_avframe -f null -"
}
echo "clip: $frames interlaced frames 1920x1080 yuv420p (top field first), core $core"
echo "$repeats pairs after one untimed run each; min / median; ratio = ours / theirs, pair by pair"
OURS_LABEL=ours BASE_LABEL=yadif compare "deinterlace / yadif" "$ours" \
  "$(ff_null yadif=mode=send_frame:parity=tff)"
OURS_LABEL=ours BASE_LABEL=bwdif compare "deinterlace / bwdif" "$ours" \
  "$(ff_null bwdif=mode=send_frame:parity=tff)"

psnr() {  # average PSNR of $1 against $2
  "$ffmpeg" -v info -i "$1" -i "$2" -lavfi "[0:v][1:v]psnr" -f null - 2>&1 |
    sed -n 's/.*PSNR y:\([0-9.inf]*\) u:\([0-9.inf]*\) v:\([0-9.inf]*\) average:\([0-9.inf]*\).*/y \1  u \2  v \3  average \4/p'
}
# Each output is scored and removed at once: raw 1080p is large.
score() {  # LABEL REFERENCE COMMAND... (the command writes $work/out.nut)
  local label=$1 reference=$2
  shift 2
  "$@"
  printf '    %-16s %s\n' "$label" "$(psnr "$work/out.nut" "$reference")"
  rm -f "$work/out.nut"
}
echo "PSNR against the progressive source (dB)"
echo "  one picture per frame, against the frames of the top fields:"
printf '    %-16s %s\n' "not deinterlaced" "$(psnr "$work/i25.nut" "$work/p25.nut")"
# Ours and yadif, bwdif in one output mode.
against() {  # SUFFIX OUR_EFFECT YADIF_MODE REFERENCE
  local suffix=$1 effect=$2 mode=$3 reference=$4
  score "ours$suffix" "$reference" "$tool" apply -q -i "$work/i25.nut" --interlaced tff \
    -e "$effect" -c:v rawvideo -o "$work/out.nut"
  for f in yadif bwdif; do
    score "$f$suffix" "$reference" ff -i "$work/i25.nut" -vf "$f=mode=$mode:parity=tff" \
      -c:v rawvideo "$work/out.nut"
  done
}
against "" deinterlace send_frame "$work/p25.nut"
echo "  one picture per field, against every frame (our last field never comes):"
against 2x deinterlace2x send_field "$work/p50.nut"
