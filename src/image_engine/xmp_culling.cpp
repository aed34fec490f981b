#include "image_engine/xmp_culling.hpp"

#include <string>

#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::image_engine::xmp_culling {
namespace {

using storage::culling::ColorLabel;

// Lower-casing as far as it can change the outcome: only texts made of ASCII letters after
// the folding below can match, so upper-case letters outside A-Z and the Turkish ones
// (Ç Ö Ü Ğ Ş İ) may be left as they are without changing any answer.
void append_folded(std::string& out, char32_t c) {
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    if (c >= 0x0300 && c <= 0x036F) return;  // combining marks
    switch (c) {
        case U'ç':
        case U'Ç': out.push_back('c'); return;
        case U'ö':
        case U'Ö': out.push_back('o'); return;
        case U'ü':
        case U'Ü': out.push_back('u'); return;
        case U'ğ':
        case U'Ğ': out.push_back('g'); return;
        case U'ş':
        case U'Ş': out.push_back('s'); return;
        case U'ı':
        case U'İ': out.push_back('i'); return;  // İ lowers to i with a combining dot, which is dropped
        default: text::append_utf8(out, c);
    }
}

}  // namespace

std::optional<ColorLabel> map_label(std::string_view text) {
    const std::string_view trimmed = text::trim_white_space(text);
    std::string folded;
    for (std::size_t at = 0; at < trimmed.size();) {
        char32_t c = 0;
        std::size_t length = 1;
        if (!text::decode_utf8(trimmed.substr(at), c, length)) c = 0xFFFD;
        append_folded(folded, c);
        at += length;
    }
    if (folded == "red" || folded == "kirmizi") return ColorLabel::Red;
    if (folded == "yellow" || folded == "sari") return ColorLabel::Yellow;
    if (folded == "green" || folded == "yesil") return ColorLabel::Green;
    if (folded == "blue" || folded == "mavi") return ColorLabel::Blue;
    if (folded == "purple" || folded == "mor") return ColorLabel::Purple;
    return std::nullopt;
}

}  // namespace folio_harbor::image_engine::xmp_culling
