#!/usr/bin/env bash
# Sets up, builds and starts Corvane.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup/setup.sh"
"$root/tools/build.sh"
exec "$root/build/bin/corvane" "$@"
