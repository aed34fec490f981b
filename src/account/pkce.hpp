#pragma once

// PKCE (S256) for the browser sign-in: a verifier of 32 secure random bytes and its challenge,
// both written in unpadded URL-safe Base64.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "account/account_error.hpp"

namespace folio_harbor::account::pkce {

[[nodiscard]] std::string base64url(std::span<const std::uint8_t> bytes);
// 43 characters, or "account.random: " and the system's description.
[[nodiscard]] std::expected<std::string, AccountError> verifier();
// Base64url of the SHA-256 of the verifier's characters.
[[nodiscard]] std::string challenge(std::string_view verifier);

}  // namespace folio_harbor::account::pkce
