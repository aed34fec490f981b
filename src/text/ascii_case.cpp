/*
 * Compares and lowers text byte by byte through the single-character to_ascii_lower; the prefix
 * and suffix tests cut a slice and hand it to the equality test.
 */
#include "text/ascii_case.hpp"

#include <algorithm>

namespace folio_harbor::text {

std::string to_ascii_lower(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = to_ascii_lower(c);
    return lowered;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // The four-iterator form of std::equal gives false for unequal lengths.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return to_ascii_lower(x) == to_ascii_lower(y); });
}

bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
    // The size test comes first because the unsigned subtraction would wrap for a longer suffix.
    return text.size() >= suffix.size() && equals_ignoring_ascii_case(text.substr(text.size() - suffix.size()), suffix);
}

}  // namespace folio_harbor::text
