#pragma once

// UTF-8 to and from the UTF-16 strings of ICU's C functions. The text code calls those rather
// than ICU's C++ classes: the classes' inline parts refer to ICU's vtables and type
// information, which a library opened on first use cannot provide when the program is linked.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/utypes.h>

namespace folio_harbor::text::icu_strings {

// Malformed bytes become U+FFFD.
[[nodiscard]] std::u16string from_utf8(std::string_view text);
[[nodiscard]] std::string to_utf8(std::u16string_view text);

// The output of an ICU function that writes UTF-16 into (buffer, capacity, status) and returns
// the length it needs, the buffer grown once when it was short; nullopt when ICU fails.
template <class Write>
[[nodiscard]] std::optional<std::u16string> fill(std::size_t estimate, Write write) {
    std::u16string out(estimate + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = write(out.data(), static_cast<std::int32_t>(out.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && length >= 0) {
        out.assign(static_cast<std::size_t>(length) + 1, u'\0');
        status = U_ZERO_ERROR;
        length = write(out.data(), static_cast<std::int32_t>(out.size()), &status);
    }
    if (U_FAILURE(status) || length < 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

}  // namespace folio_harbor::text::icu_strings
