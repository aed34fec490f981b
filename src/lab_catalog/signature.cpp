/*
 * Checks a signed catalog before any of its content is used, and supplies the public keys that
 * check relies on. verify_envelope picks the key by id, decodes the manifest and signature,
 * verifies the signature over the raw manifest bytes, and only then parses those bytes and matches
 * the assets against them. Envelope and key entries are read through strict JSON field tables, and
 * both kinds of Base64 field pass through decode. The carried key list is parsed once on first use
 * and shared from then on.
 */
#include "lab_catalog/signature.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "color/digest.hpp"
#include "color/icc_header.hpp"
#include "json/record.hpp"
#include "lab_catalog/validate.hpp"

extern "C" {
// An array declared without a bound has no usable sizeof, so its length comes from the separate
// size symbol.
extern const char corvane_lab_catalog_trusted_keys[];
extern const unsigned long corvane_lab_catalog_trusted_keys_size;
}

namespace folio_harbor::lab_catalog {
namespace {

// The outer JSON document, still in text form. The keys of assets are the names that
// verify_envelope compares with each asset's hash; the values are Base64.
struct Envelope {
    std::string format;
    std::string key_id;
    std::string manifest_b64;
    std::string signature_b64;
    std::map<std::string, std::string> assets;
};

// Field table for the envelope, built once and returned by reference. Only assets has a default:
// an envelope without it can still pass, but only if its manifest declares no assets, because the
// last loop of verify_envelope refuses a declared asset that is absent.
[[maybe_unused]] const json::Fields<Envelope>& json_record(json::Tag<Envelope>) {
    static const json::Fields<Envelope> fields =
        json::Fields<Envelope>{
            "Envelope",
            json::field("format", &Envelope::format),
            json::field("keyId", &Envelope::key_id),
            json::field("manifestB64", &Envelope::manifest_b64),
            json::field("signatureB64", &Envelope::signature_b64),
            json::field_with_default("assets", &Envelope::assets),
        }
            .deny_unknown_fields();
    return fields;
}

// One entry of the key list as written in JSON. read_trusted_keys turns it into a TrustedKey with
// a fixed 32-byte array.
struct TrustedKeyEntry {
    std::string key_id;
    std::string public_key_b64;
};

[[maybe_unused]] const json::Fields<TrustedKeyEntry>& json_record(json::Tag<TrustedKeyEntry>) {
    static const json::Fields<TrustedKeyEntry> fields =
        json::Fields<TrustedKeyEntry>{
            "TrustedKey",
            json::field("keyId", &TrustedKeyEntry::key_id),
            json::field("publicKeyB64", &TrustedKeyEntry::public_key_b64),
        }
            .deny_unknown_fields();
    return fields;
}

// sodium_init returns 0 on the first call, 1 when the library is already set up and -1 on failure,
// so both 0 and 1 count as ready. The static runs it once even with several threads. Failure ends
// the process, since no signature could be checked.
void ensure_sodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        std::fputs("libsodium could not be initialised\n", stderr);
        std::abort();
    }
}

const unsigned char* as_uchar(std::string_view bytes) { return reinterpret_cast<const unsigned char*>(bytes.data()); }

}  // namespace

std::string sha256_hex(std::string_view bytes) {
    return color::sha256_hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

std::expected<std::string, CatalogError> decode(std::string_view text, std::string_view label) {
    ensure_sodium();
    const auto refuse = [&] { return std::unexpected(CatalogError::schema(std::string(label) + " is not base64")); };
    // Padding is required, so only whole groups of four characters can be valid.
    if (text.size() % 4 != 0) return refuse();
    // Four characters yield at most three bytes, so the buffer fits the largest result. "TWE="
    // gets three bytes here, is decoded to two, and the resize below cuts the spare one.
    std::string bytes(text.size() / 4 * 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // When an end pointer is passed, libsodium may stop at a foreign character and still report
    // success. Comparing end with the end of the text refuses such a partial decode. The null
    // argument means that no characters are ignored, so line breaks fail too.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return refuse();
    bytes.resize(length);
    return bytes;
}

std::expected<void, CatalogError> validate_icc_header(std::span<const std::uint8_t> bytes) {
    if (auto header = color::validate_icc_header(bytes); !header)
        return std::unexpected(CatalogError::schema(header.error().message));
    return {};
}

std::expected<void, CatalogError> validate_icc_header(std::string_view bytes) {
    return validate_icc_header(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Returns a catalog only when every step passes. The manifest must not be parsed before its
// signature holds, so a bad signature is reported even if the manifest is malformed as well.
std::expected<VerifiedCatalog, CatalogError> verify_envelope(std::string_view bytes,
                                                             std::span<const TrustedKey> trusted_keys) {
    ensure_sodium();
    if (bytes.size() > kMaxEnvelopeBytes) return std::unexpected(CatalogError::too_large());
    auto envelope = json::read_from_text<Envelope>(bytes);
    if (!envelope) return std::unexpected(CatalogError::schema("envelope: " + envelope.error().message()));
    if (envelope->format != kEnvelopeFormat)
        return std::unexpected(CatalogError::schema("unsupported envelope format"));

    const TrustedKey* key = nullptr;
    // The first entry with a matching id is used; a later one with the same id is never tried.
    for (const TrustedKey& candidate : trusted_keys)
        if (candidate.key_id == envelope->key_id) {
            key = &candidate;
            break;
        }
    if (key == nullptr) return std::unexpected(CatalogError::unknown_key(envelope->key_id));

    auto manifest_bytes = decode(envelope->manifest_b64, "manifestB64");
    if (!manifest_bytes) return std::unexpected(std::move(manifest_bytes).error());
    envelope->manifest_b64 = {};
    const auto signature = decode(envelope->signature_b64, "signatureB64");
    if (!signature) return std::unexpected(signature.error());
    // crypto_sign_verify_detached takes no signature length and reads crypto_sign_BYTES, so a
    // shorter string would be read past its end.
    if (signature->size() != crypto_sign_BYTES) return std::unexpected(CatalogError::signature_invalid());
    if (crypto_core_ed25519_is_valid_point(key->public_key.data()) != 1)
        return std::unexpected(CatalogError::signature_invalid());
    if (crypto_sign_verify_detached(as_uchar(*signature), as_uchar(*manifest_bytes), manifest_bytes->size(),
                                    key->public_key.data()) != 0)
        return std::unexpected(CatalogError::signature_invalid());

    auto manifest = parse_and_validate(*manifest_bytes);
    if (!manifest) return std::unexpected(std::move(manifest).error());

    // The signed bytes are kept beside the parsed form, because the store writes exactly these
    // bytes to disk.
    VerifiedCatalog verified{std::move(*manifest), std::move(*manifest_bytes), {}};
    for (auto& [name, text] : envelope->assets) {
        auto asset = decode(text, "asset");
        if (!asset) return std::unexpected(std::move(asset).error());
        text = {};
        const auto declared = verified.manifest.assets.find(name);
        // An asset must hash to its own name, be declared under it and have the declared length.
        // The hash is lower-case hexadecimal, so a name in upper case fails. The end test has to
        // come before declared is dereferenced.
        if (sha256_hex(*asset) != name || declared == verified.manifest.assets.end() ||
            declared->second.byte_length != asset->size())
            return std::unexpected(CatalogError::asset_hash_mismatch(name));
        verified.assets.emplace(name, std::move(*asset));
    }
    // The loop above refuses extra assets; this one refuses missing ones, so both maps hold the
    // same names on success.
    for (const auto& [name, asset] : verified.manifest.assets)
        if (!verified.assets.contains(name)) return std::unexpected(CatalogError::asset_hash_mismatch(name));
    return verified;
}

std::expected<std::vector<TrustedKey>, CatalogError> read_trusted_keys(std::string_view text) {
    auto entries = json::read_from_text<std::vector<TrustedKeyEntry>>(text);
    if (!entries) return std::unexpected(CatalogError::schema("trusted keys: " + entries.error().message()));
    std::vector<TrustedKey> keys;
    for (const TrustedKeyEntry& entry : *entries) {
        auto key = decode(entry.public_key_b64, "publicKeyB64");
        if (!key) return std::unexpected(std::move(key).error());
        // The destination array holds 32 bytes, so the copy below depends on this length check.
        if (key->size() != 32) return std::unexpected(CatalogError::schema("publicKeyB64 must hold 32 bytes"));
        TrustedKey trusted{entry.key_id, {}};
        std::copy(key->begin(), key->end(), trusted.public_key.begin());
        keys.push_back(std::move(trusted));
    }
    return keys;
}

// The span points into a static vector, so callers need not keep anything alive. A carried list
// that cannot be read stops the process instead of yielding an empty list.
std::span<const TrustedKey> trusted_keys() {
    static const std::vector<TrustedKey> keys = [] {
        auto read = read_trusted_keys({corvane_lab_catalog_trusted_keys, corvane_lab_catalog_trusted_keys_size});
        if (!read) {
            std::fputs("carried trusted keys are valid\n", stderr);
            std::abort();
        }
        return std::move(*read);
    }();
    return keys;
}

}  // namespace folio_harbor::lab_catalog
