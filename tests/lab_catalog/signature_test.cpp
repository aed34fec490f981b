// The signed envelope check: the RFC 8032 vectors through the shipped path, every refusal
// with its variant, strict Base64, the asset bindings, and the ICC header check.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lab_catalog/envelope_builder.hpp"
#include "lab_catalog/signature.hpp"

namespace folio_harbor::lab_catalog {
namespace {

using test::EnvelopeParts;

// Turns two hex digits into one byte, so "af82" gives the bytes 0xaf and 0x82, and empty text
// gives an empty string. A single digit left at the end is dropped by the loop condition, and
// std::stoi throws if a pair does not start with a hex digit.
std::string from_hex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return bytes;
}

// The empty braces zero the key first. std::copy does not check the size of its target, so the hex
// must not decode to more bytes than public_key holds.
TrustedKey key_from_hex(std::string_view hex, std::string id = "rfc") {
    TrustedKey key{std::move(id), {}};
    const std::string bytes = from_hex(hex);
    std::copy(bytes.begin(), bytes.end(), key.public_key.begin());
    return key;
}

// RFC 8032 section 7.1, tests 1 to 3. Their messages are not catalogs, so a good signature
// gets past the check and stops at the manifest reader; a changed one stops at the signature.
TEST(EnvelopeSignature, TheRfc8032VectorsVerifyAndAChangedBitDoesNot) {
    struct Vector {
        const char* public_key;
        const char* message;
        const char* signature;
    };
    const Vector vectors[] = {
        {"d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f05"
         "95bbe24655141438e7a100b"},
        {"3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb"
         "4302aeeb00d291612bb0c00"},
        {"fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e97"
         "16ed28dc027beceea1ec40a"},
    };
    for (const Vector& v : vectors) {
        // The id given to the key by default, "rfc", must equal the envelope's key id below.
        // Otherwise the check would end at UnknownKey before looking at the signature.
        const std::vector<TrustedKey> keys{key_from_hex(v.public_key)};
        EnvelopeParts p;
        p.key_id = "rfc";
        // The signature covers the decoded message, not its Base64 text, so the published vectors
        // can be used unchanged.
        p.manifest_b64 = text::encode_base64(from_hex(v.message));
        std::string signature = from_hex(v.signature);
        p.signature_b64 = text::encode_base64(signature);
        const auto good = verify_envelope(test::envelope(p), keys);
        ASSERT_FALSE(good);
        // A Schema error that starts with "manifest: " means the signature was accepted and the
        // reader then refused the message. The two error kinds tell how far the check got.
        EXPECT_EQ(good.error().kind(), CatalogError::Kind::Schema) << v.message;
        EXPECT_TRUE(good.error().text().starts_with("manifest: ")) << good.error().text();

        // One flipped bit leaves the length at 64 bytes, and encoding it again keeps the Base64
        // canonical. The refusal therefore comes from the signature check and not from an earlier
        // test of form.
        signature[10] = static_cast<char>(signature[10] ^ 1);
        p.signature_b64 = text::encode_base64(signature);
        EXPECT_EQ(verify_envelope(test::envelope(p), keys).error().kind(), CatalogError::Kind::SignatureInvalid);
    }
}

TEST(EnvelopeSignature, AcceptsASignedCatalogWithItsDeclaredAsset) {
    const auto pair = test::key_pair();
    const std::string icc = test::icc_bytes();
    // An asset goes by the hex SHA-256 of its bytes. The manifest declares that name with a
    // length, and the envelope stores the bytes under the same name.
    const std::string name = sha256_hex(icc);
    const std::string text = test::manifest("lab-a", 1, {{name, icc.size()}});
    // The matching key stands second, so the check must pick by key id and not just try the first
    // entry.
    const std::vector<TrustedKey> keys{test::trusted(test::key_pair(9), "other"), test::trusted(pair)};
    const auto verified = verify_envelope(test::envelope(test::parts(pair, text, {icc})), keys);
    ASSERT_TRUE(verified) << verified.error().message();
    // The result keeps the exact bytes that were signed next to the parsed manifest. Writing the
    // manifest out again could change the bytes and break the signature.
    EXPECT_EQ(verified->manifest_bytes, text);
    EXPECT_EQ(verified->manifest.catalog_id, "lab-a");
    ASSERT_EQ(verified->assets.size(), 1u);
    EXPECT_EQ(verified->assets.at(name), icc);
}

TEST(EnvelopeSignature, RefusesEachFaultWithItsVariant) {
    const auto pair = test::key_pair();
    const std::vector<TrustedKey> keys{test::trusted(pair)};
    const std::string icc = test::icc_bytes();
    const std::string name = sha256_hex(icc);
    const std::string text = test::manifest("lab-a", 1, {{name, icc.size()}});
    // A valid envelope that every case below copies and then changes, so a refusal can be traced
    // to that one change.
    const EnvelopeParts good = test::parts(pair, text, {icc});

    // S + L: the same point with a non-canonical scalar.
    std::string s_plus_l = test::sign(pair, text);
    // The group order L of Ed25519, lowest byte first, which is also the byte order of the scalar
    // S in a signature.
    const unsigned char order[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                     0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                     0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
    unsigned carry = 0;
    // Adds L to S, which fills bytes 32 to 63 of the signature, and carries from byte to byte.
    // With S byte 0xff and order byte 0xed the sum is 0x1ec: 0xec is stored and 1 carried on.
    // Nothing is left over at the end, since S is below L and twice L still fits in 32 bytes.
    for (int i = 0; i < 32; ++i) {
        // The cast to unsigned char matters where char is signed: a byte from 0x80 up would
        // otherwise enter the sum as a negative number.
        const unsigned sum = static_cast<unsigned char>(s_plus_l[32 + i]) + order[i] + carry;
        s_plus_l[32 + i] = static_cast<char>(sum & 0xff);
        carry = sum >> 8;
    }

    struct Case {
        std::string name;
        // Receives both the envelope and the key list, because some faults lie in the document and
        // others in the keys it is checked against.
        std::function<void(EnvelopeParts&, std::vector<TrustedKey>&)> change;
        CatalogError::Kind kind;
        std::string text;  // the carried text, when it says something
    };
    // The kinds separate the stages. An unknown id, or an empty key list, names the envelope's key
    // id. Malformed Base64 is a Schema error, while a well-formed signature of the wrong length is
    // SignatureInvalid. Changed, missing and undeclared assets all come out as AssetHashMismatch.
    const Case cases[] = {
        {"plain format", [](auto& p, auto&) { p.format = "folioharbor.labcatalog"; }, CatalogError::Kind::Schema,
         "unsupported envelope format"},
        {"unknown key", [](auto& p, auto&) { p.key_id = "nobody"; }, CatalogError::Kind::UnknownKey, "nobody"},
        {"no keys", [](auto&, auto& k) { k.clear(); }, CatalogError::Kind::UnknownKey, "lab-key"},
        {"63-byte signature",
         [&](auto& p, auto&) { p.signature_b64 = text::encode_base64(test::sign(pair, text).substr(0, 63)); },
         CatalogError::Kind::SignatureInvalid, ""},
        {"S + L", [&](auto& p, auto&) { p.signature_b64 = text::encode_base64(s_plus_l); },
         CatalogError::Kind::SignatureInvalid, ""},
        {"small-order key", [](auto&, auto& k) { k[0].public_key = {1}; }, CatalogError::Kind::SignatureInvalid, ""},
        {"all-zero key", [](auto&, auto& k) { k[0].public_key = {}; }, CatalogError::Kind::SignatureInvalid, ""},
        {"another key", [](auto&, auto& k) { k[0].public_key = test::key_pair(8).public_key; },
         CatalogError::Kind::SignatureInvalid, ""},
        {"signature with a blank", [](auto& p, auto&) { p.signature_b64.insert(8, " "); }, CatalogError::Kind::Schema,
         "signatureB64 is not base64"},
        {"signature without padding", [](auto& p, auto&) { p.signature_b64.resize(p.signature_b64.size() - 2); },
         CatalogError::Kind::Schema, "signatureB64 is not base64"},
        {"signature trailing bits",
         [](auto& p, auto&) {
             // 64 bytes end in one character of 4 spare bits before "=="; make them non-zero.
             // Its alphabet index is a multiple of 16; the next letter sets a spare bit.
             const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
             // 64 bytes encode to 88 characters ending in "==", so the last character that carries
             // data is third from the end, at index 85.
             char& last = p.signature_b64[p.signature_b64.size() - 3];
             // The index is at most 48, so adding 1 stays inside the alphabet. A decoder that
             // ignored the spare bits would return the same 64 bytes, and the signature would then
             // pass.
             last = alphabet[alphabet.find(last) + 1];
         },
         CatalogError::Kind::Schema, "signatureB64 is not base64"},
        {"manifest with a line break", [](auto& p, auto&) { p.manifest_b64.insert(76, "\\n"); },
         CatalogError::Kind::Schema, "manifestB64 is not base64"},
        {"asset not base64", [&](auto& p, auto&) { p.assets_b64[name] = "@@@@"; }, CatalogError::Kind::Schema,
         "asset is not base64"},
        {"asset bytes changed",
         [&](auto& p, auto&) { p.assets_b64[name] = text::encode_base64(test::icc_bytes(256, 'q')); },
         CatalogError::Kind::AssetHashMismatch, name},
        {"asset missing", [&](auto& p, auto&) { p.assets_b64.clear(); }, CatalogError::Kind::AssetHashMismatch, name},
        {"asset undeclared",
         [&](auto& p, auto&) {
             // Stored under its own correct hash, so the missing declaration in the manifest is
             // its sole fault.
             const std::string extra = test::icc_bytes(300);
             p.assets_b64[sha256_hex(extra)] = text::encode_base64(extra);
         },
         CatalogError::Kind::AssetHashMismatch, ""},
    };
    for (const Case& c : cases) {
        // Fresh copies for each case keep one change from leaking into the next.
        EnvelopeParts p = good;
        std::vector<TrustedKey> k = keys;
        c.change(p, k);
        const auto result = verify_envelope(test::envelope(p), k);
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().kind(), c.kind) << c.name << ": " << result.error().message();
        // An empty expected text means that the text is not compared, not that it must be empty.
        if (!c.text.empty()) {
            EXPECT_EQ(result.error().text(), c.text) << c.name;
        }
    }

    // The declared length must match the bytes, even when the hash does.
    const std::string wrong_length = test::manifest("lab-a", 1, {{name, icc.size() + 1}});
    // parts() signs the altered manifest afresh, so the signature holds and the declared length is
    // the one thing wrong.
    const auto length = verify_envelope(test::envelope(test::parts(pair, wrong_length, {icc})), keys);
    ASSERT_FALSE(length);
    EXPECT_EQ(length.error().kind(), CatalogError::Kind::AssetHashMismatch);
    EXPECT_EQ(length.error().text(), name);
}

TEST(EnvelopeReader, NamesTheFaultOfTheJsonForm) {
    const auto pair = test::key_pair();
    const std::vector<TrustedKey> keys{test::trusted(pair)};
    struct Case {
        std::string text;
        std::string starts_with;
    };
    // The first row passes a plain manifest where an envelope is expected. Both forms have
    // "format", so "version" is the first key refused. The last row leaves open which fault of "{}
    // x" is reported and checks just the prefix.
    const Case cases[] = {
        {test::manifest(),
         "envelope: unknown field `version`, expected one of `format`, `keyId`, `manifestB64`, `signatureB64`, "
         "`assets` at line 1 column"},
        {R"({"format":"folioharbor.labcatalog.signed","manifestB64":"","signatureB64":""})",
         "envelope: missing field `keyId`"},
        {R"({"format":"a","format":"b"})", "envelope: duplicate field `format`"},
        {"42", "envelope: invalid type: integer `42`, expected struct Envelope"},
        {"{} x", "envelope: "},
    };
    for (const Case& c : cases) {
        const auto result = verify_envelope(c.text, keys);
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().kind(), CatalogError::Kind::Schema);
        EXPECT_TRUE(result.error().text().starts_with(c.starts_with)) << result.error().text();
    }
    // The array form in table order, without assets.
    const std::string text = test::manifest();
    const EnvelopeParts p = test::parts(pair, text);
    // Without field names the values are taken by position, so this order is fixed: format, key
    // id, manifest, signature. The assets come last and may be left off when there are none.
    const std::string array =
        "[\"" + p.format + "\",\"" + p.key_id + "\",\"" + p.manifest_b64 + "\",\"" + p.signature_b64 + "\"]";
    EXPECT_TRUE(verify_envelope(array, keys));
    // One byte over the limit. Blanks alone are not valid JSON either, so TooLarge rather than
    // Schema shows that the size is tested before parsing.
    EXPECT_EQ(verify_envelope(std::string(kMaxEnvelopeBytes + 1, ' '), keys).error().kind(),
              CatalogError::Kind::TooLarge);
}

TEST(StrictBase64, RefusesEverythingButPaddedCanonicalText) {
    // Two characters and "==" carry one byte, here zero. The second argument is the label that
    // appears in the error text.
    EXPECT_EQ(*decode("AA==", "x"), std::string(1, '\0'));
    EXPECT_EQ(*decode("", "x"), "");
    EXPECT_EQ(*decode("YWJj", "x"), "abc");
    // In turn: non-zero spare bits, missing and short padding, padding in the middle, a leading
    // blank, a trailing line break, an inner blank, padding after a full group, and the URL-safe
    // alphabet.
    for (std::string_view bad : {"AB==", "AA", "AA=", "AA==AA==", " AA==", "AA==\n", "YW Jj", "YWJj====", "YW-_"}) {
        const auto result = decode(bad, "label");
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(result.error().message(), "invalid catalog: label is not base64");
    }
}

TEST(IccHeader, AcceptsRgbDisplayPrinterAndSpaceProfilesOnly) {
    // 128 bytes is the length of an ICC header, so a profile of just that size passes and one of
    // 127 bytes fails.
    EXPECT_TRUE(validate_icc_header(test::icc_bytes(128)));
    EXPECT_TRUE(validate_icc_header(test::icc_bytes(200, 'x', "prtr")));
    EXPECT_EQ(validate_icc_header(test::icc_bytes(128).substr(0, 127)).error().text(),
              "ICC asset has no valid profile header");
    EXPECT_EQ(validate_icc_header(test::icc_bytes(200, 'x', "scnr")).error().text(),
              "ICC asset class must be printer, monitor or colour space");
    // The printer class was accepted above, so the colour space alone causes this refusal.
    EXPECT_EQ(validate_icc_header(test::icc_bytes(200, 'x', "prtr", "CMYK")).error().message(),
              "invalid catalog: only RGB ICC profiles are supported (CMYK arrives in v1.2)");
}

TEST(TrustedKeys, TheCarriedListReadsAndTheReaderIsStrict) {
    // The built-in list parses and holds no keys. Checking an envelope against it ends in
    // UnknownKey, as in the "no keys" case.
    EXPECT_TRUE(trusted_keys().empty());
    const auto pair = test::key_pair();
    // The key is an array of unsigned bytes and the encoder takes characters, hence the cast. The
    // length is passed because a key may contain zero bytes.
    const std::string b64 =
        text::encode_base64(std::string(reinterpret_cast<const char*>(pair.public_key.data()), pair.public_key.size()));
    const auto keys = read_trusted_keys(R"([{"keyId":"lab","publicKeyB64":")" + b64 + "\"}]");
    ASSERT_TRUE(keys) << keys.error().message();
    EXPECT_EQ((*keys)[0].public_key, pair.public_key);
    // The key itself is good; the extra "trusted" field is what gets it refused.
    EXPECT_FALSE(read_trusted_keys(R"([{"keyId":"lab","publicKeyB64":")" + b64 + R"(","trusted":true}])"));
    // "AAAA" is proper Base64 but decodes to 3 bytes, too few for a 32-byte Ed25519 key.
    EXPECT_FALSE(read_trusted_keys(R"([{"keyId":"lab","publicKeyB64":"AAAA"}])"));
    EXPECT_FALSE(read_trusted_keys(R"({"keyId":"lab"})"));
}

}  // namespace
}  // namespace folio_harbor::lab_catalog
