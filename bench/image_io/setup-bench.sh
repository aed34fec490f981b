#!/usr/bin/env bash
# The programs the photo-file benchmark compares against and makes its set with; they are
# not needed to build or test the application.
set -eu
apt-get install -y --no-install-recommends libvips-tools libjpeg-turbo-progs libheif-examples \
  libimage-exiftool-perl mate-backgrounds
