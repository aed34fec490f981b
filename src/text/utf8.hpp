#pragma once

// UTF-8 as the program reads and writes it: checks, decoding, the lossy text form of bytes
// that may not be UTF-8 (file names, host names, library messages) and cuts by code point.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace folio_harbor::text {

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlong forms, <= U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// Decodes one code point at the start of `bytes`; false (len = 1) for a malformed one.
bool decode_utf8(std::string_view bytes, char32_t& code_point, std::size_t& len);
// Appends the UTF-8 form of a code point (U+FFFD for surrogates and values past U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// The bytes as UTF-8 text: valid sequences are kept, each maximal ill-formed subsequence
// becomes one U+FFFD ("\xE2\x82" is one replacement, "\xFF\xFF" two).
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// The bytes as UTF-8 text, one to one, for names that key records: UTF-8 without U+FFFD
// unchanged; otherwise each byte that is not UTF-8 as U+FFFD and two lower-case hexadecimal
// digits, and each U+FFFD of the bytes as U+FFFD and "u".
[[nodiscard]] std::string utf8_keyed(std::string_view bytes);

// Number of code points; each malformed byte counts as one.
[[nodiscard]] std::size_t count_code_points(std::string_view text);

// The first `max_code_points` code points of the text, never splitting a UTF-8 sequence.
[[nodiscard]] std::string_view truncate_code_points(std::string_view text, std::size_t max_code_points);

}  // namespace folio_harbor::text

namespace folio_harbor::text {

// Where UTF-8 decoding of a byte string stops: the length of the valid start, and the
// length of the bad sequence there (0 when the bytes end inside a sequence that could
// still be completed).
struct Utf8Fault {
    std::size_t valid_up_to = 0;
    std::size_t error_length = 0;
};

// The first fault of the bytes as UTF-8, or none for well-formed text.
[[nodiscard]] std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes);

// The decoder's text for a fault: "invalid utf-8 sequence of {n} bytes from index {i}" or
// "incomplete utf-8 byte sequence from index {i}".
[[nodiscard]] std::string utf8_fault_message(const Utf8Fault& fault);

}  // namespace folio_harbor::text
