#!/usr/bin/env bash
# Builds the interface and the native side into build/ (or $CORVANE_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${CORVANE_BUILD_DIR:-$root/build}
jobs=${CORVANE_JOBS:-$(nproc)}
# Where ccache is installed, compiles go through it, with paths taken relative to this checkout
# so that another clone of the tree finds the same entries. Nothing needs it.
if command -v ccache >/dev/null 2>&1 && [ -z "${CORVANE_NO_CCACHE:-}" ]; then
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi

(cd "$root/ui" && npm run --silent build)
cmake -S "$root" -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j "$jobs"
