#!/bin/sh
# The measuring run of a culling session on generated shoots, beside its anchor in the same
# run. For each size (default 200 and 2000 frames):
#   - a shoot from corvane-shoot-frames at 6000 x 4000 pixels: half the frames RAW+JPEG
#     pairs (the RAW with a 160 px thumbnail, a 1616 px and a full-size preview), half JPEGs
#     alone, bursts of five, blurred frames, a face in every third moment. DISTINCT pictures
#     (default 40) are rendered and reused with each frame's own capture data, and the
#     generated pictures compress better than camera photos, so the files are smaller on
#     disk than a camera's (about 1 MB) while the pixels are camera-size;
#   - ours: corvane-invoke --script with cull_open_folder and cull_analyze, the command's own
#     entry point and engine, no studio open, so the run first waits its 2 s for the
#     studio's first pictures: that wait is printed apart and left out of the ratios;
#   - the anchor: bench_culling_session_anchor, every frame's JPEG decoded at a quarter of
#     its size with libjpeg's DCT scaling straight to grey and OpenCV's frontal cascade (the
#     backend's model file) run once over it, on THREADS workers of one thread each.
#   - the studio's first pictures: a shoot opened (cull_open_folder) and the shown frame's
#     view and 24 thumbnails asked for (the picture scheme's router), nothing measured yet,
#     timed as whole processes beside one that does nothing (target <= 2 s).
# Prints per size: frames/s, CPU a frame, peak RSS, average busy cores, the ratio to the
# anchor (target <= 1.0x), the first pictures' time; then the time of the largest size over the smallest (target
# <= 10.5x for 2000 vs 200) and the machine's load before and after.
# Run: bench/culling_session/analyze_bench.sh [SIZES [THREADS [BUILD_DIR]]], e.g.
#   bench/culling_session/analyze_bench.sh "200 2000" 4 build
# Needs corvane-invoke, corvane-shoot-frames and bench_culling_session_anchor built.
set -eu
sizes=${1:-200 2000}
threads=${2:-4}
build=${3:-build}
distinct=${DISTINCT:-40}
invoke=$build/bin/corvane-invoke
shoot_frames=$build/bin/corvane-shoot-frames
anchor=$build/bin/bench_culling_session_anchor
work=$(mktemp -d /tmp/culling-analyze-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
wait_ms=2000

# The milliseconds the script $work/$1.txt takes in a process of its own, in a fresh home
# under $2.
timed() {
  begin=$(date +%s%3N)
  HOME=$2/$1 XDG_DATA_HOME=$2/$1/data XDG_CACHE_HOME=$2/$1/cache XDG_CONFIG_HOME=$2/$1/config \
    "$invoke" --script "$work/$1.txt" > "$work/first-$1.txt"
  echo $(( $(date +%s%3N) - begin ))
}

echo "load before: $(uptime)"
first=""
for n in $sizes; do
  shoot=$work/shoot-$n
  home=$work/home-$n
  mkdir -p "$shoot" "$home"
  "$shoot_frames" "$shoot" "$n" 6000 4000 "$distinct" > /dev/null

  # The anchor on the frames' JPEGs.
  # shellcheck disable=SC2046
  set -- $("$anchor" "$threads" "$shoot"/*.JPG)
  anchor_ms=$4
  anchor_cpu=$6

  # The studio's first pictures, before anything is measured: the open, then the shown
  # frame's view and a screenful of thumbnails, each script beside the process alone.
  first_home=$work/first-$n
  mkdir -p "$first_home"
  echo "sleep 0" > "$work/empty.txt"
  echo "cull_open_folder {\"folder\":\"$shoot\"}" > "$work/open-$n.txt"
  {
    cat "$work/open-$n.txt"
    echo "asset /cull/1-view-0"
    i=0
    while [ $i -lt 24 ]; do echo "asset /cull/1-thumb-$i"; i=$((i + 1)); done
  } > "$work/pictures-$n.txt"
  ms_empty=$(timed empty "$first_home")
  ms_open=$(timed "open-$n" "$first_home")
  ms_pictures=$(timed "pictures-$n" "$first_home")
  grep -q '"status":200' "$work/first-pictures-$n.txt" || { echo "no first pictures:"; head -3 "$work/first-pictures-$n.txt"; exit 1; }
  rm -rf "$first_home"

  {
    echo "cull_open_folder {\"folder\":\"$shoot\"}"
    echo "--background cull_analyze {\"settings\":{\"strictness\":\"balanced\",\"seriesDist\":0.2},\"onProgress\":\"__CHANNEL__:1\"}"
    echo "wait"
  } > "$work/script-$n.txt"
  start=$(date +%s%3N)
  HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
    /usr/bin/time -f '%U %S %M' -o "$work/time-$n" "$invoke" --script "$work/script-$n.txt" > "$work/out-$n.txt"
  run_ms=$(( $(date +%s%3N) - start ))
  measured=$(grep -o '"done":[0-9]*' "$work/out-$n.txt" | tail -1 | cut -d: -f2)
  grep -q '^{"ok":\[' "$work/out-$n.txt" || { echo "cull_analyze did not answer with results:"; tail -2 "$work/out-$n.txt"; exit 1; }

  read -r user sys rss < "$work/time-$n"
  awk -v n="$n" -v a="$anchor_ms" -v ac="$anchor_cpu" -v r="$run_ms" -v w="$wait_ms" -v u="$user" -v s="$sys" \
      -v rss="$rss" -v m="$measured" -v t="$threads" -v fe="$ms_empty" -v fo="$ms_open" -v fp="$ms_pictures" 'BEGIN {
    ours = r - w
    cpu = (u + s) * 1000
    printf "%d frames (%s measured), %d threads:\n", n, m, t
    printf "  ours:   %7.2f frames/s  %6.0f ms CPU a frame  peak %4d MiB  %.1f busy cores  (%.1f s, plus the %.1f s wait for the studio)\n", n / (ours / 1000), cpu / n, rss / 1024, cpu / ours, ours / 1000, w / 1000
    printf "  anchor: %7.2f frames/s  %6.0f ms CPU a frame  (%.1f s)\n", n / (a / 1000), ac / n, a / 1000
    printf "  ratio:  %.2fx the anchor time (target <= 1.0x), %.2fx its CPU\n", ours / a, cpu / ac
    printf "  first pictures: %d ms after opening (target <= 2000 ms): the open %d ms, the view and 24 thumbnails %d ms\n", fp - fe, fo - fe, fp - fo
  }'
  ours_ms=$((run_ms - wait_ms))
  if [ -z "$first" ]; then first="$n $ours_ms"; fi
  last="$n $ours_ms"
  rm -rf "$shoot"
done
# shellcheck disable=SC2086  # two words each, split on purpose
set -- $first $last
if [ "$1" != "$3" ]; then
  awk -v n1="$1" -v t1="$2" -v n2="$3" -v t2="$4" 'BEGIN {
    printf "%d frames take %.2fx the time of %d (%.1fx the frames; target <= %.1fx)\n", n2, t2 / t1, n1, n2 / n1, 10.5 * n2 / n1 / 10
  }'
fi
echo "load after: $(uptime)"
