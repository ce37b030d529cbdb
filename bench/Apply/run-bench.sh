#!/usr/bin/env bash
# Whole-run comparison of `effectsff apply` with the ffmpeg command line on
# the same clip, with the very descriptions the effects run, the same encoder
# settings and default threads on both sides. Each case runs both once
# untimed, then in pairs back to back, and prints wall, CPU time and peak
# memory of both with their ratios pair by pair (effectsff / ffmpeg), then
# the goals: the three-effect chain on all allowed cores and on the last
# three (THREE_CORES=LIST picks others), peak memory with -o null at 1080p
# and 2160p, and the stabilizer's processor time with no OpenMP wait policy
# set against the passive one.
#   bench/Apply/run-bench.sh [BUILD_DIR]   (default: build)
# SECONDS_OF_CLIP (6) and REPEATS (5) change the clip length and repetitions;
# run it as taskset -c 11-14 bench/Apply/run-bench.sh to keep it off other cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${SECONDS_OF_CLIP:-6}
repeats=${REPEATS:-5}
. bench/Support/whole-run.sh
three=${THREE_CORES:-$(last_cores 3)}

clip="$work/clip-1080p.mkv"
"$tool" apply -q -i "test:1920x1080:$seconds" -o "$clip" -crf 18
clip4k="$work/clip-2160p.mkv"
"$tool" apply -q -i "test:3840x2160:$((seconds / 2))" -o "$clip4k" -crf 18
frames=$((seconds * 25))
encoders=$("$ffmpeg" -hide_banner -encoders 2>/dev/null)
case "$encoders" in *" libx264 "*) encoder=libx264 ;; *) encoder=mpeg4 ;; esac
crf=23

# The description an effect runs, as `describe` reports it.
options() {
  "$tool" describe "$@" | sed -n 's/^ *"Options": "\(.*\)"$/\1/p'
}

negate=$(options negate channels=7)
chain="$(options rotate angle=20),$(options vignette strength=5),$negate"
echo "clip: $frames frames 1920x1080 yuv420p (and half as many at 3840x2160); encoder $encoder crf $crf"
echo "$repeats pairs after one untimed run each; min / median; ratio = effectsff / ffmpeg, pair by pair"
echo "negate: $negate"
echo "chain: $chain"

ffnull="-an -c:v wrapped_avframe -f null -"
compare "negate, $encoder" \
  "$tool apply -q -y -i $clip -o $work/a.mkv -e negate:channels=7 -c:v $encoder -crf $crf" \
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
  "$tool apply -q -y -i $clip -o $work/a.mkv $effects -c:v $encoder -crf $crf" \
  "$ffmpeg -v error -y -i $clip -vf $chain -c:v $encoder -crf $crf -c:a copy $work/b.mkv"
goal "wall, effectsff at least 1.5x faster (median)" "$last_med" 0.667
compare "same, cores $three" \
  "taskset -c $three $tool apply -q -y -i $clip -o $work/a.mkv $effects -c:v $encoder -crf $crf" \
  "taskset -c $three $ffmpeg -v error -y -i $clip -vf $chain -c:v $encoder -crf $crf -c:a copy $work/b.mkv"
goal "wall on three cores (median)" "$last_med" 0.75
compare "rotate+vignette+negate, -o null" \
  "$tool apply -q -i $clip -o null $effects" \
  "$ffmpeg -v error -i $clip -vf $chain $ffnull"
goal "peak memory at 1080p (median)" "$last_peak" 1.05
compare "rotate+vignette+negate, 2160p, -o null" \
  "$tool apply -q -i $clip4k -o null $effects" \
  "$ffmpeg -v error -i $clip4k -vf $chain $ffnull"
goal "peak memory at 2160p (median)" "$last_peak" 1.05

stabclip="$work/clip-360p.nut"
"$tool" apply -q -i test:640x360:2 -o "$stabclip"
OURS_LABEL="no policy" BASE_LABEL=passive compare "--stabilize, 640x360, 2 s" \
  "env -u OMP_WAIT_POLICY $tool apply -q -y -i $stabclip -o $work/s.nut --stabilize" \
  "env OMP_WAIT_POLICY=passive $tool apply -q -y -i $stabclip -o $work/s.nut --stabilize"
goal "stabilizer CPU time against the passive run's (median)" "$last_cpu" 1.2
