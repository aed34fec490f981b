#!/usr/bin/env bash
# Runs every fuzz_* binary in BIN_DIR in parallel, each for SECONDS seconds over a
# temporary copy of its seed corpus (fuzz/corpus/<name>/), and prints one summary line per
# target. Exits non-zero when any target crashed or a sanitizer reported a fault (the
# undefined-behaviour checker is made to stop at its first report, so the input is kept);
# the inputs that made it fail are kept in $FUZZ_ARTIFACT_DIR (default
# ./fuzz-artifacts/<name>/).
set -u

# A report stops the run: libFuzzer then writes the input that caused it as an artifact.
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export ASAN_OPTIONS="halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

usage() { echo "usage: $0 BIN_DIR SECONDS" >&2; exit 2; }
[ $# -eq 2 ] || usage
bin_dir=$1
seconds=$2
case $seconds in '' | *[!0-9]*) usage ;; esac
[ -d "$bin_dir" ] || { echo "$bin_dir: no such folder" >&2; exit 2; }
bin_dir=$(cd "$bin_dir" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
artifact_root=${FUZZ_ARTIFACT_DIR:-$PWD/fuzz-artifacts}

work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

names=()
for bin in "$bin_dir"/fuzz_*; do
  [ -f "$bin" ] && [ -x "$bin" ] || continue
  name=${bin##*/}
  name=${name#fuzz_}
  dir=$work/$name
  mkdir -p "$dir/corpus" "$dir/artifacts"
  if [ -d "$here/corpus/$name" ]; then
    cp -R "$here/corpus/$name/." "$dir/corpus/"
  fi
  (
    cd "$dir" || exit 1
    "$bin" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$dir/artifacts/" "$dir/corpus" >"$dir/log" 2>&1
    echo $? >"$dir/rc"
  ) &
  names+=("$name")
done

if [ ${#names[@]} -eq 0 ]; then
  echo "no fuzz_* binaries in $bin_dir" >&2
  exit 2
fi
wait

status=0
for name in "${names[@]}"; do
  dir=$work/$name
  rc=$(cat "$dir/rc" 2>/dev/null || echo 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  # A sanitizer report counts even where the target went on and ended well.
  reported=$(grep -m1 -E "runtime error:|ERROR: (Address|Leak|Memory|Thread|UndefinedBehavior)Sanitizer" "$dir/log")
  if [ "$rc" -eq 0 ] && [ -z "$reported" ] && [ -z "$(ls -A "$dir/artifacts")" ]; then
    echo "fuzz_$name: ok, ${runs:-?} runs, corpus $corpus inputs"
  else
    status=1
    echo "fuzz_$name: FAILED (exit $rc), ${runs:-?} runs"
    if [ -n "$(ls -A "$dir/artifacts")" ]; then
      mkdir -p "$artifact_root/$name"
      cp "$dir/artifacts/"* "$artifact_root/$name/"
      echo "  failing inputs kept in $artifact_root/$name"
    fi
    if [ -n "$reported" ] && [ -z "$(ls -A "$dir/artifacts")" ]; then
      # The report came without an artifact: keep the log, which names the input.
      mkdir -p "$artifact_root/$name"
      cp "$dir/log" "$artifact_root/$name/report.log"
      echo "  the report is kept in $artifact_root/$name/report.log"
    fi
    grep -m1 -E "ERROR: |SUMMARY: |runtime error" "$dir/log" | sed 's/^/  /'
    tail -n 30 "$dir/log" | sed 's/^/  | /'
  fi
done
exit $status
