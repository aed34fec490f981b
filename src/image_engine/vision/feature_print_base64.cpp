/*
 * Converts bytes to padded base64 text and back. The decode table is built from the encoder's
 * alphabet at compile time, so both directions agree.
 */
#include "image_engine/vision/feature_print_base64.hpp"

#include <array>

namespace folio_harbor::image_engine::vision::feature_print_base64 {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> decode_table() {
    std::array<std::int8_t, 256> table{};
    // -1 marks characters outside the alphabet. The padding sign is among them, so decode has to
    // handle it before the lookup.
    table.fill(-1);
    for (std::size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<unsigned char>(kAlphabet[i])] = std::int8_t(i);
    return table;
}
constexpr auto kTable = decode_table();

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One leftover byte fills two characters and two bytes fill three, with zero bits below:
        // the single byte 0x4D gives TQ==.
        std::uint32_t v = std::uint32_t(bytes[i]) << 16;
        if (rest == 2) v |= std::uint32_t(bytes[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Spaces and line breaks are refused like other foreign characters, and empty text gives an empty
// vector.
std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::unexpected(std::string("base64 length is not a multiple of 4"));
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    const std::size_t groups = text.size() / 4;
    for (std::size_t g = 0; g < groups; ++g) {
        const bool last = g + 1 == groups;
        std::uint32_t v = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[g * 4 + k];
            if (c == '=') {
                // Padding may stand in the last two places of the last group and nowhere else.
                if (!last || k < 2) return std::unexpected(std::string("invalid base64 padding"));
                ++padding;
                // Shifting for padding too keeps the real digits at the top of the 24 bits, so the
                // first byte sits at v >> 16 with or without padding.
                v <<= 6;
                continue;
            }
            const std::int8_t d = kTable[static_cast<unsigned char>(c)];
            if (d < 0) return std::unexpected(std::string("invalid base64 character"));
            // A character after "=" in the last group ("ab=c") is misplaced padding.
            if (padding > 0) return std::unexpected(std::string("invalid base64 padding"));
            v = (v << 6) | std::uint32_t(d);
        }
        out.push_back(std::uint8_t(v >> 16));
        if (padding < 2) out.push_back(std::uint8_t(v >> 8));
        if (padding < 1) out.push_back(std::uint8_t(v));
    }
    return out;
}

}  // namespace folio_harbor::image_engine::vision::feature_print_base64
