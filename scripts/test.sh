#!/usr/bin/env bash
# Sets everything up, builds and runs the whole test suite:
#   1. the release build with warnings as errors: unit, OpenGL and program tests;
#   2. the AddressSanitizer + UndefinedBehaviorSanitizer build: the same tests again;
#   3. the libFuzzer build (clang): every fuzz target for a short, bounded time, with the
#      targets' own log lines silenced (sanitizer and libFuzzer reports still reach the log).
# Starts Xvfb when no display is set. Each configuration is built once in build/<name> and
# reused by later runs. QV_FUZZ_SECONDS sets the time per fuzz target (default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

scripts/setup.sh

JOBS=$(nproc)
FUZZ_SECONDS=${QV_FUZZ_SECONDS:-15}
LARGE_INPUT_TARGETS="m2_parse"  # fuzz targets also run with inputs up to 1 MiB

. scripts/display.sh

step() { printf '\n=== %s ===\n' "$*"; }

step "release build (warnings are errors)"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON >/dev/null
cmake --build build/release -j "$JOBS"
ctest --test-dir build/release --output-on-failure -j "$JOBS"

step "sanitizer build (ASan + UBSan)"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DQV_SANITIZE=ON -DQV_WERROR=ON -DQV_BENCH=OFF >/dev/null
cmake --build build/asan -j "$JOBS"
UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build/asan --output-on-failure -j "$JOBS"

step "fuzz build (libFuzzer, ASan + UBSan), ${FUZZ_SECONDS}s per target"
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DQV_FUZZ=ON -DQV_TESTS=OFF -DQV_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$JOBS"
fuzz_failed=0
if [ -f build/fuzz/fuzz_targets.txt ]; then
  while read -r name; do
    [ -z "$name" ] && continue
    corpus="build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    if [ -x "build/fuzz/fuzz/${name}_seeds" ]; then "build/fuzz/fuzz/${name}_seeds" "$corpus" >/dev/null; fi
    printf 'fuzz: %s ... ' "$name"
    if "build/fuzz/fuzz/$name" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
         -malloc_limit_mb=1024 -print_final_stats=0 -close_fd_mask=2 "$corpus" >"build/fuzz/$name.log" 2>&1; then
      echo "ok"
    else
      echo "FAILED (build/fuzz/$name.log)"; tail -40 "build/fuzz/$name.log"; fuzz_failed=1
    fi
    # Targets whose cost grows with the data inside one input get a second, short run with
    # inputs up to 1 MiB (own corpus first, so large finds stay out of the ordinary one).
    case " $LARGE_INPUT_TARGETS " in *" $name "*)
      large="build/fuzz/corpus/${name}_large"; mkdir -p "$large"
      "build/fuzz/fuzz/${name}_seeds" "$large" large >/dev/null
      printf 'fuzz: %s, inputs up to 1 MiB ... ' "$name"
      if "build/fuzz/fuzz/$name" -max_len=1048576 -max_total_time="$(( (FUZZ_SECONDS + 2) / 3 ))" -timeout=10 \
           -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=0 -close_fd_mask=2 "$large" "$corpus" \
           >"build/fuzz/${name}_large.log" 2>&1; then
        echo "ok"
      else
        echo "FAILED (build/fuzz/${name}_large.log)"; tail -40 "build/fuzz/${name}_large.log"; fuzz_failed=1
      fi;;
    esac
  done < build/fuzz/fuzz_targets.txt
fi
[ "$fuzz_failed" -eq 0 ] || { echo "test: a fuzz target failed"; exit 1; }

echo
echo "test: all configurations passed"
