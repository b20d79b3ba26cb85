#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this machine still lacks to build, run and test
# Quorvane. Idempotent: when everything is present it prints nothing and changes nothing.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3 python3-glad
  libglfw3-dev libstorm-dev libbz2-dev libimgui-dev libstb-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  # native file pickers
  zenity
  # tests: virtual display, synthetic input, screenshots, reference DXT decoder for benchmarks,
  # a JSON reader for the sheet descriptions
  xvfb xauth x11-utils xdotool imagemagick libsquish-dev nlohmann-json3-dev
  libgl1-mesa-dri
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
