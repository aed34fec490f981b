#pragma once

// How a text is quoted inside a message (an error, a refusal), so that whatever it holds
// reads unambiguously on one line, and how it is escaped inside markup. JSON's own string
// form belongs to the JSON writer.

#include <string>
#include <string_view>

namespace folio_harbor::text {

// "\"...\"" with \" \\ \n \r \t \0 escaped, other control characters and invisible format
// characters (soft hyphen, zero-width and direction marks, U+2028, U+2029, U+FEFF, ...) as
// \u{hex}, and each malformed byte as \u{fffd}.
[[nodiscard]] std::string quoted_for_message(std::string_view text);

// The text as HTML or XML content or a double-quoted attribute value: & < > " as entities,
// everything else byte for byte.
[[nodiscard]] std::string escaped_for_markup(std::string_view text);

}  // namespace folio_harbor::text
