#pragma once

// The fast fingerprint of a photo file: BLAKE3 over a fixed tag, the file's size and
// modification time, and either the whole content (small files) or three 64 KiB samples
// (head, middle, tail). It names photos, cache entries and stored analyses, and projects
// compare stored fingerprints with fresh ones, so the byte layout below never changes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/fs/read.hpp"

namespace folio_harbor::image_engine {

inline constexpr std::string_view kFastFingerprintTag = "FOLIOHARBOR_FAST_FP_V2";
inline constexpr std::size_t kFingerprintSampleBytes = 65'536;
// Files up to three samples' worth are hashed whole.
inline constexpr std::uint64_t kFingerprintSmallFileLimit = 3 * kFingerprintSampleBytes;

struct FastFingerprint {
    std::string fingerprint;  // 64 lower-case hexadecimal digits
    std::uint64_t size_bytes = 0;
    std::int64_t modified_unix = 0;  // whole seconds, as hashed

    friend bool operator==(const FastFingerprint&, const FastFingerprint&) = default;
};

// The modification time as hashed: seconds and nanoseconds since the epoch; a time before
// the epoch gives the negated whole seconds and the nanoseconds of (epoch - time);
// nanoseconds outside 0..999,999,999 make both 0.
struct FingerprintTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
};
[[nodiscard]] FingerprintTime fingerprint_time(std::int64_t tv_sec, std::int64_t tv_nsec);

// Opens the file read-only (following links, only a regular file: anything else is EISDIR
// or EINVAL without waiting), reads its status and content as above and closes it. Errors
// are the system's errors of open, fstat, read and seek.
[[nodiscard]] std::expected<FastFingerprint, std::error_code> compute_fast_fingerprint(
    const std::filesystem::path& path);
// The same over a file the file layer opened, read with pread(2) so the descriptor's
// position stays where it was.
[[nodiscard]] std::expected<FastFingerprint, std::error_code> compute_fast_fingerprint(
    const platform::fs::OpenedFile& file);

// BLAKE3 of the whole content, streamed through one 64 KiB buffer; no tag, size or time.
[[nodiscard]] std::expected<std::string, std::error_code> compute_full_blake3_hash(const std::filesystem::path& path);

}  // namespace folio_harbor::image_engine
