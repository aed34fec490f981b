/*
 * Composites RGBA over white and packs it to RGB, with one pixel loop behind both the in-place and
 * the buffer-to-buffer functions. The template argument Half selects the rounding, so the variants
 * differ in nothing else.
 */
#include "color/flatten.hpp"

#include <algorithm>

namespace folio_harbor::color {
namespace {

// Half is added before the integer division: 127 rounds to the nearest value, 0 rounds down. For c
// = 101 and a = 128 the sum is 45313, giving 178 with 127 and 177 with 0. The sum stays below
// 65,536, far inside 32 bits.
template <std::uint32_t Half>
std::uint8_t over_white(std::uint32_t c, std::uint32_t a) {
    return std::uint8_t((c * a + 255 * (255 - a) + Half) / 255);
}

// Writing 3 bytes for every 4 read never overtakes the reading position, so `to` may be `from`.
template <std::uint32_t Half>
void flatten_pixels(const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* in = from + i * 4;
        std::uint8_t* out = to + i * 3;
        const std::uint32_t a = in[3];
        if (a == 255) {
            // All three samples are loaded before any is stored because in and out can overlap: in
            // place, out[1] of pixel 1 is the same byte as its in[0].
            const std::uint8_t r = in[0], g = in[1], b = in[2];
            out[0] = r;
            out[1] = g;
            out[2] = b;
        } else {
            const std::uint8_t r = over_white<Half>(in[0], a), g = over_white<Half>(in[1], a),
                               b = over_white<Half>(in[2], a);
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
    }
}

template <std::uint32_t Half>
void flatten(std::vector<std::uint8_t>& pixels) {
    const std::size_t count = pixels.size() / 4;
    flatten_pixels<Half>(pixels.data(), pixels.data(), count);
    // Shrinks only after the loop has read everything; 10 bytes hold 2 whole pixels and end as 6.
    pixels.resize(count * 3);
}

}  // namespace

void flatten_over_white_in_place(std::vector<std::uint8_t>& pixels) { flatten<127>(pixels); }

void flatten_over_white_rounding_down_in_place(std::vector<std::uint8_t>& pixels) { flatten<0>(pixels); }

void flatten_over_white_rounding_down(std::span<const std::uint8_t> rgba, std::span<std::uint8_t> rgb) {
    flatten_pixels<0>(rgba.data(), rgb.data(), std::min(rgba.size() / 4, rgb.size() / 3));
}

std::vector<std::uint8_t> rgba_to_rgb_over_white(std::span<const std::uint8_t> rgba) {
    std::vector<std::uint8_t> copy(rgba.begin(), rgba.begin() + std::ptrdiff_t(rgba.size() / 4 * 4));
    flatten_over_white_in_place(copy);
    return copy;
}

}  // namespace folio_harbor::color
