#pragma once

// Text elements in renders: the element laid out in its box with the one text layout, each
// glyph rasterised by FreeType into a small premultiplied sprite (grey coverage or colour
// glyphs), underlines as bars, composited onto the canvas; translucent text goes through one
// layer so that overlapping glyphs do not darken each other.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "domain/spread/text_element.hpp"
#include "rasterizer/rasterize_error.hpp"
#include "rasterizer/text/color.hpp"
#include "rasterizer/text/pixmap.hpp"
#include "text_engine/shaping.hpp"

namespace folio_harbor::rasterizer {

// The underline: 0.08 em thick, its top 2 pt below the baseline.
inline constexpr float kUnderlineThicknessEm = 0.08f;
inline constexpr float kUnderlineOffsetPt = 2.0f;

struct GlyphSprite {
    Pixmap pixels;  // premultiplied
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct UnderlineBar {
    float left = 0, top = 0, right = 0, bottom = 0;  // pixels
    float rgba[4] = {0, 0, 0, 1};                    // straight, 0..1
};

using TextMark = std::variant<GlyphSprite, UnderlineBar>;

struct TextMarks {
    std::vector<TextMark> marks;  // per line: its glyphs in order, then its bar

    // The pixel rectangle (left, top, right, bottom) holding every mark; none without marks.
    struct Bounds {
        std::int64_t left, top, right, bottom;
    };
    [[nodiscard]] std::optional<Bounds> bounds() const;

    // Draws the marks onto the target, shifted by minus the offset.
    [[nodiscard]] std::expected<void, RasterizeError> draw(Pixmap& target, std::int64_t offset_x,
                                                           std::int64_t offset_y) const;
};

// The element's style as the layout reads it (single precision; weights off the scale are 400).
[[nodiscard]] text_engine::TextStyleMm text_style_of(const domain::album::TextElementStyle& style);

// The element laid out in its box; layout errors name the element.
[[nodiscard]] std::expected<text_engine::ShapedTextMm, RasterizeError> shape_text_element_in(
    const domain::album::TextElement& element, const std::optional<std::string>& language);

// The marks of an element on a region whose top-left is (origin x, origin y) mm, at the dpi,
// with the opacity folded into the colours. The font system is locked once, for the layout
// and the rasterising together.
[[nodiscard]] std::expected<TextMarks, RasterizeError> text_marks(const domain::album::TextElement& element,
                                                                  const std::optional<std::string>& language,
                                                                  std::uint32_t dpi, double origin_x_mm,
                                                                  double origin_y_mm, float opacity);

// Paints one element onto the target in the published typesetting language. Rotation is not
// drawn here: an element with a rotation other than 0 fails with "invalid geometry: rotated
// text needs the canvas transform".
[[nodiscard]] std::expected<void, RasterizeError> draw_text_element(Pixmap& target, double origin_x_mm,
                                                                    double origin_y_mm, std::uint32_t dpi,
                                                                    const domain::album::TextElement& element);

}  // namespace folio_harbor::rasterizer
