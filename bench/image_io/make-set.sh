#!/usr/bin/env bash
# Makes the photo-file benchmark's set once, into SET_DIR (default build/bench-image-set;
# never committed): 40 camera-like JPEGs of 6000 x 4000 at quality 92 (4 of them 4:4:4)
# from the mate-backgrounds photos with added grain and camera Exif, 5 HEIC made from
# them, and 4 16-bit Adobe RGB TIFFs. Needs the programs of setup-bench.sh and the bench
# binary (for the Adobe RGB profile bytes).
set -eu
set_dir=${1:-build/bench-image-set}
bench_bin=${BENCH_BIN:-build/bin/bench_image_io}
[ -f "$set_dir/done" ] && { echo "$set_dir: already made"; exit 0; }
mkdir -p "$set_dir"
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane-bench-set.XXXXXX")
trap 'rm -rf "$work"' EXIT

mapfile -t sources < <(find /usr/share/backgrounds/mate -name '*.jpg' | sort)
[ ${#sources[@]} -gt 0 ] || { echo "no mate-backgrounds photos" >&2; exit 1; }
"$bench_bin" --write-adobe-icc "$work/adobe.icc"

vips gaussnoise "$work/noise.v" 6000 4000 --sigma 7 --mean 0
for i in $(seq 0 39); do
  src=${sources[$((i % ${#sources[@]}))]}
  out=$(printf '%s/photo_%02d.jpg' "$set_dir" "$i")
  vips thumbnail "$src" "$work/big.v" 6000 --height 4000 --size both --crop centre
  vips add "$work/big.v" "$work/noise.v" "$work/grain.v"
  vips cast "$work/grain.v" "$work/photo.v" uchar
  if [ $((i % 10)) -eq 0 ]; then
    vips jpegsave "$work/photo.v" "$out" --Q 92 --subsample-mode off
  else
    vips jpegsave "$work/photo.v" "$out" --Q 92
  fi
  exiftool -q -overwrite_original -Make=Corvane -Model="Bench Body $((i % 3))" -SerialNumber=0000$i \
    -DateTimeOriginal="2024:06:$(printf %02d $((i % 28 + 1))) 10:20:30" -SubSecTimeOriginal=$((i * 7 % 100)) \
    -ISO=$((100 << (i % 5))) -FNumber=5.6 -ExposureTime=1/250 -FocalLength=50 -FocalLengthIn35mmFormat=50 \
    -Orientation#=$([ $((i % 8)) -eq 3 ] && echo 6 || echo 1) "$out"
  if [ "$i" -lt 5 ]; then
    heif-enc -q 80 -o "$(printf '%s/photo_%02d.heic' "$set_dir" "$i")" "$out" >/dev/null
  fi
  if [ "$i" -lt 4 ]; then
    vips linear "$work/photo.v" "$work/wide.v" 257 0
    vips cast "$work/wide.v" "$work/wide16.v" ushort
    vips tiffsave "$work/wide16.v" "$(printf '%s/adobe16_%02d.tif' "$set_dir" "$i")" --profile "$work/adobe.icc"
  fi
  echo "made $out"
done
touch "$set_dir/done"
