// The text style reader: what reads must write and read back equal, and the layout's checks
// of it never fail but with an error value.

#include <cmath>
#include <cstdint>
#include <string_view>

#include "json/record.hpp"
#include "text_engine/shaping.hpp"

using namespace folio_harbor;

namespace {

bool same(const text_engine::TextStyleMm& a, const text_engine::TextStyleMm& b) {
    return a.font_family_id == b.font_family_id && a.font_size_pt == b.font_size_pt && a.line_height == b.line_height &&
           a.letter_spacing_em == b.letter_spacing_em && a.align == b.align && a.color_hex == b.color_hex &&
           a.weight == b.weight && a.italic == b.italic && a.underline == b.underline;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto style = json::read_from_text<text_engine::TextStyleMm>(text);
    if (!style) return 0;
    if (!std::isfinite(style->font_size_pt) || !std::isfinite(style->line_height) ||
        !std::isfinite(style->letter_spacing_em))
        return 0;
    auto again = json::read_from_text<text_engine::TextStyleMm>(json::write_compact(*style));
    if (!again || !same(*again, *style)) __builtin_trap();
    // Short texts only: the layout itself is not what this target explores.
    (void)text_engine::layout_text("Ab", *style, 10.0f, std::nullopt);
    return 0;
}
