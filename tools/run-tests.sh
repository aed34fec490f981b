#!/usr/bin/env bash
# Sets up, builds and runs every test: the interface's (Vitest), the native suites (CTest), the
# application's scenarios under Xvfb, the native suites again under AddressSanitizer +
# UndefinedBehaviorSanitizer, and the fuzz targets for a bounded time. The sanitizer suites and
# the fuzz targets come from one clang build. Exits non-zero on the first failing stage, and
# prints each stage's seconds at the end either way.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${CORVANE_JOBS:-$(nproc)}
# The scenarios each run an application, its web process and an X server: a third of the
# processors, at least two and at most six at once.
gui_jobs=${CORVANE_GUI_JOBS:-$(( jobs / 3 < 2 ? 2 : (jobs / 3 > 6 ? 6 : jobs / 3) ))}
fuzz_seconds=${CORVANE_FUZZ_SECONDS:-60}
start=$(date +%s)

stage_names=()
stage_seconds=()
stage_began=
stage_close() {
  if [ -n "$stage_began" ]; then
    stage_seconds+=($(( $(date +%s) - stage_began )))
    stage_began=
  fi
}
stage() {
  stage_close
  stage_names+=("$*")
  stage_began=$(date +%s)
  echo
  echo "=== $* (+$(( stage_began - start ))s)"
}
summary() {
  local status=$?
  stage_close
  local i mark
  echo
  echo "=== stage times"
  for i in "${!stage_names[@]}"; do
    mark=
    if [ "$status" -ne 0 ] && [ "$i" -eq $(( ${#stage_names[@]} - 1 )) ]; then mark=" (failed)"; fi
    printf '%7d s  %s%s\n' "${stage_seconds[$i]:-0}" "${stage_names[$i]}" "$mark"
  done
  printf '%7d s  total\n' $(( $(date +%s) - start ))
}
trap summary EXIT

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
# After the rest, each scenario under an X server of its own, $gui_jobs at once; those that
# time frames or sample the screen against the clock run alone (RUN_SERIAL, see
# tests/e2e/CMakeLists.txt). A run that fails is run once more.
ctest --test-dir "$root/build" -j "$gui_jobs" --output-on-failure --timeout 600 -L gui --repeat until-pass:2

stage "native: build with sanitizers and the fuzz targets (clang)"
# One build: every object with AddressSanitizer, UndefinedBehaviorSanitizer and the fuzzers'
# coverage; the suites link the sanitizer runtime, the fuzz targets libFuzzer besides. Asserts
# stay on (Debug), at -O1 so that the fuzz targets run at a useful speed.
fuzz=OFF
if [ -d "$root/fuzz" ]; then fuzz=ON; fi
CORVANE_BUILD_DIR="$root/build-asan" "$root/tools/build.sh" -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 "-DCMAKE_C_FLAGS_DEBUG=-g -O1" "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1" \
  -DCORVANE_SANITIZE=ON -DCORVANE_FUZZ=$fuzz -DCORVANE_BENCH=OFF
stage "native: tests with sanitizers"
# The kill-point crash tests are slow under the sanitizers; fewer points still check both outcomes.
CORVANE_CRASH_POINTS=60 ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure --timeout 900 -LE gui

if [ "$fuzz" = ON ]; then
  stage "fuzz: run each target for ${fuzz_seconds}s"
  "$root/fuzz/run-all.sh" "$root/build-asan/bin" "$fuzz_seconds"
fi

stage_close
echo
echo "=== all tests passed"
