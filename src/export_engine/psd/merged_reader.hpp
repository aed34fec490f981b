#pragma once

// Reading the flattened picture a Photoshop file keeps after its layers (the "image data"
// section), for the cover templates labs hand out. Both the document format (version 1) and
// the large one (version 2) are read; the picture may be raw or PackBits-coded, of 8 or 16
// bits, greyscale, RGB or CMYK. RGB pictures are brought into sRGB by their embedded profile;
// CMYK needs one (it is converted through Little CMS), else it is refused. A fourth colour
// channel is the picture's transparency only when the file says so (a negative layer count).
//
// Every section length is checked against the file size and every coded row against its row
// before anything is read from it, and the pixel size is refused past the program's pixel
// limits before the picture is allocated; a coded row must also be at least as long as the
// densest coding of its row, so the picture allocated stays within a fixed multiple of the
// file's length.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "image_io/rgba_image.hpp"

namespace folio_harbor::export_engine::psd {

// Straight sRGB RGBA of the file's size, or a text that says why the file cannot be read.
[[nodiscard]] std::expected<image_io::RgbaImage, std::string> read_merged_image(std::span<const std::uint8_t> file);

}  // namespace folio_harbor::export_engine::psd
