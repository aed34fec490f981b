#pragma once

// A premultiplied RGBA pixmap, 8 bits a channel, rows top to bottom, and the source-over
// drawing the text marks need.

#include <cstdint>
#include <vector>

namespace folio_harbor::rasterizer {

struct Pixmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width x height x 4
    // Where pixel (0, 0) lies on the grid of the canvas painted: a pixmap may hold only a box
    // of a larger canvas (the layer renderer's element boxes), and everything drawn onto it is
    // placed in the coordinates of the whole canvas.
    std::int64_t origin_x = 0;
    std::int64_t origin_y = 0;

    Pixmap() = default;
    Pixmap(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t(w) * h * 4, 0) {}

    [[nodiscard]] std::uint8_t* at(std::uint32_t x, std::uint32_t y) {
        return &pixels[(std::size_t(y) * width + x) * 4];
    }
    [[nodiscard]] const std::uint8_t* at(std::uint32_t x, std::uint32_t y) const {
        return &pixels[(std::size_t(y) * width + x) * 4];
    }
};

// Source-over of one premultiplied pixel.
void blend_pixel(std::uint8_t* dst, const std::uint8_t* src);

// Draws `src` (premultiplied; its own origin is not looked at) at an integer offset with an opacity (0..1), clipped to
// `dst`.
void draw_pixmap(Pixmap& dst, const Pixmap& src, std::int64_t x, std::int64_t y, float opacity = 1.0f);

// Fills a rectangle in pixels, edges anti-aliased by their coverage, with a straight colour
// (channels 0..1).
void fill_rect(Pixmap& dst, float left, float top, float right, float bottom, const float rgba[4]);

}  // namespace folio_harbor::rasterizer
