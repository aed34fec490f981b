/*
 * Decodes UTF-8 one sequence at a time and uses that to list code points and to trim white space.
 * Both public text functions rely on the same decoder, which reports a bad sequence as length 0,
 * and each decides what that means: a replacement character in the list, the end of trimming at
 * either edge. The trimmed result is a view into the caller's text and must not outlive it.
 */
#include "account/text.hpp"

namespace folio_harbor::account::text {
namespace {

// The length of the UTF-8 sequence at `i`, or 0 when it is not a valid one.
std::size_t sequence(std::string_view s, std::size_t i, char32_t& out) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        if ((next >> 6) != 2) return 0;
        // Each following byte adds 6 bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        c = (c << 6) | (next & 0x3F);
    }
    out = c;
    return n;
}

}  // namespace

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::vector<char32_t> code_points(std::string_view utf8) {
    std::vector<char32_t> out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = 0;
        const std::size_t n = sequence(utf8, i, c);
        out.push_back(n == 0 ? U'\uFFFD' : c);
        // Only one byte is skipped after a failure, so a cut-off E2 82 at the end gives two
        // U+FFFD.
        i += n == 0 ? 1 : n;
    }
    return out;
}

std::string_view trim_white_space(std::string_view utf8) {
    // Front: step over whole white-space sequences.
    for (;;) {
        char32_t c = 0;
        const std::size_t n = utf8.empty() ? 0 : sequence(utf8, 0, c);
        if (n == 0 || !is_white_space(c)) break;
        utf8.remove_prefix(n);
    }
    // Back: find the start of the last sequence.
    for (;;) {
        if (utf8.empty()) break;
        // Steps back over at most three continuation bytes, as a sequence has no more than four
        // bytes.
        std::size_t start = utf8.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(utf8[start]) >> 6) == 2 && utf8.size() - start < 4) --start;
        char32_t c = 0;
        const std::size_t n = sequence(utf8, start, c);
        // The sequence must reach exactly to the end; a stray continuation byte after "a" gives 1
        // against 2 and stops the trimming.
        if (n != utf8.size() - start || !is_white_space(c)) break;
        utf8.remove_suffix(n);
    }
    return utf8;
}

}  // namespace folio_harbor::account::text
