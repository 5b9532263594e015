#!/usr/bin/env bash
# Times the run that loads an Enhanced Edition game's string table (lang/en_US/dialog.tlk),
# appends one string and saves it, at about 40 MB and at 4 and 16 times that size, against
# cp of the same file, with the program's peak memory. Time and memory per megabyte should
# stay flat from row to row: the work is linear in the table's size.
#
# usage: scripts/tlk_scaling.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
rounds=${2:-3}
for program in tazel make_bench_input make_sample_game; do
  [ -x "$build/$program" ] || { echo "missing $build/$program: build first" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One timed run of the command: sets `seconds` and `kb` (its peak resident size).
time_once() {
  /usr/bin/time -o "$work/time.out" -f '%e %M' "$@" >/dev/null 2>&1
  read -r seconds kb <"$work/time.out"
}

# The fastest of the rounds, in `best`; before each, `$prepare` runs untimed.
time_best() {
  best=""
  peak=0
  for _ in $(seq "$rounds"); do
    eval "$prepare"
    time_once "$@"
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; fi
    if [ "$kb" -gt "$peak" ]; then peak=$kb; fi
  done
}

printf '%-7s %9s %9s %9s %9s %11s %9s\n' factor entries MB tazel_s cp_s tazel_s/MB peak_MB
for factor in 1 4 16; do
  game="$work/game$factor"
  "$build/make_sample_game" --ee "$game" >/dev/null
  rm -rf "$game/lang/de_DE"
  entries=$((400000 * factor))
  "$build/make_bench_input" tlk "$game/lang/en_US/dialog.tlk" "$entries" 40 110
  cp "$game/lang/en_US/dialog.tlk" "$work/original.tlk"
  mb=$(du -m --apparent-size "$work/original.tlk" | cut -f1)
  prepare="rm -f '$work/copy.tlk'"
  time_best cp "$work/original.tlk" "$work/copy.tlk"
  cp_s=$best
  # Each round starts from the generated table, so every run appends to the same size.
  prepare="cp '$work/original.tlk' '$game/lang/en_US/dialog.tlk'"
  cd "$game"
  time_best "$build/tazel" --strapp 'A string appended to a large table.' --tlkout dialog.tlk
  grep -q "^String #$entries is ~A string appended to a large table.~" \
    <("$build/tazel" --string "$entries") || { echo "string $entries was not appended" >&2; exit 1; }
  cd - >/dev/null
  tazel_s=$best
  printf '%-7s %9d %9d %9s %9s %11.4f %9d\n' "${factor}x" "$entries" "$mb" "$tazel_s" "$cp_s" \
    "$(awk "BEGIN{print $tazel_s / $mb}")" $((peak / 1024))
  rm -rf "$game" "$work/original.tlk" "$work/copy.tlk"
done
