/*
 * Tests the conversion of decoded images to sRGB from the profile they carry. The helpers build
 * profiles in memory and images filled with one byte value, which the tests hand to
 * convert_to_srgb by move. One test covers the inputs that must come back unchanged, the next the
 * four integer RGB layouts that are converted, and the last drives run directly with a transform
 * of its own to check the chunking.
 */
#include "color/convert_to_srgb.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "color/output.hpp"

namespace folio_harbor::color {
namespace {

std::vector<std::uint8_t> srgb_profile_bytes() {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Serialized while the handle is still open; the returned bytes do not depend on it
    // afterwards.
    auto bytes = output::serialize_profile(srgb);
    cmsCloseProfile(srgb);
    return bytes;
}

std::vector<std::uint8_t> gray_profile_bytes() {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE gray = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    // Little CMS keeps its own copy of the curve in the profile, so it can be freed before the
    // profile is serialized.
    cmsFreeToneCurve(gamma);
    auto bytes = output::serialize_profile(gray);
    cmsCloseProfile(gray);
    return bytes;
}

DecodedImage image_of(PixelLayout layout, std::uint32_t width, std::uint32_t height, std::uint8_t fill) {
    DecodedImage image{width, height, layout, {}};
    // Widening the first factor makes the whole product std::size_t instead of 32-bit. A 3 by 2
    // Rgb8 image gets 18 bytes.
    image.bytes.assign(std::size_t(width) * height * bytes_per_pixel(layout), fill);
    return image;
}

std::span<const std::uint8_t> adobe() { return output::builtin_icc::adobe(); }

TEST(ConvertToSrgb, UntouchedWithoutAUsableRgbProfile) {
    // The cases hold spans into these vectors, so the vectors must outlive the loop.
    const auto srgb = srgb_profile_bytes();
    const auto gray = gray_profile_bytes();
    const std::vector<std::uint8_t> junk(300, 0x42);
    struct Case {
        const char* name;
        PixelLayout layout;
        std::optional<std::span<const std::uint8_t>> profile;
    } cases[] = {
        {"no profile", PixelLayout::Rgb8, std::nullopt},
        {"empty profile", PixelLayout::Rgb8, std::span<const std::uint8_t>()},
        {"not a profile", PixelLayout::Rgb8, junk},
        {"sRGB profile", PixelLayout::Rgb8, srgb},
        {"grey profile", PixelLayout::Rgb8, gray},
        {"grey pixels, Adobe profile", PixelLayout::Gray8, adobe()},
        {"float pixels, Adobe profile", PixelLayout::Rgb32F, adobe()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = image_of(c.layout, 3, 2, 200);
        // Copied before the move below, since the image's own buffer is given away there.
        const auto before = image.bytes;
        const auto result = convert_to_srgb(std::move(image), c.profile);
        // The flag and the bytes are checked separately: an image reported as not converted must
        // also keep its pixels.
        EXPECT_FALSE(result.converted);
        EXPECT_EQ(result.image.bytes, before);
    }
}

TEST(ConvertToSrgb, AdobeRgbIsConvertedInEveryRgbLayoutAndAlphaIsCopied) {
    // Adobe RGB pure green lies outside sRGB: after conversion red and blue are pushed to 0 and
    // green stays high. Alpha stays as it was.
    for (PixelLayout layout : {PixelLayout::Rgb8, PixelLayout::Rgba8, PixelLayout::Rgb16, PixelLayout::Rgba16}) {
        SCOPED_TRACE(static_cast<int>(layout));
        const bool wide = layout == PixelLayout::Rgb16 || layout == PixelLayout::Rgba16;
        const bool alpha = layout == PixelLayout::Rgba8 || layout == PixelLayout::Rgba16;
        auto image = image_of(layout, 2, 1, 0);
        const std::size_t channels = alpha ? 4 : 3;
        // Writes green into both pixels as raw bytes, because the buffer is a byte vector whatever
        // the sample width. The offset is in bytes, so the second Rgba16 pixel starts at 1 * 4 * 2
        // = 8. The alpha entry of sample is copied only when there are four channels.
        for (std::size_t px = 0; px < 2; ++px) {
            if (wide) {
                std::uint16_t sample[4] = {0, 65535, 0, 12345};
                std::memcpy(image.bytes.data() + px * channels * 2, sample, channels * 2);
            } else {
                std::uint8_t sample[4] = {0, 255, 0, 77};
                std::memcpy(image.bytes.data() + px * channels, sample, channels);
            }
        }
        const auto result = convert_to_srgb(std::move(image), adobe());
        ASSERT_TRUE(result.converted);
        if (wide) {
            std::uint16_t out[4];
            std::memcpy(out, result.image.bytes.data(), channels * 2);
            // The 16-bit limits are near the 8-bit ones below: 2000 of 65535 is about 8 of 255,
            // and 20000 about 78. Alpha must match exactly, as it is not a colour to convert.
            EXPECT_LT(out[0], 2000);
            EXPECT_GT(out[1], 60000);
            EXPECT_LT(out[2], 20000);
            if (alpha) EXPECT_EQ(out[3], 12345);
        } else {
            const auto* out = result.image.bytes.data();
            EXPECT_LT(out[0], 8);
            EXPECT_GT(out[1], 240);
            EXPECT_LT(out[2], 80);
            if (alpha) EXPECT_EQ(out[3], 77);
        }
    }
}

TEST(ConvertToSrgb, RunSplitsIntoChunksAndConvertsTheLastPixel) {
    // 65,537 pixels: two chunks, and the single pixel of the second is converted too.
    cmsHPROFILE from = cmsOpenProfileFromMem(adobe().data(), static_cast<cmsUInt32Number>(adobe().size()));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    // Source and target have the same pixel format, which lets run overwrite the pixels where they
    // are. NOCACHE turns off the reuse of the previous pixel's result.
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_NOCACHE | cmsFLAGS_BLACKPOINTCOMPENSATION);
    ASSERT_NE(transform, nullptr);
    std::vector<Rgb8> pixels(65'537, Rgb8{{0, 255, 0}});
    // run returns the number of chunks: 65,536 pixels and then 1.
    EXPECT_EQ(run(transform, std::span<Rgb8>(pixels)), 2u);
    EXPECT_LT(pixels.front().c[0], 8);
    EXPECT_LT(pixels.back().c[0], 8);
    // The input pixels are all equal, so the first and the last must come out equal too, although
    // they fall in different chunks.
    EXPECT_EQ(std::memcmp(&pixels.front(), &pixels.back(), 3), 0);
    cmsDeleteTransform(transform);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
}

}  // namespace
}  // namespace folio_harbor::color
