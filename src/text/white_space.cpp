/*
 * Trims white space from either end of UTF-8 text by decoding one code point at a time. The
 * results are views into the caller's text, and a malformed sequence counts as content, so
 * trimming stops there.
 */
#include "text/white_space.hpp"

#include "text/utf8.hpp"

namespace folio_harbor::text {

bool is_white_space(char32_t c) {
    // Settles ASCII up to the space: the space itself and tab to carriage return.
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85) return false;
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space_start(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        std::size_t len;
        if (!decode_utf8(text.substr(i), c, len) || !is_white_space(c)) break;
        i += len;
    }
    return text.substr(i);
}

std::string_view trim_white_space_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        // Step back to the start of the last sequence (at most 4 bytes).
        std::size_t start = end - 1;
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        char32_t c;
        std::size_t len;
        // The decoded sequence must end exactly at `end`. For a space followed by a stray 0x80,
        // the step back lands on the space, but 0 + 1 is not 2, so nothing is trimmed.
        if (!decode_utf8(text.substr(start, end - start), c, len) || start + len != end || !is_white_space(c)) break;
        end = start;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) { return trim_white_space_end(trim_white_space_start(text)); }

}  // namespace folio_harbor::text
