#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace folio_harbor::json::unicode {

// Whether the code point has the Unicode White_Space property (not only ASCII blanks:
// also U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_white_space(char32_t c);

// The text without White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlong forms, <= U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Decodes one code point at the start of `bytes`; false (len = 1) for a malformed one.
bool decode_utf8(std::string_view bytes, char32_t& code_point, std::size_t& len);
// Appends the UTF-8 form of a code point (U+FFFD for surrogates and values past U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// Number of code points; each malformed byte counts as one.
std::size_t count_code_points(std::string_view text);

// The first `max_code_points` code points of the text, never splitting a UTF-8 sequence.
std::string_view truncate_code_points(std::string_view text, std::size_t max_code_points);

}  // namespace folio_harbor::json::unicode
