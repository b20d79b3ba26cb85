#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this machine still lacks to build, run and test
# Quorvane. Idempotent: when everything is present it prints nothing and changes nothing.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config python3 python3-glad
  libglfw3-dev libstorm-dev libbz2-dev libimgui-dev libstb-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  # the batch tool: an OpenGL context without a display (EGL on Mesa's surfaceless platform),
  # SHA-256 of the manifest (nettle), JSON of the manifest and of the workers' messages
  libegl-dev libegl-mesa0 nettle-dev nlohmann-json3-dev
  # native file pickers; xdg-open, which opens export folders and the log in the file manager
  zenity xdg-utils
  # tests: virtual display, synthetic input, screenshots, reference DXT decoder for benchmarks
  xvfb xauth x11-utils xdotool imagemagick libsquish-dev
  # tests: exported OBJ files imported by the Open Asset Import Library's command-line tool
  assimp-utils
  libgl1-mesa-dri
  # tests: GNU parallel starts shards at once, as the README's recipe does
  parallel
  # animated exports: WebP (with its animation encoder) and GIF
  libwebp-dev libgif-dev
  # tests: Pillow reads the animated exports back (Debian's python3 at /usr/bin/python3)
  python3-pil
  # tests: Blender imports the glTF exports headless (its glTF importer needs numpy, which the
  # package does not pull in)
  blender python3-numpy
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

# npm packages the tests run, each at the version its folder's lock file pins, installed into
# tools/<folder>/node_modules (not tracked): the Khronos glTF-Validator (gltf-validator) and
# PixiJS's spritesheet reader (@pixi/spritesheet over @pixi/core).
TOOLS="$(cd "$(dirname "$0")/.." && pwd)/tools"
npm_folder() {  # folder, the package whose installed version tells whether the folder is current
  local dir="$TOOLS/$1" package="$2" want have
  want=$(sed -n "s|.*\"$package\": *\"\([^\"]*\)\".*|\1|p" "$dir/package.json")
  have=$(sed -n 's/.*"version": *"\([^"]*\)".*/\1/p' "$dir/node_modules/$package/package.json" 2>/dev/null || true)
  if [ "$have" != "$want" ]; then
    echo "setup: installing $package $want"
    (cd "$dir" && npm ci --silent --no-audit --no-fund >/dev/null)
  fi
}
npm_folder gltf-validator gltf-validator
npm_folder pixi-check @pixi/spritesheet
