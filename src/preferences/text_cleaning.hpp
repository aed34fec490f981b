#pragma once

// Clean-up of the free texts in the settings. All lengths are counted in characters (Unicode
// scalar values), never in bytes; malformed UTF-8 bytes become U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace folio_harbor::preferences {

// A single line: drops every character below U+0020, from U+007F to U+009F, and U+2028 and
// U+2029 (a line break joins its two lines with nothing between them), trims white space at
// both ends, keeps at most `max_chars` characters and trims the end again.
[[nodiscard]] std::string one_line(std::string_view text, std::size_t max_chars);

// The clean-up of the texts embedded in exported files (creator, copyright notice): drops every
// character below U+0020 and from U+007F to U+009F, keeps at most 500 of the rest and trims
// white space at both ends. U+2028 and U+2029 stay.
[[nodiscard]] std::string sanitize_metadata_text(std::string_view text);

// A multi-line message: CR LF and lone CR become LF; every other control character (tabs
// included), U+007F to U+009F, U+2028 and U+2029 are dropped; trimmed at both ends, at most
// 1,000 characters, trimmed at the end again.
[[nodiscard]] std::string message_template(std::string_view text);

}  // namespace folio_harbor::preferences
