/*
 * Builds two escaped forms of a text. The message form decodes code points, because its choice
 * depends on the character; the markup form can work on single bytes.
 */
#include "text/quote.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace folio_harbor::text {

namespace {

// Whether a code point is shown as it is; control characters and invisible format
// characters are written as \u{..}.
bool shown_as_is(char32_t c) {
    // The C0 controls, then DEL with the C1 controls.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    if (c == 0xAD || c == 0x2028 || c == 0x2029 || c == 0xFEFF) return false;
    if (c >= 0x200B && c <= 0x200F) return false;
    if (c >= 0x202A && c <= 0x202E) return false;
    if (c >= 0x2060 && c <= 0x2064) return false;
    if (c >= 0xFFF9 && c <= 0xFFFB) return false;
    return true;
}

}  // namespace

std::string quoted_for_message(std::string_view text) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        std::size_t len = 0;
        if (!decode_utf8(text.substr(i), c, len)) {
            out += fmt::format("\\u{{{:x}}}", 0xFFFD);
            ++i;
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case 0: out += "\\0"; break;
            default:
                if (shown_as_is(c)) {
                    // Copies the original bytes, so nothing is encoded again.
                    out.append(text.substr(i, len));
                } else {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                }
        }
        i += len;
    }
    out += '"';
    return out;
}

std::string escaped_for_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    // The four characters are ASCII, and UTF-8 uses no ASCII byte inside a longer sequence, so no
    // character is split. A single pass also keeps the "&" of a written entity from being escaped
    // again.
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace folio_harbor::text
