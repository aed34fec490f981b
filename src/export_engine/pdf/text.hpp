#pragma once

// Text elements as live PDF text: the glyphs of one element laid out by the text engine and
// placed on the page (rotated about the element's centre), and their drawing into a page's
// content with the fonts of the document.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "color/pipeline.hpp"
#include "domain/spread/text_element.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/pdf/fonts.hpp"
#include "rasterizer/geometry.hpp"

namespace folio_harbor::export_engine::pdf {

// One laid-out line, for the underline: the start of its baseline on the page (points, not
// rotated, without the page margin), its ink width (points), and the element's centre the
// line turns about (points, without the margin).
struct PdfLineGeometry {
    float x = 0;
    float y = 0;
    float width = 0;
    float centre_x = 0;
    float centre_y = 0;
};

// The glyphs of the element on a page whose rectangle is `page` (mm), and when asked its
// lines. A box that is not a positive size, an unknown family or a layout failure: the
// render error "text shaping failed for <id>: <reason>".
[[nodiscard]] std::expected<std::vector<PdfGlyph>, ExportError> layout_text_element(
    const domain::album::TextElement& element, const rasterizer::CanvasFrame& page,
    std::vector<PdfLineGeometry>* lines = nullptr);

// The operators that draw the glyphs: "q", the element's graphics state when it is not
// opaque or not normal (named by `gstate`), the fill colour in CsOut, then per glyph its
// font (when it changes), its matrix and its subset id; "ET", "Q". Then, for an underlined
// style, one group with a bar 2 points below each line's baseline, 0.08 of the font size
// thick and as long as the line's ink, turned with the element. Nothing for no glyphs or a
// colour that does not parse.
[[nodiscard]] std::expected<std::string, ExportError> text_operators(
    const domain::album::TextElement& element, const std::vector<PdfGlyph>& glyphs, const FontPlans& fonts,
    const color::OutputPipeline* pipeline, const std::string& gstate, const std::vector<PdfLineGeometry>& lines = {});

// The text element that stands for a single (not tiled) text watermark on a page whose
// rectangle is `page` (mm): the rasterizer's single-mark layout (its size, box and colour
// from `luma`, the mean brightness beneath, 0 to 255) as an Inter text turned by 30° about
// the page's centre, at the watermark's opacity. Nothing for a blank text, an opacity that
// is not above 0 or a layout that fails.
[[nodiscard]] std::optional<domain::album::TextElement> watermark_element(const rasterizer::CanvasFrame& page,
                                                                          std::string_view text, float opacity,
                                                                          double luma);

inline constexpr float kItalicSlant = 0.24932802F;  // tan 14°

}  // namespace folio_harbor::export_engine::pdf
