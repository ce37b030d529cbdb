#!/usr/bin/env bash
# Whole-run comparison of `effectsff apply` with the ffmpeg command line on
# the same 1080p clip, with the very descriptions the effects run, the same
# encoder settings and default threads on both sides. Repetitions are
# interleaved (ours, theirs, ours, ...), and each case prints the minimum and
# median wall-clock seconds of both and their ratios.
#   bench/Apply/run-bench.sh [BUILD_DIR]   (default: build)
# SECONDS_OF_CLIP (6) and REPEATS (5) change the clip length and repetitions.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${SECONDS_OF_CLIP:-6}
repeats=${REPEATS:-5}
. bench/Support/whole-run.sh

clip="$work/clip-1080p.mkv"
"$tool" apply -q -i "test:1920x1080:$seconds" -o "$clip" -crf 18
frames=$((seconds * 25))
encoders=$("$ffmpeg" -hide_banner -encoders 2>/dev/null)
case "$encoders" in *" libx264 "*) encoder=libx264 ;; *) encoder=mpeg4 ;; esac
crf=23

# The description an effect runs, as `describe` reports it.
options() {
  "$tool" describe "$@" | sed -n 's/^ *"Options": "\(.*\)"$/\1/p'
}

calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
seconds_of() {
  local start end
  start=$(now)
  "$@" >/dev/null 2>&1
  end=$(now)
  calc "$end - $start"
}
# min and median of the numbers on standard input

# compare NAME "OURS..." "THEIRS..." (commands as strings, word-split)
compare() {
  local name=$1 ours=$2 theirs=$3 a="" b=""
  for _ in $(seq "$repeats"); do
    # shellcheck disable=SC2086
    a+="$(seconds_of $ours)"$'\n'
    # shellcheck disable=SC2086
    b+="$(seconds_of $theirs)"$'\n'
  done
  read -r amin amed < <(printf '%s' "$a" | stats)
  read -r bmin bmed < <(printf '%s' "$b" | stats)
  printf '%-34s effectsff %7.3f / %7.3f s  ffmpeg %7.3f / %7.3f s  ratio %.3f / %.3f\n' \
    "$name" "$amin" "$amed" "$bmin" "$bmed" "$(calc "$amin / $bmin")" "$(calc "$amed / $bmed")"
  last_min=$(calc "$amin / $bmin") last_med=$(calc "$amed / $bmed")
  last_ours_min=$amin last_theirs_min=$bmin
}

negate=$(options negate channels=7)
chain="$(options rotate angle=20),$(options vignette strength=5),$negate"
echo "clip: $frames frames 1920x1080 yuv420p; encoder $encoder crf $crf; $repeats interleaved runs"
echo "min / median seconds; ratio = effectsff / ffmpeg (below 1: effectsff faster)"
echo "negate: $negate"
echo "chain: $chain"

ffnull="-an -c:v wrapped_avframe -f null -"
compare "negate, $encoder" \
  "$tool apply -q -i $clip -o $work/a.mkv -e negate:channels=7 -c:v $encoder -crf $crf" \
  "$ffmpeg -v error -y -i $clip -vf $negate -c:v $encoder -crf $crf -c:a copy $work/b.mkv"
compare "negate, -o null" \
  "$tool apply -q -i $clip -o null -e negate:channels=7" \
  "$ffmpeg -v error -i $clip -vf $negate $ffnull"
t_tool_null=$last_ours_min t_ff_null=$last_theirs_min
compare "no effect, -o null" \
  "$tool apply -q -i $clip -o null" \
  "$ffmpeg -v error -i $clip $ffnull"
t_tool_none=$last_ours_min t_ff_none=$last_theirs_min
printf 'negate per frame (null, minimum)   effectsff %.3f ms  ffmpeg filter %.3f ms\n' \
  "$(calc "($t_tool_null - $t_tool_none) * 1000 / $frames")" \
  "$(calc "($t_ff_null - $t_ff_none) * 1000 / $frames")"

effects="-e rotate:angle=20 -e vignette:strength=5 -e negate:channels=7"
compare "rotate+vignette+negate, $encoder" \
  "$tool apply -q -i $clip -o $work/a.mkv $effects -c:v $encoder -crf $crf" \
  "$ffmpeg -v error -y -i $clip -vf $chain -c:v $encoder -crf $crf -c:a copy $work/b.mkv"
printf '  goal: effectsff at least 1.5x faster (ratio <= 0.667): %s\n' \
  "$(awk "BEGIN { print ($last_med <= 0.667) ? \"met\" : \"not met\" }") (median)"
compare "rotate+vignette+negate, -o null" \
  "$tool apply -q -i $clip -o null $effects" \
  "$ffmpeg -v error -i $clip -vf $chain $ffnull"
