/*
 * Wraps ICU's two substituting conversions, sizing each buffer for the worst case so that the
 * result fits at the first call.
 */
#include "text/icu_strings.hpp"

#include <unicode/ustring.h>

namespace folio_harbor::text::icu_strings {

std::u16string from_utf8(std::string_view text) {
    // Every byte gives at most one UTF-16 unit (U+FFFD for a malformed one).
    return fill(text.size(),
                [&](UChar* out, std::int32_t capacity, UErrorCode* status) {
                    std::int32_t length = 0;
                    u_strFromUTF8WithSub(out, capacity, &length, text.data(), static_cast<std::int32_t>(text.size()),
                                         0xFFFD, nullptr, status);
                    return length;
                })
        .value_or(std::u16string());
}

std::string to_utf8(std::u16string_view text) {
    // A UTF-16 unit needs at most 3 bytes, and a surrogate pair 4 for its two units; the extra
    // byte leaves room for ICU's terminator.
    std::string out(text.size() * 3 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    // An unpaired surrogate becomes U+FFFD instead of failing the conversion.
    u_strToUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &length, text.data(),
                       static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status) || length < 0) return std::string();
    // Cuts off the unused space and the terminator.
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace folio_harbor::text::icu_strings
