#!/bin/sh
# Renders the application icon's PNG sizes from its drawings into resources/icons/hicolor/,
# laid out as the desktop icon theme installs them. 24 px has its own drawing on whole pixels;
# every other size comes from corvane.svg. Needs rsvg-convert (Debian: librsvg2-bin).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
icons=$root/resources/icons
for size in 16 24 32 48 64 128 256 512; do
  source=$icons/corvane.svg
  [ "$size" = 24 ] && source=$icons/corvane-24.svg
  out=$icons/hicolor/${size}x${size}/apps
  mkdir -p "$out"
  rsvg-convert --width "$size" --height "$size" --output "$out/com.corvane.mac.png.tmp" "$source"
  mv "$out/com.corvane.mac.png.tmp" "$out/com.corvane.mac.png"
done
