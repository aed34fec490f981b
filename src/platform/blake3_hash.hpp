#pragma once

// A small C++ face on the BLAKE3 C implementation: an incremental hasher, one-shot
// helpers and lower-case hexadecimal output.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "blake3.h"

namespace folio_harbor::platform {

inline constexpr std::size_t kBlake3DigestSize = BLAKE3_OUT_LEN;  // 32 bytes
inline constexpr std::size_t kBlake3KeySize = BLAKE3_KEY_LEN;     // 32 bytes

using Blake3Digest = std::array<std::uint8_t, kBlake3DigestSize>;

class Blake3Hasher {
public:
    // The plain (unkeyed) hash.
    Blake3Hasher();
    // The keyed hash, for a 32-byte key.
    [[nodiscard]] static Blake3Hasher keyed(std::span<const std::uint8_t, kBlake3KeySize> key);

    Blake3Hasher& update(std::span<const std::byte> bytes);
    Blake3Hasher& update(std::span<const std::uint8_t> bytes);
    Blake3Hasher& update(std::string_view bytes);
    Blake3Hasher& update(const void* data, std::size_t size);
    // Feeds the 8 little-endian bytes of a number.
    Blake3Hasher& update_u64_le(std::uint64_t value);

    // The 32-byte digest of everything fed so far; the hasher may go on being fed.
    [[nodiscard]] Blake3Digest finalize() const;
    // The digest as 64 lower-case hexadecimal digits.
    [[nodiscard]] std::string finalize_hex() const;
    // Extended output: fills `out` with as many output bytes as it holds.
    void finalize_into(std::span<std::uint8_t> out) const;

    // Back to the state right after construction (the key, if any, is kept).
    void reset();

private:
    blake3_hasher state_;
};

// Lower-case hexadecimal text of any bytes.
[[nodiscard]] std::string to_hex(std::span<const std::uint8_t> bytes);

// One-shot hashes.
[[nodiscard]] Blake3Digest blake3_digest(std::span<const std::byte> bytes);
[[nodiscard]] Blake3Digest blake3_digest(std::string_view bytes);
[[nodiscard]] std::string blake3_hex(std::span<const std::byte> bytes);
[[nodiscard]] std::string blake3_hex(std::string_view bytes);

// The hash of a whole file's content, read in pieces (a read interrupted by a signal is
// repeated). Only a regular file is read: a folder fails with EISDIR, anything else with
// EINVAL, without waiting on a FIFO.
[[nodiscard]] std::expected<Blake3Digest, std::error_code> blake3_file(const std::filesystem::path& path);

}  // namespace folio_harbor::platform
