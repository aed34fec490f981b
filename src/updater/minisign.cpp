/*
 * Decodes minisign keys and signatures and checks a file against them. The two parsers split the
 * text into lines, decode the base64 ones and copy the bytes into fixed-size arrays. verify_file
 * takes those results, has verify_trusted_comment check the key id and the comment, and only then
 * hashes the file and checks the digest. Failures come back as error texts, and the one shared
 * state is libsodium's start-up.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/fs/read.hpp"

namespace folio_harbor::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
// The closing space belongs to the prefix: what follows it is the signed comment, byte for byte.
constexpr std::string_view kTrusted = "trusted comment: ";
constexpr std::size_t kPiece = 1 << 16;  // stays in the L2 cache while it is hashed

// sodium_init returns 1 when the library is already running, hence >= 0. The static runs it once,
// even with several threads, and a failure is remembered.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string_view trim_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    return line;
}

// The views point into `text`, which must outlive them. "a\nb\n" gives two lines, with no empty
// one at the end.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::expected<std::vector<std::uint8_t>, std::string> base64(std::string_view text, std::size_t expected_size) {
    std::vector<std::uint8_t> out(expected_size + 3);
    std::size_t size = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character without failing, so the
    // end is compared to reject trailing text. The size must match exactly, which also turns away
    // an empty text.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || size != expected_size) {
        return std::unexpected(std::string("not a minisign value"));
    }
    out.resize(size);
    return out;
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
    if (!sodium_ready()) return std::unexpected(std::string("the crypto library could not start"));
    std::string_view value;
    // Takes the first line that is neither blank nor a comment, so a bare key and a whole file
    // both work. If there is none, the empty value fails to decode.
    for (const auto raw : lines_of(text)) {
        const auto line = trim_line(raw);
        if (line.empty() || line.starts_with(kUntrusted)) continue;
        value = line;
        break;
    }
    // 42 bytes: 2 for the algorithm, 8 for the key id, 32 for the key.
    auto bytes = base64(value, 42);
    if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return std::unexpected(std::string("the public key is not an Ed25519 minisign key"));
    PublicKey key;
    std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
    std::copy_n(bytes->begin() + 10, 32, key.key.begin());
    return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
    if (!sodium_ready()) return std::unexpected(std::string("the crypto library could not start"));
    const auto lines = lines_of(text);
    std::vector<std::string_view> kept;
    for (const auto raw : lines) {
        const auto line = trim_line(raw);
        // The untrimmed line is kept because spaces at the end of the trusted comment are part of
        // what was signed. Only the "\r" of a CRLF ending is dropped, and blank lines do not count
        // towards the four.
        if (!line.empty()) kept.push_back(raw.ends_with('\r') ? raw.substr(0, raw.size() - 1) : raw);
    }
    if (kept.size() != 4 || !kept[0].starts_with(kUntrusted) || !kept[2].starts_with(kTrusted))
        return std::unexpected(std::string("the signature is not a minisign signature"));
    // 74 bytes: 2 for the algorithm, 8 for the key id, 64 for the signature. The global signature
    // below is a bare 64.
    auto sig = base64(trim_line(kept[1]), 74);
    if (!sig) return std::unexpected(std::string("the signature cannot be decoded"));
    if ((*sig)[0] != 'E' || (*sig)[1] != 'D')
        return std::unexpected(std::string("the signature is not of the prehashed Ed25519 kind"));
    auto global = base64(trim_line(kept[3]), 64);
    if (!global) return std::unexpected(std::string("the trusted comment's signature cannot be decoded"));
    Signature out;
    std::copy_n(sig->begin() + 2, 8, out.key_id.begin());
    std::copy_n(sig->begin() + 10, 64, out.signature.begin());
    out.trusted_comment = std::string(kept[2].substr(kTrusted.size()));
    std::copy_n(global->begin(), 64, out.global_signature.begin());
    return out;
}

std::expected<std::string, std::string> verify_trusted_comment(const Signature& signature, const PublicKey& key) {
    if (!sodium_ready()) return std::unexpected(std::string("the crypto library could not start"));
    // Gives a clearer message than a failed check would; matching ids alone prove nothing, the
    // signature below decides.
    if (signature.key_id != key.key_id) return std::unexpected(std::string("the signature was made with another key"));
    // The signed message is the 64 signature bytes followed directly by the comment, so a comment
    // of 10 characters makes 74 bytes.
    std::vector<std::uint8_t> message(signature.signature.begin(), signature.signature.end());
    message.insert(message.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), message.data(), message.size(),
                                    key.key.data()) != 0) {
        return std::unexpected(std::string("the trusted comment's signature does not verify"));
    }
    return signature.trusted_comment;
}

std::expected<std::string, std::string> verify_file(const std::filesystem::path& file, const Signature& signature,
                                                    const PublicKey& key) {
    // Comes first because it is cheap: a wrong key or altered comment is found before a large file
    // is read. It also starts libsodium for the calls below.
    auto comment = verify_trusted_comment(signature, key);
    if (!comment) return comment;
    auto opened = platform::fs::open_regular_file(file, platform::fs::FollowLinks::No);
    if (!opened) return std::unexpected("the package cannot be read: " + opened.error().message());
    crypto_generichash_state state;
    // No key, and the 64-byte maximum length, which gives BLAKE2b-512.
    crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<std::byte> buffer(kPiece);
    for (;;) {
        auto got = platform::fs::read_up_to(opened->fd.get(), buffer);
        if (!got) return std::unexpected("the package cannot be read: " + got.error().message());
        if (*got == 0) break;
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()), *got);
        // A piece that does not fill the buffer is taken as the last. 150,000 bytes arrive as
        // 65,536, 65,536 and 18,928; a file of exactly 65,536 needs a second read that returns 0.
        if (*got < buffer.size()) break;
    }
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    // The signature covers the digest, not the file's bytes, so memory use does not grow with the
    // package.
    if (crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data()) != 0)
        return std::unexpected(std::string("the package's signature does not verify"));
    return comment;
}

}  // namespace folio_harbor::updater
