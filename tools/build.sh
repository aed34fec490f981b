#!/usr/bin/env bash
# Builds the interface and the native side into build/ (or $CORVANE_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
jobs=${CORVANE_JOBS:-$(nproc)}

(cd "$root/ui" && npm run --silent build)
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$jobs"
