/*
 * Turns a stored picture upright by copying each pixel to its place for the EXIF orientation. The
 * DecodedImage overload does the copying for any layout, and the RgbaImage overload wraps its
 * pixels as Rgba8 and passes them through it.
 */
#include "image_io/rgba_image.hpp"

#include <cstring>

namespace folio_harbor::image_io {

// Orientations outside 2 to 8 return the picture untouched. The loops trust that bytes holds width
// x height whole pixels without padding. With orientation 6, a 4 x 2 picture becomes 2 x 4: stored
// pixel (0, 0) lands at (1, 0) and (3, 1) at (0, 3).
color::DecodedImage apply_orientation(color::DecodedImage image, std::uint16_t orientation) {
    if (orientation < 2 || orientation > 8) return image;
    const std::uint32_t w = image.width, h = image.height;
    const std::size_t bpp = color::bytes_per_pixel(image.layout);
    color::DecodedImage out{swaps_sides(orientation) ? h : w, swaps_sides(orientation) ? w : h, image.layout, {}};
    out.bytes.resize(image.bytes.size());
    const std::uint8_t* in = image.bytes.data();
    std::uint8_t* to = out.bytes.data();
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
            // Whole pixels are copied, so sample depth and channel count do not matter; rows of
            // the result are out.width long, which is h when the sides swap.
            std::memcpy(to + (std::size_t(uy) * out.width + ux) * bpp, in + (std::size_t(y) * w + x) * bpp, bpp);
        }
    }
    return out;
}

RgbaImage apply_orientation(RgbaImage image, std::uint16_t orientation) {
    if (orientation < 2 || orientation > 8) return image;
    // The pixel buffer is moved in and the result moved out, so the turn itself makes the one
    // copy.
    auto turned = apply_orientation(
        color::DecodedImage{image.width, image.height, color::PixelLayout::Rgba8, std::move(image.pixels)},
        orientation);
    return RgbaImage{turned.width, turned.height, std::move(turned.bytes)};
}

}  // namespace folio_harbor::image_io
