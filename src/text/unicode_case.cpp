#include "text/unicode_case.hpp"

#include <cstdint>

#include "text/utf8.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace folio_harbor::text {

std::string to_lower_full(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

bool contains_alphabetic(std::string_view text) {
    while (!text.empty()) {
        char32_t c = 0;
        std::size_t len = 1;
        if (decode_utf8(text, c, len) && u_isUAlphabetic(static_cast<UChar32>(c))) return true;
        text.remove_prefix(len);
    }
    return false;
}

}  // namespace folio_harbor::text
