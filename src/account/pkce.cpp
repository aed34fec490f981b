/*
 * Makes the verifier and challenge of a PKCE exchange. Random bytes from the kernel become the
 * verifier's text, and it is that text, not the raw bytes, that is hashed for the challenge. Both
 * 32-byte values pass through the one encoder here. Nothing is kept between calls, so the caller
 * holds on to the verifier.
 */
#include "account/pkce.hpp"

#include <sys/random.h>
#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <openssl/sha.h>

namespace folio_harbor::account::pkce {

std::string base64url(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // The unpadded length, rounded up: 32 bytes give (128 + 2) / 3 = 43, ten full groups of 4
    // characters and 3 more for the two bytes left over.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte left fills two characters, the last 4 bits being zero; no '=' is added.
    if (rest == 1) {
        const std::uint32_t n = std::uint32_t{bytes[i]} << 16;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
    } else if (rest == 2) {
        const std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
    }
    return out;
}

std::expected<std::string, AccountError> verifier() {
    std::array<std::uint8_t, 32> bytes{};
    std::size_t filled = 0;
    // getrandom may give fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from `filled`.
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(AccountError{AccountError::Kind::Random, std::string(std::strerror(errno))});
        }
        filled += static_cast<std::size_t>(got);
    }
    return base64url(bytes);
}

std::string challenge(std::string_view verifier) {
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
    return base64url(digest);
}

}  // namespace folio_harbor::account::pkce
