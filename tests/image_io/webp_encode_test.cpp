/*
 * Encodes small RGB buffers and decodes the result with libwebp's own decoder, comparing size and
 * colours; a second test feeds in sizes and buffers that must be refused with an error.
 */
#include "image_io/webp_encode.hpp"

#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cstdlib>
#include <vector>

namespace folio_harbor::image_io {
namespace {

TEST(WebpEncode, EncodesPixelsThatDecodeBackAtTheirSize) {
    const std::uint32_t w = 64;
    const std::uint32_t h = 40;
    std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[(std::size_t{y} * w + x) * 3];
            // Red changes halfway across and blue halfway down, so each quarter has its own colour
            // and a swap of axes or channels would show.
            p[0] = x < w / 2 ? 220 : 20;
            p[1] = 90;
            p[2] = y < h / 2 ? 30 : 200;
        }
    }
    auto bytes = encode_webp(rgb, w, h, 80);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    int dw = 0;
    int dh = 0;
    std::uint8_t* back = WebPDecodeRGB(bytes->data(), bytes->size(), &dw, &dh);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(dw, 64);
    EXPECT_EQ(dh, 40);
    // A pixel well inside each quarter keeps its colour.
    for (auto [x, y] : {std::pair{8, 8}, std::pair{56, 8}, std::pair{8, 32}, std::pair{56, 32}}) {
        for (int c = 0; c < 3; ++c) {
            // The encoding is lossy, so colours may be off by up to 12.
            EXPECT_NEAR(back[(y * dw + x) * 3 + c], rgb[(std::size_t(y) * w + x) * 3 + c], 12) << x << "," << y;
        }
    }
    // The decoder allocated this buffer, and libwebp asks for it to be released with WebPFree.
    WebPFree(back);
    // Lower quality, fewer bytes.
    EXPECT_LT(encode_webp(rgb, w, h, 10)->size(), encode_webp(rgb, w, h, 100)->size());
}

TEST(WebpEncode, RefusesWhatLibwebpCannotHold) {
    std::vector<std::uint8_t> rgb(30, 0);
    EXPECT_FALSE(encode_webp(rgb, 0, 10, 75).has_value());
    EXPECT_FALSE(encode_webp(rgb, 4, 4, 75).has_value());  // 48 bytes needed
    EXPECT_FALSE(encode_webp(rgb, kWebpMaxSide + 1, 1, 75).has_value());
}

}  // namespace
}  // namespace folio_harbor::image_io
