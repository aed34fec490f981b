#include "image_io/rgba_image.hpp"

#include <cstring>

namespace folio_harbor::image_io {

RgbaImage apply_orientation(RgbaImage image, std::uint16_t orientation) {
    if (orientation < 2 || orientation > 8) return image;
    const std::uint32_t w = image.width, h = image.height;
    RgbaImage out;
    out.width = swaps_sides(orientation) ? h : w;
    out.height = swaps_sides(orientation) ? w : h;
    out.pixels.resize(image.pixels.size());
    const auto* in = reinterpret_cast<const std::uint32_t*>(image.pixels.data());
    auto* to = reinterpret_cast<std::uint32_t*>(out.pixels.data());
    // For each stored pixel (x, y), where it lands in the upright picture.
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint32_t ux = x, uy = y;
            switch (orientation) {
                case 2: ux = w - 1 - x; break;
                case 3:
                    ux = w - 1 - x;
                    uy = h - 1 - y;
                    break;
                case 4: uy = h - 1 - y; break;
                case 5:
                    ux = y;
                    uy = x;
                    break;
                case 6:
                    ux = h - 1 - y;
                    uy = x;
                    break;
                case 7:
                    ux = h - 1 - y;
                    uy = w - 1 - x;
                    break;
                case 8:
                    ux = y;
                    uy = w - 1 - x;
                    break;
                default: break;
            }
            std::memcpy(to + std::size_t(uy) * out.width + ux, in + std::size_t(y) * w + x, 4);
        }
    }
    return out;
}

}  // namespace folio_harbor::image_io
