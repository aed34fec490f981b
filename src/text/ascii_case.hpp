#pragma once

// ASCII case folding: for names the program compares without regard to case (file
// extensions, header names, URL schemes, language codes, SQLite's words). Bytes outside
// A-Z are left as they are, so UTF-8 text passes through unchanged.

#include <string>
#include <string_view>

namespace folio_harbor::text {

[[nodiscard]] constexpr char to_ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with A-Z lowered.
[[nodiscard]] std::string to_ascii_lower(std::string_view text);

[[nodiscard]] bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);
[[nodiscard]] bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix);
[[nodiscard]] bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix);

}  // namespace folio_harbor::text
