/*
 * Feeds bytes into one running BLAKE3 state and reads digests out of it as raw bytes or hex text.
 * The typed update overloads and update_u64_le all end in the pointer-and-size update, and the
 * one-shot helpers and blake3_file run a temporary hasher over their input. The finalize calls
 * leave the state unchanged, so feeding can continue after a digest is taken.
 */
#include "platform/blake3_hash.hpp"

#include <vector>

#include "platform/fs/read.hpp"

namespace folio_harbor::platform {

Blake3Hasher::Blake3Hasher() { blake3_hasher_init(&state_); }

Blake3Hasher Blake3Hasher::keyed(std::span<const std::uint8_t, kBlake3KeySize> key) {
    Blake3Hasher hasher;
    // The constructor has already set up the unkeyed state; this replaces it, so it must come
    // before the first update.
    blake3_hasher_init_keyed(&hasher.state_, key.data());
    return hasher;
}

Blake3Hasher& Blake3Hasher::update(const void* data, std::size_t size) {
    // An empty span or view may carry a null pointer, so zero bytes never reach the library.
    if (size > 0) blake3_hasher_update(&state_, data, size);
    return *this;
}

Blake3Hasher& Blake3Hasher::update(std::span<const std::byte> bytes) { return update(bytes.data(), bytes.size()); }

Blake3Hasher& Blake3Hasher::update(std::span<const std::uint8_t> bytes) { return update(bytes.data(), bytes.size()); }

Blake3Hasher& Blake3Hasher::update(std::string_view bytes) { return update(bytes.data(), bytes.size()); }

Blake3Hasher& Blake3Hasher::update_u64_le(std::uint64_t value) {
    std::array<std::uint8_t, 8> bytes{};
    // Shifting works on the value, so the bytes are the same on a host of either byte order:
    // 0x0102 feeds 02, 01 and six zeros.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return update(bytes.data(), bytes.size());
}

Blake3Digest Blake3Hasher::finalize() const {
    Blake3Digest digest{};
    blake3_hasher_finalize(&state_, digest.data(), digest.size());
    return digest;
}

std::string Blake3Hasher::finalize_hex() const { return to_hex(finalize()); }

void Blake3Hasher::finalize_into(std::span<std::uint8_t> out) const {
    if (!out.empty()) blake3_hasher_finalize(&state_, out.data(), out.size());
}

void Blake3Hasher::reset() { blake3_hasher_reset(&state_); }

std::string to_hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // The high half comes first: 0xAF becomes "af".
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0f]);
    }
    return text;
}

Blake3Digest blake3_digest(std::span<const std::byte> bytes) { return Blake3Hasher().update(bytes).finalize(); }

Blake3Digest blake3_digest(std::string_view bytes) { return Blake3Hasher().update(bytes).finalize(); }

std::string blake3_hex(std::span<const std::byte> bytes) { return to_hex(blake3_digest(bytes)); }

std::string blake3_hex(std::string_view bytes) { return to_hex(blake3_digest(bytes)); }

std::expected<Blake3Digest, std::error_code> blake3_file(const std::filesystem::path& path) {
    auto file = fs::open_regular_file(path, fs::FollowLinks::Yes);
    if (!file) return std::unexpected(file.error().code());
    Blake3Hasher hasher;
    std::vector<std::byte> buffer(64 * 1024);
    for (;;) {
        auto got = fs::read_up_to(file->fd.get(), buffer);
        if (!got) return std::unexpected(got.error().code());
        hasher.update(std::span<const std::byte>(buffer).first(*got));
        // A piece shorter than the buffer is taken as the end. A file of exactly 131,072 bytes
        // therefore needs a third read, which gets 0 bytes and adds nothing to the hash.
        if (*got < buffer.size()) break;
    }
    return hasher.finalize();
}

}  // namespace folio_harbor::platform
