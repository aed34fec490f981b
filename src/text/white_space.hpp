#pragma once

// White space as Unicode defines it, and trimming by it.

#include <string_view>

namespace folio_harbor::text {

// Whether the code point has the Unicode White_Space property (not only ASCII blanks:
// also U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
[[nodiscard]] bool is_white_space(char32_t c);

// The text without White_Space characters at either end. A malformed byte stops a trim.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);
[[nodiscard]] std::string_view trim_white_space_start(std::string_view text);
[[nodiscard]] std::string_view trim_white_space_end(std::string_view text);

}  // namespace folio_harbor::text
