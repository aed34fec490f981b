#pragma once

// JPEG encoding with libjpeg-turbo, into memory: baseline, 4:2:0, the IJG tables scaled to
// the quality, optionally the ICC profile of the pixels' colour space.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image_io/resample.hpp"

namespace folio_harbor::image_io {

struct JpegOptions {
    int quality = 84;  // 1..100
    std::optional<std::span<const std::uint8_t>> icc;
};

// None when libjpeg refuses (a side past 65,500 pixels, no memory).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_jpeg_rgba(const RgbaView& image,
                                                                        const JpegOptions& options);

}  // namespace folio_harbor::image_io
