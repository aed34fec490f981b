#pragma once

// Text elements as live PDF text: the glyphs of one element laid out by the text engine and
// placed on the page (rotated about the element's centre), and their drawing into a page's
// content with the fonts of the document.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "color/pipeline.hpp"
#include "domain/spread/text_element.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/pdf/fonts.hpp"
#include "rasterizer/geometry.hpp"

namespace folio_harbor::export_engine::pdf {

// The glyphs of the element on a page whose rectangle is `page` (mm). A box that is not a
// positive size, an unknown family or a layout failure: the render error "text shaping
// failed for <id>: <reason>".
[[nodiscard]] std::expected<std::vector<PdfGlyph>, ExportError> layout_text_element(
    const domain::album::TextElement& element, const rasterizer::CanvasFrame& page);

// The operators that draw the glyphs: "q", the element's graphics state when it is not
// opaque or not normal (named by `gstate`), the fill colour in CsOut, then per glyph its
// font (when it changes), its matrix and its subset id; "ET", "Q". Nothing for no glyphs or
// a colour that does not parse.
[[nodiscard]] std::expected<std::string, ExportError> text_operators(const domain::album::TextElement& element,
                                                                     const std::vector<PdfGlyph>& glyphs,
                                                                     const FontPlans& fonts,
                                                                     const color::OutputPipeline* pipeline,
                                                                     const std::string& gstate);

inline constexpr float kItalicSlant = 0.24932802F;  // tan 14°

}  // namespace folio_harbor::export_engine::pdf
