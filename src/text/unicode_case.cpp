/*
 * Lowers text by way of UTF-16 and ICU, and looks for letters by decoding the UTF-8 directly.
 */
#include "text/unicode_case.hpp"

#include <cstdint>

#include "text/icu_strings.hpp"
#include "text/utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace folio_harbor::text {

std::string to_lower_full(std::string_view text) {
    const std::u16string source = icu_strings::from_utf8(text);
    // "" is the root locale: no language's special rules.
    const auto lower = icu_strings::fill(source.size(), [&](UChar* out, std::int32_t capacity, UErrorCode* error) {
        // The result can be longer than the source; fill then calls this a second time with a
        // larger buffer.
        return u_strToLower(out, capacity, source.data(), static_cast<std::int32_t>(source.size()), "", error);
    });
    // If ICU fails, the text comes back with its case unchanged.
    return icu_strings::to_utf8(lower ? *lower : source);
}

bool contains_alphabetic(std::string_view text) {
    while (!text.empty()) {
        char32_t c = 0;
        std::size_t len = 1;
        // A malformed byte leaves len at 1, so the loop still advances and the byte is not tested
        // as a letter.
        if (decode_utf8(text, c, len) && u_isUAlphabetic(static_cast<UChar32>(c))) return true;
        text.remove_prefix(len);
    }
    return false;
}

}  // namespace folio_harbor::text
