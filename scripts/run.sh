#!/usr/bin/env bash
# Sets everything up, builds Quorvane and launches the viewer. On first use it also writes the
# demo installation (a small synthetic game folder, demo/QuorvaneDemo) and starts the viewer
# inside it, so that the folder screen offers it as "Current directory: QuorvaneDemo".
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release --target quorvane make_demo_installation
DEMO="$ROOT/demo/QuorvaneDemo"
# Written again whenever the demo writer is newer than the folder, so that a checkout that
# gained demo content (characters, items) shows it without a manual rebuild.
if [ ! -f "$DEMO/Data/patch.MPQ" ] || [ build/release/tools/make_demo_installation -nt "$DEMO/Data/patch.MPQ" ]; then
  build/release/tools/make_demo_installation "$DEMO"
fi
cd "$DEMO"
exec "$ROOT/build/release/src/app/quorvane"
