#!/bin/sh
# A cull output over generated 24 MP JPEGs (carrying a location), through corvane-invoke
# --script, one step per run so each gets its own figure, beside anchors timed in the same run:
#   - colour tags of every frame (the "finder" step) beside setfattr of the same files,
#   - full-size delivery copies kept byte for byte, beside cp of the same files,
#   - full-size delivery copies without the location (metadata rewritten, pixels untouched),
#   - selection JPEGs at 2048 px, beside vipsthumbnail --size 2048 on as many processes as
#     the output's copy threads.
# Each run's time has the session opening (timed alone first) taken off. Prints frames/s
# and the ratio to its anchor.
# Run: bench/cull_output/output_bench.sh [FRAMES [BUILD_DIR]]
# The set lies under /tmp and is removed at the end.
set -eu
frames=${1:-200}
build=${2:-build}
invoke=$build/bin/corvane-invoke
work=$(mktemp -d /tmp/cull-output-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
shoot=$work/shoot
mkdir -p "$shoot" "$work/home"
# The copy threads of the output: 2 above 8 GiB of memory, else 1.
mem_kb=$(awk '/MemTotal/ {print $2}' /proc/meminfo)
threads=1
[ "$mem_kb" -gt 8388608 ] && threads=2

convert -size 6000x4000 plasma:fractal -blur 0x1 -quality 90 "$work/one.jpg"
exiftool -q -overwrite_original -DateTimeOriginal="2024:06:01 12:00:00" -Model="Bench" \
  -GPSLatitude=48.85 -GPSLatitudeRef=N -GPSLongitude=2.35 -GPSLongitudeRef=E "$work/one.jpg"
i=0
while [ "$i" -lt "$frames" ]; do
  cp "$work/one.jpg" "$shoot/$(printf 'IMG_%04d.JPG' $((i + 1)))"
  i=$((i + 1))
done

now_ms() { date +%s%3N; }
run_invoke() {
  HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache XDG_CONFIG_HOME=$work/home/config \
    "$invoke" --script "$1" > "$work/out.txt"
}
open_line="cull_open_folder {\"folder\":\"$shoot\"}"
echo "$open_line" > "$work/open.txt"
run_invoke "$work/open.txt"
start=$(now_ms); run_invoke "$work/open.txt"; open_ms=$(( $(now_ms) - start ))

frame_list=$(i=0; while [ "$i" -lt "$frames" ]; do
  [ "$i" -gt 0 ] && printf ','
  printf '{"index":%d,"metadata":true,"label":"green","deliver":true}' "$i"; i=$((i + 1)); done)

# One output run of the request's other keys; prints its milliseconds less the opening.
output_ms() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  { echo "$open_line"
    echo "cull_write_output {\"request\":{\"frames\":[$frame_list],$1},\"onProgress\":\"__CHANNEL__:1\"}"
  } > "$work/script.txt"
  start=$(now_ms); run_invoke "$work/script.txt"; ms=$(( $(now_ms) - start - open_ms ))
  tail -n 1 "$work/out.txt" | grep -q '"failed":\[\]' || { echo "output failed: $(tail -n 1 "$work/out.txt")" >&2; exit 1; }
  # A step quicker than the opening's own jitter counts as 1 ms.
  [ "$ms" -lt 1 ] && ms=1
  echo "$ms"
}
rate() { awk -v n="$frames" -v ms="$1" 'BEGIN { printf "%.1f", (ms > 0 ? n * 1000 / ms : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }'; }

tags_ms=$(output_ms '"xmp":false,"finderTags":true')
start=$(now_ms); for f in "$shoot"/*.JPG; do setfattr -n user.bench -v x "$f"; done; setfattr_ms=$(( $(now_ms) - start ))

copy_ms=$(output_ms "\"xmp\":false,\"finderTags\":false,\"deliveryFolder\":\"$work/out\",\"removeGps\":false")
mkdir -p "$work/cp"
start=$(now_ms); cp "$shoot"/*.JPG "$work/cp/"; cp_ms=$(( $(now_ms) - start ))
strip_ms=$(output_ms "\"xmp\":false,\"finderTags\":false,\"deliveryFolder\":\"$work/out\",\"removeGps\":true")

selection_ms=$(output_ms "\"xmp\":false,\"finderTags\":false,\"selectionFolder\":\"$work/out\"")
mkdir -p "$work/vips"
start=$(now_ms)
ls "$shoot"/*.JPG | xargs -P "$threads" -n 8 sh -c 'for f; do vipsthumbnail "$f" --size 2048 -o "'"$work"'/vips/%s.jpg[Q=85]"; done' sh
vips_ms=$(( $(now_ms) - start ))

echo "frames: $frames of 6000x4000, copy threads: $threads, opening: ${open_ms} ms"
echo "colour tags:        $(rate "$tags_ms") frames/s   setfattr: $(rate "$setfattr_ms") frames/s"
echo "delivery, bytes:    $(rate "$copy_ms") frames/s   cp: $(rate "$cp_ms") frames/s   ratio to cp: $(ratio "$copy_ms" "$cp_ms")"
echo "delivery, no GPS:   $(rate "$strip_ms") frames/s   ratio to cp: $(ratio "$strip_ms" "$cp_ms")"
echo "selection 2048 px:  $(rate "$selection_ms") frames/s   vipsthumbnail: $(rate "$vips_ms") frames/s   ratio to vips: $(ratio "$selection_ms" "$vips_ms")"
