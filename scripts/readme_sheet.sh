#!/usr/bin/env bash
# Redraws the two pictures the README shows, made by quorvane-batch from the demo installation's
# wolf: docs/demo-wolf-sheet.png, its run in 8 directions, 8 frames of 48 pixels, supersampled
# 4x; and docs/demo-wolf-walk.webp, its walk as an animated WebP of 12 frames of 96 pixels,
# supersampled 4x. Needs no display: the batch tool renders through EGL.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target quorvane-batch make_demo_installation
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
build/release/tools/make_demo_installation "$WORK/demo" >/dev/null
{
  printf 'model Creature\\DemoWolf\\DemoWolf.m2 sheet dirs=8 frames=8 size=48 anim=Run supersample=4 no-meta\n'
  printf 'model Creature\\DemoWolf\\DemoWolf.m2 webp frames=12 size=96 anim=Walk camera=IsometricSE supersample=4\n'
} >"$WORK/sheet.jobs"
build/release/src/batch/quorvane-batch --game "$WORK/demo" --out "$WORK/out" "$WORK/sheet.jobs" 2>"$WORK/log.txt" ||
  { cat "$WORK/log.txt"; exit 1; }
cp "$WORK/out/DemoWolf_batch.png" docs/demo-wolf-sheet.png
cp "$WORK/out/DemoWolf_Walk.webp" docs/demo-wolf-walk.webp
echo "wrote docs/demo-wolf-sheet.png and docs/demo-wolf-walk.webp"
