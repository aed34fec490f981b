/*
 * Builds a photo's fingerprint by feeding one hasher in a fixed order: tag, size, modification
 * time, then content. The path overload only opens the file and passes it on; the overload for an
 * opened file does the hashing, with size and time taken from the status recorded at opening. All
 * content reads go through read_at with explicit offsets. The full content hash stands apart and
 * shares nothing with this layout.
 */
#include "image_engine/fast_fingerprint.hpp"

#include <cerrno>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/blake3_hash.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::image_engine {
namespace {

namespace fs = platform::fs;

// Reads errno, so call it straight after the failing system call, before another call can
// overwrite it.
std::error_code last_error() { return {errno, std::generic_category()}; }

// The cast keeps the two's complement bits: -1 is hashed as eight 0xFF bytes.
void update_i64_le(platform::Blake3Hasher& hasher, std::int64_t value) {
    hasher.update_u64_le(static_cast<std::uint64_t>(value));
}

// Shifting the bytes out makes the order independent of the host: 0x01020304 is fed as 04 03 02
// 01.
void update_u32_le(platform::Blake3Hasher& hasher, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    hasher.update(bytes, sizeof bytes);
}

// Up to a buffer's worth from `offset` on (fewer only at the end of the file).
std::expected<std::size_t, std::error_code> read_at(int fd, off_t offset, std::span<std::byte> buffer) {
    auto read = fs::read_up_to_at(fd, buffer, static_cast<std::uint64_t>(offset));
    if (!read) return std::unexpected(read.error().code());
    return *read;
}

}  // namespace

// The system gives 1.5 s before the epoch as tv_sec -2 and tv_nsec 500,000,000. Here whole goes
// from 2 to 1 and nanos becomes 500,000,000, so the result is {-1, 500,000,000}.
FingerprintTime fingerprint_time(std::int64_t tv_sec, std::int64_t tv_nsec) {
    if (tv_nsec < 0 || tv_nsec > 999'999'999) return {};
    if (tv_sec >= 0) return {tv_sec, static_cast<std::uint32_t>(tv_nsec)};
    // Before the epoch: the duration (epoch - time), as whole seconds and nanoseconds.
    std::int64_t whole = -tv_sec;
    std::int64_t nanos = 0;
    if (tv_nsec > 0) {
        whole -= 1;
        nanos = 1'000'000'000 - tv_nsec;
    }
    return {-whole, static_cast<std::uint32_t>(nanos)};
}

std::expected<FastFingerprint, std::error_code> compute_fast_fingerprint(const std::filesystem::path& path) {
    auto file = fs::open_regular_file(path, fs::FollowLinks::Yes);
    if (!file) return std::unexpected(file.error().code());
    return compute_fast_fingerprint(*file);
}

std::expected<FastFingerprint, std::error_code> compute_fast_fingerprint(const fs::OpenedFile& file) {
    const int fd = file.fd.get();

    const std::uint64_t size = file.status.size;
    const FingerprintTime time = fingerprint_time(file.status.modified_seconds, file.status.modified_nanoseconds);

    platform::Blake3Hasher hasher;
    hasher.update(kFastFingerprintTag);
    hasher.update_u64_le(size);
    update_i64_le(hasher, time.seconds);
    update_u32_le(hasher, time.nanoseconds);

    std::vector<std::byte> buffer(kFingerprintSampleBytes);
    if (size <= kFingerprintSmallFileLimit) {
        // The whole file, to its end (also when it grew since the status call).
        for (off_t at = 0;; at += static_cast<off_t>(buffer.size())) {
            auto read = read_at(fd, at, buffer);
            if (!read) return std::unexpected(read.error());
            hasher.update(std::span<const std::byte>(buffer).first(*read));
            // A short read marks the end. A file of exactly 65,536 bytes takes a second read,
            // which returns 0 bytes and adds nothing to the hash.
            if (*read < buffer.size()) break;
        }
    } else {
        constexpr auto kHalfSample = static_cast<off_t>(kFingerprintSampleBytes / 2);
        constexpr auto kSample = static_cast<off_t>(kFingerprintSampleBytes);
        // Centres the sample on the middle: size 200,000 gives 100,000 - 32,768 = 67,232. It
        // cannot be negative, as this branch needs more than 196,608 bytes.
        const auto middle = static_cast<off_t>(size / 2) - kHalfSample;
        // The tail is the last 64 KiB of the file as it is now.
        struct stat now {};
        if (::fstat(fd, &now) != 0) return std::unexpected(last_error());
        // A file that shrank below one sample since opening would give the tail a negative offset.
        if (now.st_size < kSample) return std::unexpected(std::error_code(EINVAL, std::generic_category()));
        for (const off_t at : {off_t{0}, middle, now.st_size - kSample}) {
            auto read = read_at(fd, at, buffer);
            if (!read) return std::unexpected(read.error());
            hasher.update(std::span<const std::byte>(buffer).first(*read));
        }
    }
    return FastFingerprint{hasher.finalize_hex(), size, time.seconds};
}

std::expected<std::string, std::error_code> compute_full_blake3_hash(const std::filesystem::path& path) {
    auto digest = platform::blake3_file(path);
    if (!digest) return std::unexpected(digest.error());
    return platform::to_hex(*digest);
}

}  // namespace folio_harbor::image_engine
