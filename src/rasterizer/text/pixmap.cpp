/*
 * Composites premultiplied pixels onto a pixmap. The two drawing functions take whole-canvas
 * coordinates, subtract the target's origin, clip to its size and pass each remaining pixel to
 * blend_pixel.
 */
#include "rasterizer/text/pixmap.hpp"

#include <algorithm>
#include <cmath>

namespace folio_harbor::rasterizer {

void blend_pixel(std::uint8_t* dst, const std::uint8_t* src) {
    const unsigned inverse = 255u - src[3];
    // Adding 127 rounds the division to nearest. Half-transparent white (128) over 200 gives 128 +
    // 100 = 228. The min keeps a sum above 255 from wrapping.
    for (int c = 0; c < 4; ++c) dst[c] = std::uint8_t(std::min(255u, src[c] + (dst[c] * inverse + 127u) / 255u));
}

void draw_pixmap(Pixmap& dst, const Pixmap& src, std::int64_t x, std::int64_t y, float opacity) {
    const unsigned scale = unsigned(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f));
    if (scale == 0) return;
    x -= dst.origin_x;
    y -= dst.origin_y;
    // Clipping happens in target pixels; subtracting x and y again below finds the source pixel,
    // so a negative offset starts partway into the source.
    const std::int64_t x0 = std::max<std::int64_t>(0, x), y0 = std::max<std::int64_t>(0, y);
    const std::int64_t x1 = std::min<std::int64_t>(dst.width, x + src.width);
    const std::int64_t y1 = std::min<std::int64_t>(dst.height, y + src.height);
    for (std::int64_t py = y0; py < y1; ++py) {
        for (std::int64_t px = x0; px < x1; ++px) {
            const std::uint8_t* s = src.at(std::uint32_t(px - x), std::uint32_t(py - y));
            if (s[3] == 0) continue;
            std::uint8_t scaled[4];
            // All four channels are scaled alike, which keeps the pixel premultiplied.
            for (int c = 0; c < 4; ++c) scaled[c] = std::uint8_t((s[c] * scale + 127u) / 255u);
            blend_pixel(dst.at(std::uint32_t(px), std::uint32_t(py)), scaled);
        }
    }
}

void fill_rect(Pixmap& dst, float left, float top, float right, float bottom, const float rgba[4]) {
    left -= float(dst.origin_x), right -= float(dst.origin_x);
    top -= float(dst.origin_y), bottom -= float(dst.origin_y);
    const auto x0 = std::int64_t(std::max(0.0f, std::floor(left)));
    const auto y0 = std::int64_t(std::max(0.0f, std::floor(top)));
    const auto x1 = std::min<std::int64_t>(dst.width, std::int64_t(std::ceil(right)));
    const auto y1 = std::min<std::int64_t>(dst.height, std::int64_t(std::ceil(bottom)));
    for (std::int64_t py = y0; py < y1; ++py) {
        // Coverage is the overlap of the rectangle with the pixel on each axis. From 2.25 to 4.5,
        // pixels 2, 3 and 4 are covered by 0.75, 1 and 0.5.
        const float cover_y = std::min(bottom, float(py + 1)) - std::max(top, float(py));
        for (std::int64_t px = x0; px < x1; ++px) {
            const float cover_x = std::min(right, float(px + 1)) - std::max(left, float(px));
            const float a = std::clamp(cover_x * cover_y, 0.0f, 1.0f) * rgba[3];
            if (a <= 0) continue;
            std::uint8_t src[4];
            // The colour comes in straight and is premultiplied here, as blend_pixel expects.
            for (int c = 0; c < 3; ++c) src[c] = std::uint8_t(std::lround(rgba[c] * a * 255.0f));
            src[3] = std::uint8_t(std::lround(a * 255.0f));
            blend_pixel(dst.at(std::uint32_t(px), std::uint32_t(py)), src);
        }
    }
}

}  // namespace folio_harbor::rasterizer
