#pragma once

// Character rules shared by the account's name and notice checks: code points of UTF-8 text
// and the Unicode White_Space property.

#include <cstddef>
#include <string_view>
#include <vector>

namespace folio_harbor::account::text {

[[nodiscard]] bool is_white_space(char32_t c);
// The code points of valid UTF-8; invalid sequences count as U+FFFD each.
[[nodiscard]] std::vector<char32_t> code_points(std::string_view utf8);
// The text without White_Space characters at either end.
[[nodiscard]] std::string_view trim_white_space(std::string_view utf8);

}  // namespace folio_harbor::account::text
