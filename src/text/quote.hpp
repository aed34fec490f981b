#pragma once

// How a text is quoted inside a message (an error, a refusal), so that whatever it holds
// reads unambiguously on one line. JSON's own string form belongs to the JSON writer.

#include <string>
#include <string_view>

namespace folio_harbor::text {

// "\"...\"" with \" \\ \n \r \t \0 escaped, other control characters and invisible format
// characters (soft hyphen, zero-width and direction marks, U+2028, U+2029, U+FEFF, ...) as
// \u{hex}, and each malformed byte as \u{fffd}.
[[nodiscard]] std::string quoted_for_message(std::string_view text);

}  // namespace folio_harbor::text
