#pragma once

// Unicode case mapping (ICU, root locale) and letter tests: for texts compared or stored in
// one case where the rule is Unicode's, not ASCII's (identifiers typed by people, font names).

#include <string>
#include <string_view>

namespace folio_harbor::text {

// The full lower-case mapping of UTF-8 text: one character may become several ("İ" gives
// "i̇"), and the Kelvin sign U+212A becomes "k". Malformed bytes become U+FFFD.
[[nodiscard]] std::string to_lower_full(std::string_view text);

// Whether some character has the Unicode Alphabetic property (malformed bytes never do).
[[nodiscard]] bool contains_alphabetic(std::string_view text);

}  // namespace folio_harbor::text
