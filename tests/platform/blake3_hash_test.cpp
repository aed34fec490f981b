/*
 * Checks the BLAKE3 wrapper against fixed digests and against the b3sum command, which has to be
 * installed for two of the tests. Inputs come from one repeating byte pattern, are written to a
 * scratch folder for b3sum, and are hashed here in one go, from the file or in uneven pieces. All
 * routes must give the same hex text. The last tests cover the hasher's state between calls and
 * the errors for unreadable paths.
 */
#include "platform/blake3_hash.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"

namespace folio_harbor::platform {
namespace {

// The input pattern of the published BLAKE3 test vectors: byte i is i % 251.
std::vector<std::uint8_t> pattern(std::size_t size) {
    // The period 251 does not divide the 1024-byte chunk, so chunks differ: the second one starts
    // with 1024 % 251 = 20. Swapped or repeated chunks therefore change the hash.
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    return bytes;
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // An empty vector may have a null data pointer, so nothing is written. The empty file has
    // already been created by fopen.
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    }
    std::fclose(file);
}

// Runs b3sum, the independent reference, and returns its first word.
std::string b3sum(const std::string& arguments) {
    // The text goes through the shell, so callers quote their paths and may add a redirection.
    std::string command = "b3sum --no-names " + arguments;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "popen failed";
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

// The lengths sit around the 1024-byte chunk edge: 1023 and 1024 fit one chunk, and 1025 is the
// first that needs a second one.
TEST(Blake3, PublishedVectors) {
    struct Vector {
        std::size_t length;
        const char* hash;
    };
    for (const Vector& v : {
             Vector{0, "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262"},
             Vector{1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
             Vector{1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
             Vector{1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
             Vector{1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
         }) {
        std::vector<std::uint8_t> input = pattern(v.length);
        EXPECT_EQ(Blake3Hasher().update(std::span<const std::uint8_t>(input)).finalize_hex(), v.hash)
            << "length " << v.length;
    }
    EXPECT_EQ(blake3_hex("abc"), "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

TEST(Blake3, MatchesB3sumForFilesAndUnevenPieces) {
    test_support::ScratchDir scratch;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{1024}, std::size_t{1025},
                             std::size_t{200 * 1024}, std::size_t{1024 * 1024 + 1}}) {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> input = pattern(size);
        const std::filesystem::path file = scratch.path() / ("input-" + std::to_string(size));
        write_file(file, input);
        const std::string expected = b3sum("'" + file.string() + "'");
        // A digest of 32 bytes is 64 hex digits. When b3sum cannot run, its output is empty and
        // the test stops here.
        ASSERT_EQ(expected.size(), 64u) << expected;

        auto from_file = blake3_file(file);
        ASSERT_TRUE(from_file.has_value()) << from_file.error().message();
        EXPECT_EQ(to_hex(*from_file), expected);

        // Pieces that straddle the 1024-byte chunk and 64-byte block edges.
        Blake3Hasher hasher;
        std::size_t offset = 0;
        // Pieces grow unevenly: 2, 5, 14, 41, 122 bytes and so on, at most 5000. Each holds at
        // least one byte, so the loop ends even after step wraps around.
        for (std::size_t step = 1; offset < input.size(); step = step * 3 + 1) {
            std::size_t take = std::min(step % 5000 + 1, input.size() - offset);
            hasher.update(input.data() + offset, take);
            offset += take;
        }
        EXPECT_EQ(hasher.finalize_hex(), expected);
    }
}

TEST(Blake3, KeyedAndExtendedOutputMatchB3sum) {
    test_support::ScratchDir scratch;
    const std::vector<std::uint8_t> input = pattern(3000);
    const std::filesystem::path file = scratch.path() / "input";
    write_file(file, input);

    std::array<std::uint8_t, kBlake3KeySize> key{};
    // All key bytes differ, from 0xA0 up to 0xBF, so a wrong order would show.
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(0xA0 + i);
    const std::filesystem::path key_file = scratch.path() / "key";
    write_file(key_file, key);
    // b3sum reads the key from standard input, hence the redirection.
    EXPECT_EQ(Blake3Hasher::keyed(key).update(std::span<const std::uint8_t>(input)).finalize_hex(),
              b3sum("--keyed '" + file.string() + "' < '" + key_file.string() + "'"));

    // 100 bytes need more than one 64-byte output block.
    std::array<std::uint8_t, 100> extended{};
    Blake3Hasher hasher;
    hasher.update(std::span<const std::uint8_t>(input));
    hasher.finalize_into(extended);
    EXPECT_EQ(to_hex(extended), b3sum("-l 100 '" + file.string() + "'"));
    // Longer output begins with the normal digest.
    EXPECT_EQ(to_hex(std::span<const std::uint8_t>(extended).first(32)), hasher.finalize_hex());
}

TEST(Blake3, FinalizeLeavesTheHasherUsableAndResetStartsOver) {
    Blake3Hasher hasher;
    hasher.update("album ");
    const Blake3Digest first = hasher.finalize();
    EXPECT_EQ(hasher.finalize(), first);
    hasher.update("spread");
    // Finalizing twice has not disturbed the state: the next piece continues after "album ".
    EXPECT_EQ(hasher.finalize(), blake3_digest("album spread"));
    hasher.reset();
    EXPECT_EQ(hasher.finalize_hex(), blake3_hex(""));

    Blake3Hasher numbers;
    numbers.update_u64_le(0x0102030405060708ULL);
    // The low byte 08 comes first. The length is given explicitly.
    EXPECT_EQ(numbers.finalize(), blake3_digest(std::string_view("\x08\x07\x06\x05\x04\x03\x02\x01", 8)));
}

TEST(Blake3, FileErrorsAreReported) {
    test_support::ScratchDir scratch;
    auto missing = blake3_file(scratch.path() / "missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    // On Linux a folder can be opened for reading, and the error comes with the first read.
    auto folder = blake3_file(scratch.path());
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error(), std::errc::is_a_directory);
}

}  // namespace
}  // namespace folio_harbor::platform
