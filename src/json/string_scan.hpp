#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace folio_harbor::json::detail {

static_assert(std::endian::native == std::endian::little);

inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Length of the run at the start of `p` (n bytes) that holds no quote, backslash or control
// character: the part of a string literal that is copied as it is. `high_bits` gathers the
// bytes passed over; (high_bits & kHighBits) != 0 when one of them was not ASCII. Eight
// bytes are looked at together (the byte order of the machine must be little-endian).
inline std::size_t plain_string_run(const char* p, std::size_t n, std::uint64_t& high_bits) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    std::size_t i = 0;
    while (n - i >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        const std::uint64_t quote = w ^ (ones * '"');
        const std::uint64_t backslash = w ^ (ones * '\\');
        const std::uint64_t stop =
            ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((w - ones * 0x20) & ~w);
        if ((stop & kHighBits) != 0) {
            // A borrow only ever marks bytes after a byte that ends the run, so the lowest mark
            // is the first such byte.
            const int before = std::countr_zero(stop & kHighBits) / 8;
            high_bits |= w & ((std::uint64_t{1} << (8 * before)) - 1);
            return i + static_cast<std::size_t>(before);
        }
        high_bits |= w;
        i += 8;
    }
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x20 || c == '"' || c == '\\') break;
        high_bits |= c;
    }
    return i;
}

// Whether a word holds a quote, a backslash or a control character (byte order as above).
// Borrows mark only bytes after a byte that is one, so a mark means there is one.
[[gnu::always_inline]] inline bool word_needs_escape(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t quote = w ^ (ones * '"');
    const std::uint64_t backslash = w ^ (ones * '\\');
    const std::uint64_t stop = ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash) | ((w - ones * 0x20) & ~w);
    return (stop & kHighBits) != 0;
}

// Whether any of the n bytes at `p` is a quote, a backslash or a control character: the
// bytes are looked at a word at a time, the last word (or two half words, for 4 to 7
// bytes) overlapping the ones before, so that no byte is looked at alone.
[[gnu::always_inline]] inline bool needs_escape(const char* p, std::size_t n) {
    std::uint64_t w;
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8) {
            std::memcpy(&w, p + i, 8);
            if (word_needs_escape(w)) return true;
        }
        std::memcpy(&w, p + n - 8, 8);
        return word_needs_escape(w);
    }
    if (n >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, p, 4);
        std::memcpy(&tail, p + n - 4, 4);
        w = head | (std::uint64_t{tail} << 32);
    } else if (n != 0) {
        // The first, middle and last byte cover all of one to three; the rest are 'a'.
        w = 0x6161616161000000ull | static_cast<unsigned char>(p[0]) |
            (std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8) |
            (std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16);
    } else {
        return false;
    }
    return word_needs_escape(w);
}

// Copies the n bytes at `from` to `to` (not overlapping) without a library call or a loop for
// the short runs keys and values mostly are: two possibly overlapping words cover 8 to 16
// bytes, two half words 4 to 7.
[[gnu::always_inline]] inline void copy_short(char* to, const char* from, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
        std::memcpy(to, from, n);
    }
}

// Whether the n bytes at `a` and `b` are the same, for sizeof(Word) <= n <= 2 * sizeof(Word):
// the first and the last word of each, which overlap when n is short of two words.
template <typename Word>
[[gnu::always_inline]] inline bool same_two_words(const char* a, const char* b, std::size_t n) {
    Word a0;
    Word a1;
    Word b0;
    Word b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&a1, a + n - sizeof(Word), sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&b1, b + n - sizeof(Word), sizeof(Word));
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
}

// Whether the n bytes at `a` and `b` are the same, the same way.
[[gnu::always_inline]] inline bool same_short(const char* a, const char* b, std::size_t n) {
    if (n >= 8 && n <= 16) return same_two_words<std::uint64_t>(a, b, n);
    if (n >= 4 && n < 8) return same_two_words<std::uint32_t>(a, b, n);
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
    return std::memcmp(a, b, n) == 0;
}

}  // namespace folio_harbor::json::detail
