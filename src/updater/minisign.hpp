#pragma once

// Minisign signatures, checked with libsodium: an Ed25519 signature over the BLAKE2b-512 digest
// of the file ("ED"), and a second, global signature over that signature and the trusted
// comment, so the comment (which names the version) cannot be swapped. Only the prehashed
// form is accepted; the legacy "Ed" form, which signs the whole file at once, is refused.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace folio_harbor::updater {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// The base64 text of a public key (the second line of a minisign ".pub" file), or the whole
// file's text. An error text when it does not decode to an Ed25519 key.
[[nodiscard]] std::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// A ".minisig" file's text: untrusted comment, signature, trusted comment, global signature.
[[nodiscard]] std::expected<Signature, std::string> parse_signature(std::string_view text);

// The trusted comment once its global signature checks with `key` and the key ids match.
[[nodiscard]] std::expected<std::string, std::string> verify_trusted_comment(const Signature& signature,
                                                                             const PublicKey& key);

// Checks the signature of the file's exact bytes (read in pieces, through the file layer)
// and of its trusted comment; the trusted comment on success.
[[nodiscard]] std::expected<std::string, std::string> verify_file(const std::filesystem::path& file,
                                                                  const Signature& signature, const PublicKey& key);

}  // namespace folio_harbor::updater
