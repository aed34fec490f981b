#pragma once

// Where the per-load nonces of the content security policy come from.

#include <cstdint>
#include <expected>
#include <string>

namespace folio_harbor::config {

class NonceSource {
public:
    virtual ~NonceSource() = default;
    // One fresh nonce, or the reason none could be made.
    virtual std::expected<std::uint64_t, std::string> next_nonce() = 0;
};

// 8 bytes from the kernel's entropy source (getrandom(2)) read as an unsigned 64-bit integer.
class SystemNonceSource final : public NonceSource {
public:
    std::expected<std::uint64_t, std::string> next_nonce() override;
};

}  // namespace folio_harbor::config
