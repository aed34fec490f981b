#pragma once

// Camera RAW files through LibRaw: the stored size, the preview the camera embedded, and
// development to upright sRGB (camera white balance, the sRGB curve, half size when the
// target allows). The pixel limits are checked on the sizes LibRaw reads from the header,
// before unpacking, with LibRaw's own memory cap as the second fence.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image_io/rgba_image.hpp"

namespace folio_harbor::image_io::raw {

struct RawSize {
    std::uint32_t width = 0;  // as stored, before the orientation
    std::uint32_t height = 0;
    std::uint16_t orientation = 1;  // EXIF orientation of the camera's flip
};

// None when LibRaw does not read the bytes as a RAW file.
[[nodiscard]] std::optional<RawSize> read_size(std::span<const std::uint8_t> file);

struct Preview {
    RgbaImage image;  // as stored in the file (not turned)
    std::uint16_t orientation = 1;
};

// The largest preview the camera stored (JPEG or bitmap), or none.
[[nodiscard]] std::optional<Preview> embedded_preview(std::span<const std::uint8_t> file);

// The developed picture, upright, sRGB, opaque. With min_long_edge > 0 and at most half the
// long edge, it is developed at half size (four times faster).
[[nodiscard]] std::optional<RgbaImage> develop(std::span<const std::uint8_t> file, std::uint32_t min_long_edge = 0);

}  // namespace folio_harbor::image_io::raw
