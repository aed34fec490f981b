#pragma once

// Signed envelopes for the tests: a key pair from a fixed seed, a small valid manifest, and
// an ICC-shaped asset. Each piece can be replaced to make the envelope wrong in one way.

#include <sodium.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "lab_catalog/signature.hpp"
#include "text/base64.hpp"

namespace folio_harbor::lab_catalog::test {

struct KeyPair {
    std::array<std::uint8_t, 32> public_key{};
    std::array<std::uint8_t, 64> secret_key{};
};

inline KeyPair key_pair(std::uint8_t seed_byte = 7) {
    if (sodium_init() < 0) std::abort();
    std::array<std::uint8_t, 32> seed{};
    seed.fill(seed_byte);
    KeyPair pair;
    crypto_sign_seed_keypair(pair.public_key.data(), pair.secret_key.data(), seed.data());
    return pair;
}

inline TrustedKey trusted(const KeyPair& pair, std::string key_id = "lab-key") {
    return {std::move(key_id), pair.public_key};
}

inline std::string sign(const KeyPair& pair, const std::string& message) {
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         pair.secret_key.data());
    return signature;
}

// A profile header that passes the ICC check (RGB display profile), padded to `size` bytes.
inline std::string icc_bytes(std::size_t size = 256, char fill = 'p', const char* device_class = "mntr",
                             const char* colour_space = "RGB ") {
    std::string bytes(size, fill);
    bytes.replace(12, 4, device_class);
    bytes.replace(16, 4, colour_space);
    bytes.replace(36, 4, "acsp");
    return bytes;
}

// A valid catalog document; `assets` maps names to byte lengths, and the first paper uses
// the first asset when there is one.
inline std::string manifest(const std::string& catalog_id = "lab-a", std::uint32_t version = 1,
                            const std::map<std::string, std::size_t>& assets = {},
                            const std::string& min_app_version = "0.9.0") {
    std::string declared;
    for (const auto& [name, length] : assets) {
        if (!declared.empty()) declared += ",";
        declared += "\"" + name + R"(":{"kind":"icc","byteLength":)" + std::to_string(length) + "}";
    }
    const std::string profile =
        assets.empty() ? R"("builtInProfile":"srgb")" : R"("icc":")" + assets.begin()->first + "\"";
    return R"({"format":"folioharbor.labcatalog","version":2,"catalogId":")" + catalog_id + R"(","catalogVersion":)" +
           std::to_string(version) +
           R"(,"publisher":"Lab A","publishedAtIso":"2026-11-03T00:00:00Z","minAppVersion":")" + min_app_version +
           R"(","labs":[{"id":"a","name":"A","products":[{"id":"p","name":"P",)"
           R"("sizes":[{"id":"s","label":"S","trimMm":[200,200],"bleedMm":3,"safeMm":5,"gutterMm":0}],)"
           R"("papers":[{"id":"g","name":"G","sheetCaliperMm":0.2,)" +
           profile +
           R"(,"intent":"perceptual","blackPointCompensation":false,"handling":"convert_embed"}],)"
           R"("coverOptions":[],"pageRule":{"min":20,"max":40,"step":2},)"
           R"("output":{"format":"pdf","dpi":300,"spreadMode":"spread","fileNaming":"{album}","maxFileMb":100},)"
           R"("spine":{"kind":"formula","boardMm":3,"allowanceMm":1,"roundToMm":0.5}}]}],"assets":{)" +
           declared + "}}";
}

struct EnvelopeParts {
    std::string format = std::string(kEnvelopeFormat);
    std::string key_id = "lab-key";
    std::string manifest_b64;
    std::string signature_b64;
    std::map<std::string, std::string> assets_b64;
};

// The parts of a correct envelope of `manifest_text` signed by `pair`, with the assets' bytes.
inline EnvelopeParts parts(const KeyPair& pair, const std::string& manifest_text,
                           const std::vector<std::string>& assets = {}) {
    EnvelopeParts p;
    p.manifest_b64 = text::encode_base64(manifest_text);
    p.signature_b64 = text::encode_base64(sign(pair, manifest_text));
    for (const std::string& bytes : assets) p.assets_b64[sha256_hex(bytes)] = text::encode_base64(bytes);
    return p;
}

inline std::string envelope(const EnvelopeParts& p) {
    std::string assets;
    for (const auto& [name, b64] : p.assets_b64) {
        if (!assets.empty()) assets += ",";
        assets += "\"" + name + "\":\"" + b64 + "\"";
    }
    return R"({"format":")" + p.format + R"(","keyId":")" + p.key_id + R"(","manifestB64":")" + p.manifest_b64 +
           R"(","signatureB64":")" + p.signature_b64 + R"(","assets":{)" + assets + "}}";
}

}  // namespace folio_harbor::lab_catalog::test
