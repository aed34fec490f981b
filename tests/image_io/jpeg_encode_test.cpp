#include "image_io/jpeg_encode.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "image_io/decode.hpp"
#include "image_io/fixtures.hpp"

namespace folio_harbor::image_io {
namespace {

// Gradients under a pseudo-random grain: every block differs, so a band joined in the wrong
// place, a predictor carried across a band or a lost row changes the decoded pixels.
std::vector<std::uint8_t> grain(std::uint32_t w, std::uint32_t h, int channels) {
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * channels, 255);
    std::uint32_t state = 0x2545F491U;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            std::uint8_t* p = &pixels[(std::size_t{y} * w + x) * channels];
            p[0] = std::uint8_t(x / 7 + (state & 31));
            p[1] = std::uint8_t(y / 5 + (state >> 8 & 31));
            p[2] = std::uint8_t((x ^ y) + (state >> 16 & 15));
        }
    }
    return pixels;
}

bool has_restart_interval(const std::vector<std::uint8_t>& jpeg) {
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDD) return true;
    return false;
}

// The banded encoder decodes to exactly the pixels of the whole-picture one, with the same
// profile, for both samplings and both input layouts; the odd sides leave a short last band
// and partial MCUs at the right edge.
TEST(JpegEncode, BandsDecodeToThePixelsOfTheWholeEncode) {
    struct Case {
        std::uint32_t width, height;
        bool full_chroma;
        int channels;
    };
    const auto icc = fixtures::srgb_icc();
    for (const Case c : {Case{1531, 1500, true, 3}, Case{1531, 1500, false, 3}, Case{2050, 1101, true, 4},
                         Case{997, 2203, false, 4}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " full " << c.full_chroma << " channels "
                                        << c.channels);
        const auto pixels = grain(c.width, c.height, c.channels);
        JpegOptions options{.quality = 95, .icc = std::span<const std::uint8_t>(icc), .full_chroma = c.full_chroma};
        const auto encode = [&](bool parallel) {
            options.parallel = parallel;
            return c.channels == 3
                       ? encode_jpeg_rgb(pixels, c.width, c.height, options)
                       : encode_jpeg_rgba({pixels.data(), c.width, c.height, std::size_t{c.width} * 4}, options);
        };
        const auto whole = encode(false);
        const auto banded = encode(true);
        ASSERT_TRUE(whole && banded);
        EXPECT_FALSE(has_restart_interval(*whole));
        EXPECT_TRUE(has_restart_interval(*banded));
        const auto a = decode_native(*whole, {.opaque_rgb = true});
        const auto b = decode_native(*banded, {.opaque_rgb = true});
        ASSERT_TRUE(a && b);
        EXPECT_EQ(b->image.width, c.width);
        EXPECT_EQ(b->image.height, c.height);
        EXPECT_TRUE(a->image.bytes == b->image.bytes);
        ASSERT_TRUE(b->icc.has_value());
        EXPECT_EQ(*b->icc, icc);
    }
}

// Rows handed to the band writer a few bands at a time give the bytes of the banded encode of
// the whole picture; a call that is neither whole bands nor the rest is refused.
TEST(JpegEncode, TheBandWriterGivesTheBytesOfTheWholeBandedEncode) {
    const std::uint32_t width = 1531, height = 2203;
    const auto pixels = grain(width, height, 3);
    const JpegOptions options{.quality = 95, .full_chroma = true, .parallel = true};
    const auto whole = encode_jpeg_rgb(pixels, width, height, options);
    ASSERT_TRUE(whole);
    for (const std::uint32_t bands : {1U, 3U, 100U}) {
        auto writer = JpegBandWriter::start(width, height, options);
        ASSERT_TRUE(writer);
        const std::uint32_t step = writer->band_rows() * bands;
        std::vector<std::vector<std::uint8_t>> pieces;
        for (std::uint32_t top = 0; top < height; top += step) {
            const std::uint32_t rows = std::min(step, height - top);
            ASSERT_TRUE(writer->add_rgb(
                std::span(pixels).subspan(std::size_t{top} * width * 3, std::size_t{rows} * width * 3), rows, pieces));
        }
        EXPECT_TRUE(writer->finished());
        std::vector<std::uint8_t> joined;
        for (const auto& piece : pieces) joined.insert(joined.end(), piece.begin(), piece.end());
        EXPECT_TRUE(joined == *whole) << bands;
    }
    auto writer = JpegBandWriter::start(width, height, options);
    ASSERT_TRUE(writer);
    std::vector<std::vector<std::uint8_t>> pieces;
    const std::uint32_t odd = writer->band_rows() + 1;
    EXPECT_FALSE(writer->add_rgb(std::span(pixels).first(std::size_t{odd} * width * 3), odd, pieces));
    // A picture of a single band is the plain JPEG of the whole encode.
    const auto small = grain(640, 480, 3);
    auto one = JpegBandWriter::start(640, 480, options);
    ASSERT_TRUE(one);
    std::vector<std::vector<std::uint8_t>> single;
    ASSERT_TRUE(one->add_rgb(small, 480, single));
    ASSERT_EQ(single.size(), 1U);
    EXPECT_TRUE(single[0] == *encode_jpeg_rgb(small, 640, 480, options));
}

// A picture of one band, or a narrow one, is encoded whole even when bands are asked for.
TEST(JpegEncode, SmallPicturesStayWhole) {
    const auto pixels = grain(640, 480, 3);
    const auto jpeg = encode_jpeg_rgb(pixels, 640, 480, {.quality = 90, .parallel = true});
    ASSERT_TRUE(jpeg);
    EXPECT_FALSE(has_restart_interval(*jpeg));
}

// Every byte drawn at random: at the top quality this is several bytes a pixel, past what the
// encoder keeps for a thread between pictures, so the output buffer has to grow mid-picture.
std::vector<std::uint8_t> noise(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 3);
    std::uint32_t state = 0x9E3779B9U;
    for (auto& p : pixels) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        p = std::uint8_t(state >> 24);
    }
    return pixels;
}

// One thread encodes pictures of growing and shrinking size, a refused one among them, into
// the buffer it keeps between encodes: each result is the same bytes as the same picture
// encoded first on a fresh thread, and the one that outgrew the buffer decodes to its pixels.
TEST(JpegEncode, TheKeptBufferGivesEachPictureItsOwnBytes) {
    struct Picture {
        std::vector<std::uint8_t> rgb;
        std::uint32_t width, height;
        JpegOptions options;
    };
    const std::vector<Picture> pictures{
        {grain(64, 48, 3), 64, 48, {.quality = 90}},
        {noise(2400, 2000), 2400, 2000, {.quality = 100, .full_chroma = true}},
        {grain(64, 48, 3), 64, 48, {.quality = 90}},
        {std::vector<std::uint8_t>(70'000 * 3, 128), 70'000, 1, {}},  // past libjpeg's largest side
        {grain(1531, 1500, 3), 1531, 1500, {.quality = 95, .full_chroma = true}},
        {grain(1531, 1500, 3), 1531, 1500, {.quality = 95, .full_chroma = true}},
    };
    const auto encode = [](const Picture& p) { return encode_jpeg_rgb(p.rgb, p.width, p.height, p.options); };
    std::vector<std::optional<std::vector<std::uint8_t>>> fresh, kept;
    for (const Picture& p : pictures) std::thread([&] { fresh.push_back(encode(p)); }).join();
    std::thread([&] {
        for (const Picture& p : pictures) kept.push_back(encode(p));
    }).join();
    ASSERT_EQ(kept.size(), pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kept[i].has_value(), pictures[i].width != 70'000);
        EXPECT_TRUE(kept[i] == fresh[i]);
    }
    ASSERT_TRUE(kept[1]);
    EXPECT_GT(kept[1]->size(), std::size_t(16) << 20);
    const auto decoded = decode_native(*kept[1], {.opaque_rgb = true});
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->image.width, 2400U);
    ASSERT_EQ(decoded->image.height, 2000U);
    ASSERT_EQ(decoded->image.bytes.size(), pictures[1].rgb.size());
    long error = 0;
    for (std::size_t i = 0; i < pictures[1].rgb.size(); ++i)
        error += std::abs(int(decoded->image.bytes[i]) - int(pictures[1].rgb[i]));
    EXPECT_LT(double(error) / double(pictures[1].rgb.size()), 3.0);
}

}  // namespace
}  // namespace folio_harbor::image_io
