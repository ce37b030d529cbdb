#!/usr/bin/env bash
# Whole-run comparison of `effectsff apply` with the ffmpeg command line on
# the same 1080p clip, the same filter description and the same encoder, in
# the same run. Prints the time ratios and the per-frame cost of the effect
# chain measured with the null encoder.
#   bench/Apply/run-bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
tool="$build/bin/effectsff"
ffmpeg=${FFMPEG:-/usr/bin/ffmpeg}
seconds=${SECONDS_OF_CLIP:-6}
repeats=${REPEATS:-3}
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
[ -x "$ffmpeg" ] || { echo "no $ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clip="$work/clip-1080p.mkv"
"$tool" apply -q -i "test:1920x1080:$seconds" -o "$clip" -crf 18
frames=$((seconds * 25))
# The very description the effect runs, so both sides filter alike.
description=$("$tool" describe negate channels=7 |
  sed -n 's/^ *"Options": "\(.*\)"$/\1/p')
encoders=$("$ffmpeg" -hide_banner -encoders 2>/dev/null)
case "$encoders" in *" libx264 "*) encoder=libx264 ;; *) encoder=mpeg4 ;; esac

calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
now() { date +%s.%N; }

# Best of N wall-clock seconds of a command.
best() {
  local best=""
  for _ in $(seq "$repeats"); do
    local start end t
    start=$(now)
    "$@" >/dev/null 2>&1
    end=$(now)
    t=$(calc "$end - $start")
    if [ -z "$best" ] || [ "$(calc "$t < $best")" != "0.000000" ]; then best=$t; fi
  done
  echo "$best"
}

echo "clip: $frames frames 1920x1080 yuv420p ($encoder), description: $description"

t_tool=$(best "$tool" apply -q -i "$clip" -o "$work/a.mkv" -e negate:channels=7 -c:v "$encoder")
t_ff=$(best "$ffmpeg" -v error -y -i "$clip" -vf "$description" -c:v "$encoder" -c:a copy "$work/b.mkv")
printf 'encode %-8s effectsff %.3f s  ffmpeg %.3f s  ratio %.3f\n' "$encoder" "$t_tool" "$t_ff" \
  "$(calc "$t_tool / $t_ff")"

t_tool_null=$(best "$tool" apply -q -i "$clip" -o null -e negate:channels=7)
t_tool_none=$(best "$tool" apply -q -i "$clip" -o null)
t_ff_null=$(best "$ffmpeg" -v error -i "$clip" -vf "$description" -an -c:v wrapped_avframe -f null -)
t_ff_none=$(best "$ffmpeg" -v error -i "$clip" -an -c:v wrapped_avframe -f null -)
printf 'null encoder     effectsff %.3f s  ffmpeg %.3f s  ratio %.3f\n' "$t_tool_null" "$t_ff_null" \
  "$(calc "$t_tool_null / $t_ff_null")"
printf 'chain per frame  effectsff %.3f ms  ffmpeg filter %.3f ms  (with minus without the effect)\n' \
  "$(calc "($t_tool_null - $t_tool_none) * 1000 / $frames")" \
  "$(calc "($t_ff_null - $t_ff_none) * 1000 / $frames")"
