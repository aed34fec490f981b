/*
 * Sorts a client's note into three outcomes: refused, no note, or the text with its ends trimmed.
 * The text is decoded once into code points with their byte offsets; the rules work on the points,
 * and the offsets then cut the result out of the original bytes. Character classes come from range
 * tables with both ends included.
 */
#include "domain/client_note/client_note.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::domain::client_note {
namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// The gap between the first two ranges lets tab (U+0009) and line feed (U+000A) through; a
// carriage return falls in the second range and is refused.
constexpr std::array kRefused{
    Range{0x0000, 0x0008}, Range{0x000B, 0x001F}, Range{0x007F, 0x009F}, Range{0x2028, 0x202E}, Range{0x2066, 0x2069},
};

// Default_Ignorable_Code_Point; the White_Space characters are added by is_invisible.
constexpr std::array kIgnorable{
    Range{0x00AD, 0x00AD},   Range{0x034F, 0x034F}, Range{0x061C, 0x061C},   Range{0x115F, 0x1160},
    Range{0x17B4, 0x17B5},   Range{0x180B, 0x180F}, Range{0x200B, 0x200F},   Range{0x202A, 0x202E},
    Range{0x2060, 0x206F},   Range{0x3164, 0x3164}, Range{0xFE00, 0xFE0F},   Range{0xFEFF, 0xFEFF},
    Range{0xFFA0, 0xFFA0},   Range{0xFFF0, 0xFFF8}, Range{0x1BCA0, 0x1BCA3}, Range{0x1D173, 0x1D17A},
    Range{0xE0000, 0xE0FFF},
};

template <std::size_t N>
bool in(const std::array<Range, N>& table, char32_t c) {
    return std::any_of(table.begin(), table.end(), [c](const Range& r) { return c >= r.first && c <= r.last; });
}

}  // namespace

bool is_refused(char32_t c) { return in(kRefused, c); }

bool is_trimmed(char32_t c) { return text::is_white_space(c) || c == 0xFEFF; }

bool is_invisible(char32_t c) { return text::is_white_space(c) || in(kIgnorable, c); }

ClientNote client_note(std::optional<std::string_view> given) {
    const std::string_view text = given.value_or(std::string_view{});
    // Must come before the loop, which ignores the decoder's outcome and relies on its length to
    // advance.
    if (!text::is_valid_utf8(text)) return Refused{};
    std::vector<char32_t> points;
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        std::size_t len = 1;
        text::decode_utf8(text.substr(i), c, len);
        // Tested before trimming, so a refused character at either end still refuses the whole
        // note.
        if (is_refused(c)) return Refused{};
        points.push_back(c);
        offsets.push_back(i);
        i += len;
    }
    std::size_t first = 0;
    std::size_t last = points.size();
    while (first < last && is_trimmed(points[first])) ++first;
    while (last > first && is_trimmed(points[last - 1])) --last;
    // Counts code points, not bytes, and only after trimming, so outer spaces do not use up the
    // limit.
    if (last - first > kMaxNoteCodePoints) return Refused{};
    // Also true for an empty range, so an absent, empty or fully trimmed note ends here and
    // offsets[first] below is always valid. Two zero-width spaces (U+200B) are not trimmed, yet
    // count as no note.
    if (std::all_of(points.begin() + static_cast<std::ptrdiff_t>(first),
                    points.begin() + static_cast<std::ptrdiff_t>(last), is_invisible)) {
        return NoNote{};
    }
    const std::size_t begin = offsets[first];
    // The end is where the first dropped point starts, or the end of the text if none was dropped:
    // "  hi " gives first 2 and last 4, hence bytes 2 to 4, "hi".
    const std::size_t end = last < offsets.size() ? offsets[last] : text.size();
    return std::string(text.substr(begin, end - begin));
}

}  // namespace folio_harbor::domain::client_note
