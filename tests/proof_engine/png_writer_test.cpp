/*
 * Writes small pictures with write_png into a scratch folder and reads them back in two ways. One
 * walks the raw bytes, checking chunk CRCs and the order of the chunk types; the other decodes
 * through libpng and compares the samples with the input. Together they pin down the file's
 * structure, its embedded profile, its colour type and what the folder holds after success or
 * refusal.
 */
#include "proof_engine/png_writer.hpp"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "color/builtin.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::color::proof_engine {
namespace {
namespace fs = std::filesystem;

struct Chunk {
    std::string type;
    std::string data;
};

// PNG stores numbers with the highest byte first. Each char passes through uint8_t before
// widening, because a signed char of 0x80 or more would fill the upper bits with ones. The bytes
// 00 00 01 02 give 258.
std::uint32_t be32(const std::string& s, std::size_t at) {
    return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

// The chunks of a PNG file, each CRC checked.
std::vector<Chunk> chunks_of(const std::string& file) {
    std::vector<Chunk> out;
    EXPECT_EQ(file.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = be32(file, at);
        Chunk c{file.substr(at + 4, 4), file.substr(at + 8, length)};
        // The CRC covers the four type bytes and the data but not the length field, hence the
        // start at + 4 and the count length + 4.
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(file.data() + at + 4), length + 4);
        EXPECT_EQ(crc, be32(file, at + 8 + length)) << c.type;
        out.push_back(std::move(c));
        // Length, type and CRC take 12 bytes around the data, so an empty chunk such as IEND
        // advances by exactly 12.
        at += 12 + length;
    }
    EXPECT_EQ(at, file.size());
    return out;
}

// Neighbouring chunks of one type count once, because an encoder may split the picture data over
// several IDAT chunks.
std::vector<std::string> types_of(const std::vector<Chunk>& chunks) {
    std::vector<std::string> types;
    for (const auto& c : chunks)
        if (types.empty() || types.back() != c.type) types.push_back(c.type);
    return types;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Decodes with libpng into 8-bit samples.
std::vector<std::uint8_t> decode(const fs::path& path, int& colour_type) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    colour_type = (image.format & PNG_FORMAT_FLAG_COLOR) ? 2 : 4;
    // The format has to be settled before PNG_IMAGE_SIZE, which derives the buffer size from it.
    image.format = (image.format & PNG_FORMAT_FLAG_COLOR) ? PNG_FORMAT_RGB : PNG_FORMAT_GA;
    std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, out.data(), 0, nullptr));
    return out;
}

TEST(ProofPng, ProofCarriesItsProfileAndDecodesToItsPixels) {
    test_support::ScratchDir dir;
    const auto target = dir / "0123abcd.png";
    const std::vector<std::uint8_t> pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 1, 2, 3, 250, 128, 7, 9, 9, 9};
    const auto p3 = builtin_icc::p3();
    ASSERT_TRUE(write_png(target, pixels, 3, 2, PixelKind::rgb8, p3).has_value());

    const std::string file = read_file(target);
    const auto chunks = chunks_of(file);
    EXPECT_EQ(types_of(chunks), (std::vector<std::string>{"IHDR", "iCCP", "IDAT", "IEND"}));
    const auto& ihdr = chunks[0].data;
    EXPECT_EQ(be32(ihdr, 0), 3u);
    EXPECT_EQ(be32(ihdr, 4), 2u);
    // After width and height come bit depth 8, colour type 2 (RGB), then compression, filter and
    // interlace, all 0. The explicit length 5 keeps the zero bytes in the string.
    EXPECT_EQ(ihdr.substr(8), std::string("\x08\x02\x00\x00\x00", 5));
    const auto& iccp = chunks[1].data;
    // Stops here on a short chunk, since size() - 3 below would wrap around.
    ASSERT_GE(iccp.size(), 3u);
    EXPECT_EQ(iccp.substr(0, 3), std::string("_\0\0", 3));
    std::vector<std::uint8_t> inflated(p3.size() + 16);
    // Goes in as the buffer's capacity and comes back as the number of bytes inflated.
    uLongf length = inflated.size();
    ASSERT_EQ(uncompress(inflated.data(), &length, reinterpret_cast<const Bytef*>(iccp.data() + 3), iccp.size() - 3),
              Z_OK);
    inflated.resize(length);
    EXPECT_TRUE(std::ranges::equal(inflated, p3));

    int colour_type = 0;
    EXPECT_EQ(decode(target, colour_type), pixels);
    EXPECT_EQ(colour_type, 2);
    // Nothing but the target is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ProofPng, MaskIsGreyWithAlphaWithoutAProfileAndReplacesAnOlderFile) {
    test_support::ScratchDir dir;
    const auto target = dir / "0123abcd_mask.png";
    { std::ofstream(target) << "an older picture"; }
    const std::vector<std::uint8_t> mask = {255, 0, 255, 255, 255, 255, 255, 0};
    ASSERT_TRUE(write_png(target, mask, 2, 2, PixelKind::grey_alpha8, std::nullopt).has_value());
    const auto chunks = chunks_of(read_file(target));
    EXPECT_EQ(types_of(chunks), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Byte 9 of IHDR follows two 4-byte sizes and the bit depth: it is the colour type, 4 for grey
    // with alpha.
    EXPECT_EQ(chunks[0].data[9], 4);
    int colour_type = 0;
    EXPECT_EQ(decode(target, colour_type), mask);
    EXPECT_EQ(colour_type, 4);
}

TEST(ProofPng, RefusesWhatItCannotWriteAndLeavesNothing) {
    test_support::ScratchDir dir;
    // 12 bytes fit 2 x 2 RGB exactly, so the first call can fail only for its folder; 3 x 2 would
    // need 18.
    const std::vector<std::uint8_t> pixels(12, 0);
    auto missing = write_png(dir / "absent" / "x.png", pixels, 2, 2, PixelKind::rgb8, std::nullopt);
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().message.find((dir / "absent").string()), std::string::npos) << missing.error().message;
    EXPECT_FALSE(write_png(dir / "y.png", pixels, 3, 2, PixelKind::rgb8, std::nullopt).has_value());
    EXPECT_FALSE(write_png(dir / "z.png", {}, 0, 0, PixelKind::rgb8, std::nullopt).has_value());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
}

}  // namespace
}  // namespace folio_harbor::color::proof_engine
