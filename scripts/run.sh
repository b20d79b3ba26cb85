#!/usr/bin/env bash
# Sets everything up, builds Quorvane and launches the viewer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target quorvane
exec build/release/src/app/quorvane
