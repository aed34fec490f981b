// Checks arbitrary bytes as a signed catalog envelope against one trusted key. The check
// never crashes, and the input caps every allocation: the Base64 decodes are at most three
// quarters of their texts. Half of the inputs are also wrapped as the manifest of an
// envelope that this key really signed, so the manifest and asset checks behind the
// signature are reached too.

#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lab_catalog/signature.hpp"
#include "text/base64.hpp"

namespace catalog = folio_harbor::lab_catalog;

namespace {

struct Key {
    std::array<std::uint8_t, 32> public_key{};
    std::array<std::uint8_t, 64> secret_key{};
};

const Key& key() {
    static const Key k = [] {
        if (sodium_init() < 0) __builtin_trap();
        Key made;
        std::array<std::uint8_t, 32> seed{};
        seed.fill(42);
        crypto_sign_seed_keypair(made.public_key.data(), made.secret_key.data(), seed.data());
        return made;
    }();
    return k;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const catalog::TrustedKey trusted{"fuzz", key().public_key};
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    (void)catalog::verify_envelope(input, {&trusted, 1});
    if (size == 0 || (data[0] & 1) == 0) return 0;

    // The rest of the input as a manifest this key signed, with itself as the one asset.
    const std::string_view manifest = input.substr(1);
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size(),
                         key().secret_key.data());
    const std::string envelope = R"({"format":"folioharbor.labcatalog.signed","keyId":"fuzz","manifestB64":")" +
                                 folio_harbor::text::encode_base64(manifest) + R"(","signatureB64":")" +
                                 folio_harbor::text::encode_base64(signature) + R"(","assets":{")" +
                                 catalog::sha256_hex(manifest) + R"(":")" +
                                 folio_harbor::text::encode_base64(manifest) + R"("}})";
    (void)catalog::verify_envelope(envelope, {&trusted, 1});
    return 0;
}
