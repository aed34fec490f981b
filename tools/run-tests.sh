#!/usr/bin/env bash
# Sets up, builds and runs every test: the interface's (Vitest), the native suites (CTest),
# the native suites again under AddressSanitizer + UndefinedBehaviorSanitizer, and the fuzz targets
# for a bounded time. Exits non-zero on the first failing stage.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${CORVANE_JOBS:-$(nproc)}
fuzz_seconds=${CORVANE_FUZZ_SECONDS:-60}
start=$(date +%s)
stage() { echo; echo "=== $* (+$(( $(date +%s) - start ))s)"; }

stage "set-up"
"$root/tools/setup/setup.sh"

stage "house format"
"$root/tools/check-format.sh"

stage "interface: lint, type check, build and tests"
(cd "$root/ui" && npm run --silent lint && npm run --silent build && npx vitest run)

stage "native: build"
"$root/tools/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo
stage "native: tests"
ctest --test-dir "$root/build" -j "$jobs" --output-on-failure --timeout 600 -LE gui
stage "native: the application under Xvfb"
# Alone, after the rest: the start-up checks sample the screen against the clock, which a
# machine busy with the other suites would distort. A run that fails is run once more.
ctest --test-dir "$root/build" -j 2 --output-on-failure --timeout 600 -L gui --repeat until-pass:2

stage "native: build with sanitizers"
CORVANE_BUILD_DIR="$root/build-asan" "$root/tools/build.sh" -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCORVANE_BENCH=OFF
stage "native: tests with sanitizers"
# The kill-point crash tests are slow under the sanitizers; fewer points still check both outcomes.
CORVANE_CRASH_POINTS=60 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure --timeout 900 -LE gui

if [ -d "$root/fuzz" ]; then
  stage "fuzz: build"
  cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 -DCORVANE_FUZZ=ON -DCORVANE_WITH_GUI=OFF >/dev/null
  cmake --build "$root/build-fuzz" -j "$jobs" --target corvane_fuzzers
  stage "fuzz: run each target for ${fuzz_seconds}s"
  "$root/fuzz/run-all.sh" "$root/build-fuzz/bin" "$fuzz_seconds"
fi

stage "all tests passed"
