#!/usr/bin/env bash
# Scaling of quorvane-batch over worker processes: the same 64 direction spritesheets (the demo
# wolf, 8 directions x 16 frames of CELL-pixel cells, without descriptions) with --workers 1, 2
# and 4 on four cores, each worker rendering with one llvmpipe thread (LP_NUM_THREADS=1) and
# working with --threads 1 (its rendering thread also compresses and writes), so that the
# figures measure the workers and not the threads inside one process. Prints the best wall time of each over REPEATS runs, the speed-up over
# one worker, and the start-up of a worker (GL context made, game folder opened, tables
# loaded) as a share of each run, with the game folder's part of it.
#   CORES   the four cores to run on, as taskset takes them (default 0-3: pick idle ones)
#   REPEATS runs of each (default 3)
#   CELL    the cell size in pixels (default 128, the sheets of bench_batch; 64 gives a run so
#           short that a worker's start-up weighs more)
#   RASTER_THREADS  LP_NUM_THREADS of the workers (default 1; 0 is how quorvane-batch draws on
#           its own: on the calling thread, faster, with less left to share out)
set -euo pipefail
cd "$(dirname "$0")/.."
CORES=${CORES:-0-3}
REPEATS=${REPEATS:-3}
CELL=${CELL:-128}
BATCH=build/release/src/batch/quorvane-batch
DEMO_TOOL=build/release/tools/make_demo_installation
[ -x "$BATCH" ] && [ -x "$DEMO_TOOL" ] || cmake --build build/release --target quorvane-batch make_demo_installation

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$DEMO_TOOL" "$work/demo" >/dev/null
for i in $(seq 1 64); do
  echo "model Creature\\DemoWolf\\DemoWolf.m2 sheet dirs=8 frames=16 size=$CELL no-meta"
done >"$work/jobs.txt"

declare -A best startup game
for workers in 1 2 4; do
  best[$workers]=999999
  for r in $(seq 1 "$REPEATS"); do
    rm -rf "$work/out"
    start=$(date +%s.%N)
    LP_NUM_THREADS=${RASTER_THREADS:-1} taskset -c "$CORES" "$BATCH" --game "$work/demo" --out "$work/out" --workers "$workers" \
      --threads 1 --gl egl "$work/jobs.txt" >"$work/stdout.txt" 2>"$work/stderr.txt"
    end=$(date +%s.%N)
    seconds=$(awk "BEGIN { print $end - $start }")
    if awk "BEGIN { exit !($seconds < ${best[$workers]}) }"; then
      best[$workers]=$seconds
      startup[$workers]=$(sed -n 's/.*worker process[es]*, ready after \([0-9.]*\) s on average.*/\1/p' "$work/stderr.txt")
      game[$workers]=$(sed -n 's/.*s on average (\([0-9.]*\) s of it opening the game folder).*/\1/p' "$work/stderr.txt")
    fi
  done
  [ "$(ls "$work/out" | wc -l)" -eq 64 ] || { echo "scale_workers: $workers workers wrote $(ls "$work/out" | wc -l) sheets, not 64"; exit 1; }
done

printf 'cores %s, load before: %s\n' "$CORES" "$(cut -d' ' -f1-3 /proc/loadavg)"
for workers in 1 2 4; do
  awk -v n="$workers" -v t="${best[$workers]}" -v one="${best[1]}" -v s="${startup[$workers]}" \
      -v g="${game[$workers]}" 'BEGIN {
    printf "%d worker%s: %6.2f s  speed-up %.2fx  start-up %.3f s (%.1f %% of the run), of it the game folder %.3f s (%.1f %%)\n",
           n, n == 1 ? " " : "s", t, one / t, s, 100 * s / t, g, 100 * g / t }'
done
