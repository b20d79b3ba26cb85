#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this machine still lacks to build, run and test
# Quorvane. Idempotent: when everything is present it prints nothing and changes nothing.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3 python3-glad
  libglfw3-dev libstorm-dev libbz2-dev libimgui-dev libstb-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  # native file pickers
  zenity
  # tests: virtual display, synthetic input, screenshots, reference DXT decoder for benchmarks
  xvfb xauth x11-utils xdotool imagemagick libsquish-dev
  # tests: exported OBJ files imported by the Open Asset Import Library's command-line tool
  assimp-utils
  libgl1-mesa-dri
  # tests: JSON reader for the glTF exports
  nlohmann-json3-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Node.js and npm run the glTF validator of the tests. Checked as commands: a Node.js package
# that carries its own npm satisfies both, and Debian's npm would conflict with it.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=()
  [ "$(id -u)" -ne 0 ] && SUDO=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Khronos glTF-Validator (npm package gltf-validator) at the version the lock file pins,
# installed into tools/gltf-validator/node_modules (not tracked).
VALIDATOR="$(cd "$(dirname "$0")/.." && pwd)/tools/gltf-validator"
want=$(sed -n 's/.*"gltf-validator": *"\([^"]*\)".*/\1/p' "$VALIDATOR/package.json")
have=$(sed -n 's/.*"version": *"\([^"]*\)".*/\1/p' "$VALIDATOR/node_modules/gltf-validator/package.json" 2>/dev/null || true)
if [ "$have" != "$want" ]; then
  echo "setup: installing gltf-validator $want"
  (cd "$VALIDATOR" && npm ci --silent --no-audit --no-fund >/dev/null)
fi
