#pragma once

// The signed catalog envelope: a catalog document (the manifest) in Base64, an Ed25519
// signature over the manifest's exact bytes, the id of the signing key and the catalog's ICC
// files in Base64. verify_envelope proves it, first failure wins:
//
//   size (64 MiB) → JSON form → envelope format → trusted key by id → Base64 of manifest
//   and signature → 64-byte signature → valid public key point → strict Ed25519 (libsodium:
//   S < L, no small-order or non-canonical points) → manifest read and validated → each
//   asset decoded, hashed to its name and declared with its length → nothing declared missing.
//
// Only the manifest is signed; the assets are bound to it by their SHA-256 names. The keys
// come from the caller: the import uses the list carried in resources/lab-catalog, tests
// their own. There is no way around the check.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lab_catalog/catalog_error.hpp"
#include "lab_catalog/schema.hpp"

namespace folio_harbor::lab_catalog {

inline constexpr std::size_t kMaxEnvelopeBytes = 67'108'864;
inline constexpr std::string_view kEnvelopeFormat = "folioharbor.labcatalog.signed";

struct TrustedKey {
    std::string key_id;
    std::array<std::uint8_t, 32> public_key{};
};

struct VerifiedCatalog {
    LabCatalogManifest manifest;
    std::string manifest_bytes;                 // exactly as signed
    std::map<std::string, std::string> assets;  // name → bytes, exactly those declared
};

[[nodiscard]] std::expected<VerifiedCatalog, CatalogError> verify_envelope(std::string_view bytes,
                                                                           std::span<const TrustedKey> trusted_keys);

// Standard Base64 with "=" padding, zero trailing bits and nothing else in the text; a
// failure is Schema "<label> is not base64".
[[nodiscard]] std::expected<std::string, CatalogError> decode(std::string_view text, std::string_view label);

// The colour subsystem's ICC header check, failing as Schema with its text.
[[nodiscard]] std::expected<void, CatalogError> validate_icc_header(std::span<const std::uint8_t> bytes);
[[nodiscard]] std::expected<void, CatalogError> validate_icc_header(std::string_view bytes);

// SHA-256 as 64 lower-case hexadecimal digits.
[[nodiscard]] std::string sha256_hex(std::string_view bytes);

// The signing keys the program trusts (resources/lab-catalog/trusted-keys.json: an array of
// {"keyId", "publicKeyB64"} with 32-byte keys), read strictly once per process.
[[nodiscard]] std::span<const TrustedKey> trusted_keys();
// The same reading over any text, for the carried list and its tests.
[[nodiscard]] std::expected<std::vector<TrustedKey>, CatalogError> read_trusted_keys(std::string_view text);

}  // namespace folio_harbor::lab_catalog
