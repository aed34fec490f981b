#pragma once

// Colour strings of album documents and options: "#" and 3, 6 or 8 hexadecimal digits, white
// space around them trimmed.

#include <expected>
#include <string_view>

#include "rasterizer/rasterize_error.hpp"

namespace folio_harbor::rasterizer {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;  // 0..1
    friend bool operator==(const Color&, const Color&) = default;
};

[[nodiscard]] std::expected<Color, RasterizeError> parse_color(std::string_view text);

}  // namespace folio_harbor::rasterizer
