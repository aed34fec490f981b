/*
 * Parses a trimmed "#" colour into channels of 0..1 by reading the digits into an array and
 * letting their count choose the layout; alpha is 1 unless eight digits are given.
 */
#include "rasterizer/text/color.hpp"

#include "text/white_space.hpp"

namespace folio_harbor::rasterizer {

namespace {

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::expected<Color, RasterizeError> parse_color(std::string_view text) {
    const std::string_view t = text::trim_white_space(text);
    // The error carries the text as passed in, before trimming.
    const auto fail = [&] { return std::unexpected(RasterizeError::invalid_color(text)); };
    if (t.empty() || t[0] != '#') return fail();
    const std::string_view digits = t.substr(1);
    int v[8] = {};
    // Stops at eight digits to stay inside the array; longer strings fail in the switch.
    for (std::size_t i = 0; i < digits.size() && i < 8; ++i)
        if ((v[i] = hex(digits[i])) < 0) return fail();
    const auto channel = [](int byte) { return float(byte) / 255.0f; };
    switch (digits.size()) {
        // Times 17 doubles a digit: 8 becomes 136, which is 0x88.
        case 3: return Color{channel(v[0] * 17), channel(v[1] * 17), channel(v[2] * 17), 1.0f};
        case 6: return Color{channel(v[0] * 16 + v[1]), channel(v[2] * 16 + v[3]), channel(v[4] * 16 + v[5]), 1.0f};
        case 8:
            return Color{channel(v[0] * 16 + v[1]), channel(v[2] * 16 + v[3]), channel(v[4] * 16 + v[5]),
                         channel(v[6] * 16 + v[7])};
        default: return fail();
    }
}

}  // namespace folio_harbor::rasterizer
