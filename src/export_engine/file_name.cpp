/*
 * Reduces an album name to an ASCII slug in two stages: the whole name is normalized, lowercased
 * and transliterated, then one pass keeps letters and digits and joins the groups with hyphens.
 * Malformed bytes are replaced instead of reported, so there is no error path.
 */
#include "export_engine/file_name.hpp"

#include <algorithm>
#include <array>

#include "text/unicode_case.hpp"
#include "text/unicode_normalize.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::export_engine::file_name {
namespace {

// Russian letters а..я in order; empty entries (ъ, ь) are dropped.
constexpr std::array<std::string_view, 32> kCyrillic = {"a",  "b",  "v",  "g",    "d", "e", "zh", "z", "i",  "y", "k",
                                                        "l",  "m",  "n",  "o",    "p", "r", "s",  "t", "u",  "f", "kh",
                                                        "ts", "ch", "sh", "shch", "",  "y", "",   "e", "yu", "ya"};

// Calls `each(code_point)` for every code point of valid-or-repaired UTF-8 text.
template <class Each>
void for_each_code_point(std::string_view text, Each&& each) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        std::size_t length = 0;
        // A malformed byte becomes U+FFFD and advances by one, so the loop ends on any input.
        if (!text::decode_utf8(text.substr(pos), c, length) || length == 0) {
            c = U'\uFFFD';
            length = 1;
        }
        each(c);
        pos += length;
    }
}

std::string transliterated(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for_each_code_point(text, [&](char32_t c) {
        // The table index is the offset from а: й (U+0439) gives entry 9, "y". ё lies outside that
        // run.
        if (c >= 0x430 && c <= 0x44F)
            out.append(kCyrillic[c - 0x430]);
        else if (c == 0x451)
            out.push_back('e');
        else
            text::append_utf8(out, c);
    });
    return out;
}

std::string_view without_decomposition(char32_t c) {
    // Unicode gives these letters no decomposition; without this list "Søren" would become
    // "s-ren".
    switch (c) {
        case U'ß': return "ss";
        case U'æ': return "ae";
        case U'ø': return "o";
        case U'đ': return "d";
        case U'ı': return "i";
        case U'ł': return "l";
        case U'œ': return "oe";
        default: return {};
    }
}

}  // namespace

std::string slugify(std::string_view name) {
    // KC must come first: it composes и plus a breve into й, which the table knows. Lowercasing
    // precedes the lookup because the table holds small letters only. KD then splits é into e and
    // an accent, which the loop drops.
    const std::string folded =
        text::normalized(transliterated(text::to_lower_full(text::normalized(name, text::NormalizationForm::KC))),
                         text::NormalizationForm::KD);
    std::string slug;
    bool pending_hyphen = false;
    // The hyphen is held back until another letter arrives, so runs collapse and none leads or
    // trails: " Anna & Oleg! " gives "anna-oleg".
    const auto letter_or_digit = [&](char c) {
        if (pending_hyphen && !slug.empty()) slug.push_back('-');
        pending_hyphen = false;
        slug.push_back(c);
    };
    for_each_code_point(folded, [&](char32_t c) {
        if (c >= 0x300 && c <= 0x36F) return;  // combining marks left by the decomposition
        if (const std::string_view spelled = without_decomposition(c); !spelled.empty()) {
            for (const char letter : spelled) letter_or_digit(letter);
            return;
        }
        if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'))
            letter_or_digit(char(c));
        else
            pending_hyphen = true;
    });
    return slug.empty() ? std::string("album") : slug;
}

}  // namespace folio_harbor::export_engine::file_name
