#pragma once

// Any readable photo (JPEG, PNG, TIFF, HEIF or camera RAW) as sRGB RGBA, for the callers
// that show or re-encode pictures rather than keep their colours: culling, delivery
// copies and web copies.

#include <cstdint>
#include <optional>
#include <span>

#include "image_io/image_format.hpp"
#include "image_io/rgba_image.hpp"

namespace folio_harbor::image_io {

struct SrgbPicture {
    RgbaImage image;
    std::uint16_t orientation = 1;  // still to be applied to `image`
    bool is_raw = false;
};

enum class RawPath { Develop, PreferPreview };

struct PictureSize {
    std::uint32_t width = 0;  // as stored
    std::uint32_t height = 0;
    std::uint16_t orientation = 1;
    bool is_raw = false;
};

// The stored size from the header (or LibRaw's), none for a file neither reads.
[[nodiscard]] std::optional<PictureSize> picture_size(std::span<const std::uint8_t> file);

// Decoded at the smallest scale whose long edge still reaches min_long_edge (0: full size),
// converted to sRGB by its profile (or as Adobe RGB when untagged Adobe RGB). RAW files are
// developed upright (orientation 1), or with PreferPreview give their embedded preview with
// the camera's orientation when it is large enough, developing only when it is not.
[[nodiscard]] std::optional<SrgbPicture> load_srgb_picture(std::span<const std::uint8_t> file,
                                                           std::uint32_t min_long_edge,
                                                           RawPath raw_path = RawPath::Develop);

}  // namespace folio_harbor::image_io
