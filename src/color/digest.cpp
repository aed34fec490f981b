/*
 * Hashes the bytes in one call, then writes each digest byte high half first, so 0x0A becomes "0a"
 * and the leading zero is kept.
 */
#include "color/digest.hpp"

#include <array>

#include <openssl/sha.h>

namespace folio_harbor::color {

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
    SHA256(bytes.data(), bytes.size(), digest.data());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (unsigned char b : digest) {
        out += kHex[b >> 4];
        out += kHex[b & 0xF];
    }
    return out;
}

}  // namespace folio_harbor::color
