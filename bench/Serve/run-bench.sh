#!/usr/bin/env bash
# effectsff serve's previews against `effectsff apply` writing the same frame
# as a still: a 1080p H.264 clip (a key frame every second) through rotate,
# vignette and negate. apply's time for the frame is its whole run less its
# start-up (a `describe` run: the process, the plug-in, one effect). Every
# run is pinned to cores CORES (default: the last four this script may run
# on), repetitions interleaved, ratios pair by pair, min and median.
#   bench/Serve/run-bench.sh [BUILD_DIR]   (default: build)
# REPEATS (7) and CORES change the repetitions and the cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
repeats=${REPEATS:-7}
. bench/Support/whole-run.sh
cores=${CORES:-$(last_cores 4)}

clip="$work/clip-1080p.mp4"
encoders=$("$ffmpeg" -hide_banner -encoders 2>/dev/null)
case "$encoders" in *" libx264 "*) encoder=libx264 ;; *) encoder=mpeg4 ;; esac
"$ffmpeg" -v error -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 4 -c:v "$encoder" -g 25 \
  -pix_fmt yuv420p "$clip"
/usr/bin/python3 bench/Serve/preview_bench.py "$tool" "$clip" "$work" "$repeats" "$cores"
