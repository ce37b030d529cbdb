# Sourced by the whole-run comparison scripts (bench/*/run-bench.sh): the
# tool and ffmpeg to compare, a scratch directory, and the timing helpers.
# Expects to run from the repository root with BUILD_DIR as $1 (default build).
build=${1:-build}
tool="$build/bin/effectsff"
ffmpeg=${FFMPEG:-/usr/bin/ffmpeg}
gnutime=/usr/bin/time
[ -x "$tool" ] || { echo "no $tool: build first" >&2; exit 1; }
[ -x "$ffmpeg" ] || { echo "no $ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }
[ -x "$gnutime" ] || { echo "no $gnutime (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }
# Minimum and median of the numbers on standard input, with DIGITS decimals.
stats() {
  sort -g | awk -v d="${1:-6}" '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    printf "%." d "f %." d "f\n", v[1], m }'
}

# The cores this process may run on, as a list (0 2 5 6 ...).
allowed_cores() {
  local list part
  list=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status)
  for part in ${list//,/ }; do
    seq "${part%-*}" "${part#*-}"
  done | tr '\n' ' '
}
# The last N (default 1) of them, as a taskset list (12,13,14).
last_cores() {
  local cores
  read -ra cores <<<"$(allowed_cores)"
  local n=${1:-1}
  [ "$n" -gt ${#cores[@]} ] && n=${#cores[@]}
  local IFS=,
  echo "${cores[*]: -$n}"
}

# One run of COMMAND...: "wall cpu peak" (seconds, user + system seconds, MiB).
measure() {
  local start end
  start=$(now)
  # A failing run must not pass for a fast one.
  "$gnutime" -f '%U %S %M' -o "$work/.usage" "$@" >/dev/null 2>"$work/.err" || {
    echo "failed: $* ($(tail -n 1 "$work/.err"))" >&2
    return 1
  }
  end=$(now)
  read -r user sys kb < <(tail -n 1 "$work/.usage")
  calc "$end - $start"
  printf ' %s %s\n' "$(calc "$user + $sys")" "$(calc "$kb / 1024")"
}

# compare NAME "OURS..." "THEIRS..." (commands as strings, word-split; the
# sides are named OURS_LABEL and BASE_LABEL, default effectsff and ffmpeg): one
# untimed run of each, then REPEATS pairs back to back, which goes first
# alternating. Prints both sides' wall seconds (min / median), the wall
# ratios pair by pair (min / median), and the medians of CPU seconds and
# peak memory with their paired ratios. Sets last_min and last_med (wall),
# last_cpu and last_peak (medians of the pairs' ratios).
compare() {
  local name=$1 ours=$2 theirs=$3 r
  # shellcheck disable=SC2086
  $ours >/dev/null 2>&1 || true
  # shellcheck disable=SC2086
  $theirs >/dev/null 2>&1 || true
  : >"$work/.a" ; : >"$work/.b"
  for r in $(seq "$repeats"); do
    if [ $((r % 2)) -eq 1 ]; then
      # shellcheck disable=SC2086
      measure $ours >>"$work/.a"
      # shellcheck disable=SC2086
      measure $theirs >>"$work/.b"
    else
      # shellcheck disable=SC2086
      measure $theirs >>"$work/.b"
      # shellcheck disable=SC2086
      measure $ours >>"$work/.a"
    fi
  done
  paste -d' ' "$work/.a" "$work/.b" >"$work/.ab"
  read -r amin amed < <(cut -d' ' -f1 "$work/.a" | stats)
  read -r bmin bmed < <(cut -d' ' -f1 "$work/.b" | stats)
  read -r last_min last_med < <(awk '{ print $1 / $4 }' "$work/.ab" | stats)
  read -r _ acpu < <(cut -d' ' -f2 "$work/.a" | stats)
  read -r _ bcpu < <(cut -d' ' -f2 "$work/.b" | stats)
  read -r _ last_cpu < <(awk '{ print $2 / $5 }' "$work/.ab" | stats)
  read -r _ apeak < <(cut -d' ' -f3 "$work/.a" | stats)
  read -r _ bpeak < <(cut -d' ' -f3 "$work/.b" | stats)
  read -r _ last_peak < <(awk '{ print $3 / $6 }' "$work/.ab" | stats)
  printf '%-40s wall %s %6.3f / %6.3f s  %s %6.3f / %6.3f s  ratio %.3f / %.3f\n' \
    "$name" "${OURS_LABEL:-effectsff}" "$amin" "$amed" "${BASE_LABEL:-ffmpeg}" "$bmin" "$bmed" \
    "$last_min" "$last_med"
  printf '%-40s cpu %7.2f vs %7.2f s (%.3f)  peak %7.1f vs %7.1f MiB (%.3f)\n' \
    "" "$acpu" "$bcpu" "$last_cpu" "$apeak" "$bpeak" "$last_peak"
  last_ours_min=$amin last_theirs_min=$bmin
}

# goal LABEL VALUE LIMIT: "met" when VALUE <= LIMIT.
goal() {
  printf '  goal: %s <= %s: %.3f, %s\n' "$1" "$3" "$2" \
    "$(awk "BEGIN { print ($2 <= $3) ? \"met\" : \"not met\" }")"
}
