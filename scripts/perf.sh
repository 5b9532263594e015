#!/usr/bin/env bash
# Times whole runs of the program on generated inputs against the nearest reference command,
# in one interleaved series: each round runs every row's reference and then the program, so
# that a drift of the machine's speed touches both. Prints, per row, the fastest of the rounds
# for each side, their ratio next to the row's goal, and the program's peak memory (GNU time's
# maximum resident size) against the size of its input.
#
# The references: wc -w for the rows that read sources or write .D text; for the string-table
# rewrites the crash-safe floor (build/save_reference table: read the table, write a
# temporary, fsync it, rename it, fsync the folder), also shown against cp followed by sync;
# for the rows that write many files the per-file saves (build/save_reference files: one
# write, fsync and rename per file of the program's output).
#
# usage: scripts/perf.sh [BUILD_DIR] [ROUNDS]   (defaults: build, 7)
# The inputs are written into $TAZEL_PERF_DIR when set (and kept), else a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
rounds=${2:-7}
for program in tazel make_bench_input save_reference; do
  [ -x "$build/$program" ] || { echo "missing $build/$program: build first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed for peak memory" >&2; exit 1; }

if [ -n "${TAZEL_PERF_DIR:-}" ]; then
  work=$TAZEL_PERF_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"
tazel=$build/tazel
reference=$build/save_reference

# Inputs: two string tables of about 10 and 15 MB (100,000 entries of 40 to 110 bytes,
# 400,000 of 3 to 14), 30 .TRA files of 256 KB, a 16 MB .D file in the parser benchmark's
# form (just below the largest file the program reads), and a 12 MB one in that form that
# compiles without a game into four dialogues of 88,000 states, compiled once here so that
# they can be turned back into .D text; 320 dialogues of 25 KB (8 MB) whose texts are in
# the 100,000-entry table; a .D file of 10,000 small dialogues; a game of 50,000 items with
# a mod of 2,000 COPY_EXISTING actions, each with a WRITE_LONG and a SAY; a 10 MB generated
# .BAF script, and a 6 MB one compiled once here into a 14 MB .BCS script to decompile, with
# the sample game's IDS files in the current folder. Tables of 40 MB and more are timed by
# scripts/tlk_scaling.sh.
echo "writing the inputs into $work" >&2
[ -s t100k.tlk ] || "$build/make_bench_input" tlk t100k.tlk 100000 40 110
[ -s t400k.tlk ] || "$build/make_bench_input" tlk t400k.tlk 400000 3 14
mkdir -p tra dlg d out bcs dlg320 d320 d10k install-outputs d10k-outputs out/install-ref \
  out/d10k-ref
for i in $(seq -w 1 30); do
  [ -s "tra/part$i.tra" ] || "$build/make_bench_input" tra "tra/part$i.tra" 256
done
[ -s parse.d ] || "$build/make_bench_input" d parse.d 16000
[ -s compile.d ] || "$build/make_bench_input" d-compilable compile.d 10500
[ -s dlg320/BD0320.DLG ] || "$build/make_bench_input" dlg dlg320 320 25 100000
[ -s many.d ] || "$build/make_bench_input" d-dialogues many.d 10000
[ -s game/chitin.key ] || "$build/make_bench_input" install game 50000 2000
"$tazel" --nogame --out dlg --tlkout compiled.tlk compile.d >/dev/null
"$tazel" --nogame --tlkin compiled.tlk --out d dlg/*.DLG >/dev/null
"$tazel" --nogame --tlkin t100k.tlk --out d320 dlg320/*.DLG >/dev/null
"$tazel" --nogame --out d10k-outputs --tlkout d10k-outputs/dialog.tlk many.d >/dev/null
rm -f d10k-outputs/dialog.tlk
(cd game && "$tazel" mod/mod.tp2 --yes --tlkout dialog.tlk >/dev/null &&
  cp override/* ../install-outputs/ && "$tazel" mod/mod.tp2 --uninstall >/dev/null)
"$build/make_bench_input" ids .
[ -s script.baf ] || "$build/make_bench_input" baf script.baf 10240
[ -s decompile.baf ] || "$build/make_bench_input" baf decompile.baf 6144
"$tazel" --nogame --out bcs decompile.baf >/dev/null

# The rows: name, input counted for memory and throughput, reference command, program
# command, and the goal for their ratio. The .D parse row stops when its batch asks the
# (absent) game for the first dialogue it does not create, so it times reading and parsing.
# The install row runs in the game folder and is uninstalled after each round, untimed.
names=(tlk-100k tlk-400k tra-files d-parse d-compile dlg-to-d dlg-320 d-10k install-2k
  baf-to-bcs bcs-to-baf)
inputs=(t100k.tlk t400k.tlk "tra/*.tra" parse.d compile.d "d/*.D" "dlg320/*.DLG" many.d
  game/mod/mod.tp2 script.baf bcs/DECOMPILE.BCS)
references=(
  "$reference table t100k.tlk out/floor.tlk"
  "$reference table t400k.tlk out/floor.tlk"
  "wc -w tra/*.tra"
  "wc -w parse.d"
  "wc -w compile.d"
  "wc -w d/*.D"
  "wc -w d320/*.D"
  "$reference files d10k-outputs out/d10k-ref"
  "$reference files install-outputs out/install-ref"
  "wc -w script.baf"
  "wc -w bcs/DECOMPILE.BCS"
)
goals=(1.15 1.15 1.00 "" 5.00 2.00 2.00 0.40 0.60 5.00 "")
memory_goals=("" "" 1.50 "" 4.00 "" "" "" "" 4.00 "")
# The tables are also timed against cp followed by sync of the copy (two processes, their
# times added).
synced=(out/cp.tlk out/cp.tlk "" "" "" "" "" "" "" "" "")
copies=(t100k.tlk t400k.tlk "" "" "" "" "" "" "" "" "")
commands=(
  "$tazel --nogame --tlkin t100k.tlk --strapp x --tlkout out/t100k.tlk"
  "$tazel --nogame --tlkin t400k.tlk --strapp x --tlkout out/t400k.tlk"
  "$tazel --nogame tra/*.tra"
  "$tazel --nogame parse.d"
  "$tazel --nogame --out out --tlkout out/compiled.tlk compile.d"
  "$tazel --nogame --tlkin compiled.tlk --out out dlg/*.DLG"
  "$tazel --nogame --tlkin t100k.tlk --out out dlg320/*.DLG"
  "$tazel --nogame --out d10k --tlkout d10k/dialog.tlk many.d"
  "$tazel mod/mod.tp2 --yes --tlkout dialog.tlk"
  "$tazel --nogame --out out script.baf"
  "$tazel --nogame --out out bcs/DECOMPILE.BCS"
)
folders=(. . . . . . . . game . .)
afterwards=("" "" "" "" "" "" "" "" "$tazel mod/mod.tp2 --uninstall" "" "")

# Runs one command (word-split and globbed here) in the folder given, its output thrown
# away; sets `wall` to its wall-clock milliseconds and `peak` to its maximum resident size in
# kilobytes.
run_once() {
  local start end
  pushd "$2" >/dev/null
  start=$EPOCHREALTIME
  # shellcheck disable=SC2086
  /usr/bin/time -o "$work/time.out" -f '%M' $1 >/dev/null 2>&1 || true
  end=$EPOCHREALTIME
  popd >/dev/null
  wall=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", (e - s) * 1000 }')
  peak=$(tail -n 1 time.out)
}

# Keeps the smaller of the two in the named array slot.
keep_min() {
  local -n best=$1
  if [ -z "${best[$2]:-}" ] || awk -v a="$3" -v b="${best[$2]}" 'BEGIN { exit !(a < b) }'; then
    best[$2]=$3
  fi
}

declare -A best_ref best_sync best_cmd peak_cmd
for ((round = 1; round <= rounds; ++round)); do
  echo "round $round of $rounds" >&2
  for i in "${!names[@]}"; do
    run_once "${references[$i]}" .
    keep_min best_ref "$i" "$wall"
    if [ -n "${synced[$i]}" ]; then
      run_once "cp ${copies[$i]} ${synced[$i]}" .
      copy=$wall
      run_once "sync ${synced[$i]}" .
      keep_min best_sync "$i" "$(awk -v a="$copy" -v b="$wall" 'BEGIN { printf "%.2f", a + b }')"
    fi
    run_once "${commands[$i]}" "${folders[$i]}"
    keep_min best_cmd "$i" "$wall"
    if [ -z "${peak_cmd[$i]:-}" ] || [ "$peak" -gt "${peak_cmd[$i]}" ]; then peak_cmd[$i]=$peak; fi
    if [ -n "${afterwards[$i]}" ]; then
      # shellcheck disable=SC2086
      (cd "${folders[$i]}" && ${afterwards[$i]} >/dev/null 2>&1) || true
    fi
  done
done

printf '%-10s %8s %8s %8s %7s %6s %9s %8s %8s %7s %6s\n' row input_MB ref_ms ms ratio goal \
  MB/s cp+sync peak_MB peak/in goal
for i in "${!names[@]}"; do
  # shellcheck disable=SC2086
  bytes=$(cat ${inputs[$i]} | wc -c)
  awk -v n="${names[$i]}" -v b="$bytes" -v r="${best_ref[$i]}" -v c="${best_cmd[$i]}" \
    -v s="${best_sync[$i]:-}" -v p="${peak_cmd[$i]}" -v g="${goals[$i]}" \
    -v m="${memory_goals[$i]}" 'BEGIN {
      synced = s == "" ? "" : sprintf("%.2fx", c / s)
      goal = g == "" ? "" : sprintf("%.2fx", g)
      memory_goal = m == "" ? "" : sprintf("%.2fx", m)
      printf "%-10s %8.1f %8.1f %8.1f %6.2fx %6s %9.0f %8s %8.1f %6.2fx %6s\n", n, b / 1e6, r,
        c, c / r, goal, b / 1e6 / (c / 1000), synced, p / 1024, p * 1024 / b, memory_goal }'
done
echo "ref: the crash-safe floor for the tlk rows, the per-file saves for d-10k and install-2k,"
echo "wc -w for the others; cp+sync: the tlk rows against cp and sync"
