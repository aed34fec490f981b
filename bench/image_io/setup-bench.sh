#!/usr/bin/env bash
# The programs the photo-file and PDF benchmarks compare against and make their set with; they are
# not needed to build or test the application.
set -eu
apt-get install -y --no-install-recommends libvips-tools libjpeg-turbo-progs libheif-examples \
  libimage-exiftool-perl mate-backgrounds img2pdf
