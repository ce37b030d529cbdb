# Sourced by the whole-run comparison scripts (bench/*/run-bench.sh): the
# tool and ffmpeg to compare, a scratch directory, and the timing helpers.
# Expects to run from the repository root with BUILD_DIR as $1 (default build).
build=${1:-build}
tool="$build/bin/effectsff"
ffmpeg=${FFMPEG:-/usr/bin/ffmpeg}
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
[ -x "$ffmpeg" ] || { echo "no $ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
# Minimum and median of the numbers on standard input, with DIGITS decimals.
stats() {
  sort -g | awk -v d="${1:-6}" '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    printf "%." d "f %." d "f\n", v[1], m }'
}
