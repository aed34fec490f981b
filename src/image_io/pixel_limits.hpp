#pragma once

// The pixel size every decoder checks from the header before it allocates anything, so a
// small hostile file cannot ask for gigabytes: at most 65,535 pixels a side and 500
// megapixels. The libraries' own limits (libpng's user limits, libheif's and LibRaw's) are
// set to the same values as a second fence.

#include <cstdint>

namespace folio_harbor::image_io {

inline constexpr std::uint64_t kMaxSidePx = 65'535;
inline constexpr std::uint64_t kMaxPixels = 500'000'000;

[[nodiscard]] constexpr bool pixel_size_allowed(std::uint64_t width, std::uint64_t height) {
    return width >= 1 && height >= 1 && width <= kMaxSidePx && height <= kMaxSidePx && width * height <= kMaxPixels;
}

}  // namespace folio_harbor::image_io
