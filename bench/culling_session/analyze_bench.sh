#!/bin/sh
# The measuring run of a culling session over generated 24 MP JPEGs, through corvane-invoke
# --script (open, cull_analyze, and during the run the shown frame's view requested again and
# again), beside, in the same run:
#   - the anchor: djpeg -scale 1/4 of every file with xargs -P THREADS,
#   - corvane-cull measure of the same files on the run's own thread count,
#   - one djpeg -scale 1/2 of the shown file (the view request's anchor).
# Prints frames/s and peak RSS of each, and how many of the views asked during the run were
# answered 200 (corvane-invoke prints no per-request time, so no latency quantiles yet).
# Run: bench/culling_session/analyze_bench.sh [FRAMES [THREADS [BUILD_DIR]]]
# The set lies under /tmp and is removed at the end.
set -eu
frames=${1:-2000}
threads=${2:-4}
build=${3:-build}
invoke=$build/bin/corvane-invoke
cull=$build/bin/corvane-cull
work=$(mktemp -d /tmp/culling-analyze-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
shoot=$work/shoot
mkdir -p "$shoot" "$work/home"

# One 6000 x 4000 picture with detail everywhere, copied under every frame's name.
convert -size 6000x4000 plasma:fractal -blur 0x1 -quality 90 "$work/one.jpg"
exiftool -q -overwrite_original -DateTimeOriginal="2024:06:01 12:00:00" -Model="Bench" "$work/one.jpg"
i=0
while [ "$i" -lt "$frames" ]; do
  cp "$work/one.jpg" "$shoot/$(printf 'IMG_%04d.JPG' $((i + 1)))"
  i=$((i + 1))
done

now_ms() { date +%s%3N; }

# The anchor: every file decoded at 1/4 on THREADS processes.
start=$(now_ms)
ls "$shoot"/*.JPG | xargs -P "$threads" -n 8 sh -c 'for f; do djpeg -scale 1/4 "$f" > /dev/null; done' sh
anchor_ms=$(( $(now_ms) - start ))

# corvane-cull measure on the same files and threads.
args=$(ls "$shoot"/*.JPG | while read -r f; do n=$(basename "$f"); printf '{"name":"%s","raw":null,"jpeg":"%s"} ' "${n%.*}" "$f"; done)
start=$(now_ms)
# shellcheck disable=SC2086
/usr/bin/time -f '%M' -o "$work/cull.rss" "$cull" measure --threads "$threads" $args > /dev/null
cull_ms=$(( $(now_ms) - start ))

# The session: open, then measure while the shown frame's view is asked for.
mid=$((frames / 2))
{
  echo "cull_open_folder {\"folder\":\"$shoot\"}"
  echo "cull_focus {\"generation\":1,\"active\":$mid,\"wanted\":[]}"
  echo "--background cull_analyze {\"settings\":{\"strictness\":\"balanced\",\"seriesDist\":0.2},\"onProgress\":\"__CHANNEL__:1\"}"
  echo "await-message"
  v=0
  while [ "$v" -lt 20 ]; do echo "asset /cull/1-view-$(( (mid + v) % frames ))"; v=$((v + 1)); done
  echo "wait"
} > "$work/script.txt"
start=$(now_ms)
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache XDG_CONFIG_HOME=$work/home/config \
  /usr/bin/time -f '%M' -o "$work/run.rss" "$invoke" --script "$work/script.txt" > "$work/out.txt"
run_ms=$(( $(now_ms) - start ))
results=$(grep -c '"index"' "$work/out.txt" || true)

# One view's anchor.
start=$(now_ms)
djpeg -scale 1/2 "$shoot/IMG_0001.JPG" > /dev/null
view_anchor_ms=$(( $(now_ms) - start ))

echo "frames: $frames of 6000 x 4000, threads: $threads"
awk -v n="$frames" -v a="$anchor_ms" -v c="$cull_ms" -v r="$run_ms" -v cr="$(cat "$work/cull.rss")" -v rr="$(cat "$work/run.rss")" 'BEGIN {
  printf "anchor djpeg -scale 1/4, xargs -P: %8.1f frames/s\n", n / (a / 1000)
  printf "corvane-cull measure:             %8.1f frames/s  peak %d MiB\n", n / (c / 1000), cr / 1024
  printf "cull_analyze (open + run):        %8.1f frames/s  peak %d MiB  (%.2fx corvane-cull, %.2fx the anchor time)\n", n / (r / 1000), rr / 1024, c / r, r / a
}'
echo "results in the reply line: $([ "$results" -gt 0 ] && echo yes || echo no)"
echo "views answered 200 during the run: $(grep -c '"status":200' "$work/out.txt" || true) of 20; one djpeg -scale 1/2: $view_anchor_ms ms"
