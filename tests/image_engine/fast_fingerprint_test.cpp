// The fast fingerprint against a reference built here from its byte layout: the tag, the
// size, the time and the hashed content (whole, or the three 64 KiB windows).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "image_engine/fast_fingerprint.hpp"
#include "platform/blake3_hash.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::image_engine {
namespace {

namespace fs = std::filesystem;

class FastFingerprintTest : public ::testing::Test {
protected:
    // A file of `size` bytes of a position-dependent pattern, with a fixed modification time.
    fs::path make(const std::string& name, std::size_t size, std::int64_t sec, long nsec) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 997) & 0xff);
        const fs::path path = dir_.file(name, bytes);
        set_time(path, sec, nsec);
        contents_[name] = bytes;
        return path;
    }
    static void set_time(const fs::path& path, std::int64_t sec, long nsec) {
        const timespec times[2] = {{static_cast<time_t>(sec), nsec}, {static_cast<time_t>(sec), nsec}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    // The expected text, from the layout: tag, size (u64 LE), seconds (i64 LE), nanoseconds
    // (u32 LE), then the content pieces.
    static std::string reference(std::uint64_t size, std::int64_t seconds, std::uint32_t nanos,
                                 const std::string& content) {
        std::string stream(kFastFingerprintTag);
        for (int i = 0; i < 8; ++i) stream += static_cast<char>((size >> (8 * i)) & 0xff);
        for (int i = 0; i < 8; ++i)
            stream += static_cast<char>((static_cast<std::uint64_t>(seconds) >> (8 * i)) & 0xff);
        for (int i = 0; i < 4; ++i) stream += static_cast<char>((nanos >> (8 * i)) & 0xff);
        stream += content;
        return platform::blake3_hex(std::string_view(stream));
    }

    test_support::ScratchDir dir_;
    std::map<std::string, std::string> contents_;
};

TEST_F(FastFingerprintTest, SmallFilesAreHashedWhole) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1000}, std::size_t{196'608}}) {
        const std::string name = "small-" + std::to_string(size);
        const fs::path path = make(name, size, 1'700'000'000, 123'456'789);
        auto fingerprint = compute_fast_fingerprint(path);
        ASSERT_TRUE(fingerprint) << size;
        EXPECT_EQ(fingerprint->fingerprint, reference(size, 1'700'000'000, 123'456'789, contents_[name])) << size;
        EXPECT_EQ(fingerprint->size_bytes, size);
        EXPECT_EQ(fingerprint->modified_unix, 1'700'000'000);
    }
}

TEST_F(FastFingerprintTest, LargeFilesHashThreeWindows) {
    for (const std::size_t size : {std::size_t{196'609}, std::size_t{1'000'003}}) {
        const std::string name = "large-" + std::to_string(size);
        const fs::path path = make(name, size, 1'600'000'000, 0);
        const std::string& bytes = contents_[name];
        const std::size_t middle = size / 2 - 32'768;
        const std::string windows =
            bytes.substr(0, 65'536) + bytes.substr(middle, 65'536) + bytes.substr(size - 65'536, 65'536);
        auto fingerprint = compute_fast_fingerprint(path);
        ASSERT_TRUE(fingerprint);
        EXPECT_EQ(fingerprint->fingerprint, reference(size, 1'600'000'000, 0, windows)) << size;
    }

    // A change outside the windows keeps the fingerprint; inside one, or a new time, does not.
    const fs::path path = dir_ / "large-1000003";
    const auto before = compute_fast_fingerprint(path)->fingerprint;
    std::string bytes = contents_["large-1000003"];
    bytes[200'000] ^= 0x55;
    dir_.file("large-1000003", bytes);
    set_time(path, 1'600'000'000, 0);
    EXPECT_EQ(compute_fast_fingerprint(path)->fingerprint, before);
    bytes[10] ^= 0x55;
    dir_.file("large-1000003", bytes);
    set_time(path, 1'600'000'000, 0);
    EXPECT_NE(compute_fast_fingerprint(path)->fingerprint, before);
    set_time(path, 1'600'000'001, 0);
    EXPECT_NE(compute_fast_fingerprint(path)->fingerprint, before);
}

TEST_F(FastFingerprintTest, TimesBeforeTheEpoch) {
    const fs::path path = make("old", 10, -2, 700'000'000);
    auto fingerprint = compute_fast_fingerprint(path);
    ASSERT_TRUE(fingerprint);
    // 1.3 s before the epoch: -1 s and 300,000,000 ns.
    EXPECT_EQ(fingerprint->fingerprint, reference(10, -1, 300'000'000, contents_["old"]));
    EXPECT_EQ(fingerprint->modified_unix, -1);
    EXPECT_EQ(fingerprint_time(-5, 0).seconds, -5);
    EXPECT_EQ(fingerprint_time(5, 1'000'000'000).seconds, 0);
}

TEST_F(FastFingerprintTest, FullHashAndErrors) {
    const fs::path path = make("whole", 300'000, 1, 0);
    EXPECT_EQ(compute_full_blake3_hash(path), platform::blake3_hex(std::string_view(contents_["whole"])));
    auto missing = compute_fast_fingerprint(dir_ / "missing.jpg");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(compute_full_blake3_hash(dir_ / "missing.jpg"));
    // A folder opens but cannot be read.
    EXPECT_FALSE(compute_fast_fingerprint(dir_.path()));
}

}  // namespace
}  // namespace folio_harbor::image_engine
