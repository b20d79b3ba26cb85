#!/usr/bin/env bash
# Builds the release configuration and runs every benchmark (Google Benchmark).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release
. scripts/display.sh  # the renderer benchmark draws through OpenGL
for b in build/release/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b") ==="
  "$b" "$@"
done
