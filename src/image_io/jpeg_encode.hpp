#pragma once

// JPEG encoding with libjpeg-turbo, into memory: baseline, 4:2:0 (or 4:4:4 for print files),
// the IJG tables scaled to the quality, the standard Huffman tables, optionally the ICC
// profile of the pixels' colour space.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image_io/resample.hpp"

namespace folio_harbor::image_io {

struct JpegOptions {
    int quality = 84;  // 1..100
    std::optional<std::span<const std::uint8_t>> icc;
    bool full_chroma = false;  // every component sampled 1x1
    // A large picture is encoded in bands of rows on the data-parallel pool, joined by
    // restart markers: the same coefficients (so the same decoded pixels), a few bytes more.
    bool parallel = false;
};

// None when libjpeg refuses (a side past 65,500 pixels, no memory).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_jpeg_rgba(const RgbaView& image,
                                                                        const JpegOptions& options);

// The same from packed 8-bit RGB rows (3 bytes a pixel, no padding).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_jpeg_rgb(std::span<const std::uint8_t> rgb,
                                                                       std::uint32_t width, std::uint32_t height,
                                                                       const JpegOptions& options);

}  // namespace folio_harbor::image_io
