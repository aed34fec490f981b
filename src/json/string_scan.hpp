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

}  // namespace folio_harbor::json::detail
