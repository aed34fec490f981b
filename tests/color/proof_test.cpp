/*
 * Checks the soft-proof pipeline, which is built from a working profile, a print profile, an
 * output spec and two switches for paper white and ink black. One pipeline serves two uses: a mask
 * of the pixels that the print profile cannot reach, and an in-place conversion of RGB8 pixels for
 * the screen. Both take packed three-byte pixels. The print side is mostly a generated printer
 * profile with a small gamut, so saturated sRGB colours are sure to fall outside it.
 */
#include "color/proof.hpp"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "color/builtin.hpp"
#include "test_profiles.hpp"

namespace folio_harbor::color::proof {
namespace {

const OutputColorSpec kRelative{.intent = RenderIntent::relative_colorimetric};

// Copies the built-in sRGB bytes into a vector, so they can be passed as a print profile just like
// the generated one.
std::vector<std::uint8_t> srgb() { return {SRGB_ICC.begin(), SRGB_ICC.end()}; }

TEST(ProofGamut, SaturatedColoursOutsideASmallPrinterGamutAreMarkedAndGreysAreNot) {
    const auto printer = testing::small_gamut_printer();
    auto pipeline = ProofPipeline::create(BuiltInProfile::srgb, printer, kRelative, false, false);
    ASSERT_TRUE(pipeline.has_value()) << pipeline.error().message;
    // Five pixels: red, mid grey, blue, white and near-black. Red and blue get 255 in the mask and
    // the others 0, so the ratio is 2 / 5 = 0.4.
    const std::vector<std::uint8_t> pixels = {255, 0, 0, 128, 128, 128, 0, 0, 255, 255, 255, 255, 20, 20, 20};
    const auto result = pipeline->gamut_mask(pixels);
    EXPECT_EQ(result.mask, (std::vector<std::uint8_t>{255, 0, 255, 0, 0}));
    EXPECT_DOUBLE_EQ(result.out_of_gamut_ratio, 2.0 / 5.0);

    // Against its own working profile nothing is outside.
    auto same = ProofPipeline::create(BuiltInProfile::srgb, srgb(), kRelative, false, false);
    ASSERT_TRUE(same.has_value());
    const auto none = same->gamut_mask(pixels);
    EXPECT_EQ(none.mask, std::vector<std::uint8_t>(5, 0));
    EXPECT_EQ(none.out_of_gamut_ratio, 0.0);
}

TEST(ProofGamut, ChunksCoverEveryPixelAndShortBuffersGiveAnEmptyMask) {
    const auto printer = testing::small_gamut_printer();
    auto pipeline = ProofPipeline::create(BuiltInProfile::srgb, printer, kRelative, false, false);
    ASSERT_TRUE(pipeline.has_value());
    // 16,385 pixels: grey, except saturated red as the first and the last pixel.
    std::vector<std::uint8_t> pixels(16'385 * 3, 128);
    for (std::size_t p : {std::size_t{0}, std::size_t{16'384}}) {
        pixels[p * 3] = 255;
        pixels[p * 3 + 1] = 0;
        pixels[p * 3 + 2] = 0;
    }
    pixels.push_back(9);  // a stray byte is not a pixel
    const auto result = pipeline->gamut_mask(pixels);
    ASSERT_EQ(result.mask.size(), 16'385u);
    EXPECT_EQ(result.mask.front(), 255);
    EXPECT_EQ(result.mask.back(), 255);
    EXPECT_EQ(std::count(result.mask.begin(), result.mask.end(), 255), 2);
    EXPECT_DOUBLE_EQ(result.out_of_gamut_ratio, 2.0 / 16'385.0);

    // Two bytes hold no whole pixel. The ratio must then be 0.0 and not the NaN that 0 / 0 would
    // give.
    const std::vector<std::uint8_t> two = {1, 2};
    const auto empty = pipeline->gamut_mask(two);
    EXPECT_TRUE(empty.mask.empty());
    EXPECT_EQ(empty.out_of_gamut_ratio, 0.0);
}

TEST(ProofDisplay, PaperWhiteAndInkBlackChangeTheScreenPictureButNotTheGamut) {
    const auto printer = testing::small_gamut_printer();
    const std::vector<std::uint8_t> pixels = {255, 255, 255, 0, 0, 0, 255, 0, 0};
    std::vector<std::vector<std::uint8_t>> shown;
    std::vector<std::vector<std::uint8_t>> masks;
    for (const auto [white, black] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
        auto pipeline = ProofPipeline::create(BuiltInProfile::srgb, printer, kRelative, white, black);
        ASSERT_TRUE(pipeline.has_value());
        // The proof overwrites its buffer, so it works on a copy and the gamut mask still sees the
        // source pixels.
        auto copy = pixels;
        pipeline->proof_rgb8_in_place(copy);
        shown.push_back(copy);
        masks.push_back(pipeline->gamut_mask(pixels).mask);
    }
    // Relative rendering keeps paper white white on the screen.
    EXPECT_GE(shown[0][0], 250);
    EXPECT_GE(shown[0][1], 250);
    EXPECT_GE(shown[0][2], 250);
    // Saturated red is pulled in: the P3 picture of it is no longer pure P3 red.
    EXPECT_GT(shown[0][7] + shown[0][8], 0);
    // The two switches concern the display only; the mask must be the same with either of them on.
    EXPECT_EQ(masks[0], masks[1]);
    EXPECT_EQ(masks[0], masks[2]);
}

TEST(ProofPipelineCreate, NamesTheStageThatFailed) {
    const std::vector<std::uint8_t> empty;
    const std::vector<std::uint8_t> junk(400, 0x33);
    const struct {
        std::vector<std::uint8_t> print;
        std::string message;
    } cases[] = {
        {empty, "color.transform_failed: print profile: Requested data is empty or does not exist."},
        {junk,
         "color.transform_failed: print profile: Could not create the object.\nThe reason is not known, but it's "
         "usually caused by wrong input parameters."},
    };
    for (const auto& c : cases) {
        auto pipeline = ProofPipeline::create(BuiltInProfile::srgb, c.print, kRelative, false, false);
        ASSERT_FALSE(pipeline.has_value());
        // The kind and the message are separate: the kind names the profile as the cause, while
        // the text begins with color.transform_failed and the stage.
        EXPECT_EQ(pipeline.error().kind, ColorError::Kind::icc_profile);
        EXPECT_EQ(pipeline.error().message, c.message);
    }
}

}  // namespace
}  // namespace folio_harbor::color::proof
