/*
 * Checks the colour side of photo analysis on tiny pictures built in memory, so that the expected
 * numbers can be worked out by hand. Pixel buffers go either straight into the conversion,
 * palette, embedding and scaling functions or through enrich_from_image, which fills a record that
 * the test then reads. Enriching the same record again replaces the earlier monochrome result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "image_engine/analysis/palette.hpp"

namespace folio_harbor::image_engine::analysis {
namespace {

RgbPicture picture(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 3> colour) {
    RgbPicture p{w, h, {}};
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) p.pixels.insert(p.pixels.end(), colour.begin(), colour.end());
    return p;
}

TEST(Palette, WhiteIsLightnessOneAndAUniformPictureIsOneSwatch) {
    const OkLab white = srgb_to_oklab(255, 255, 255);
    EXPECT_NEAR(white.l, 1.0f, 1e-4);
    EXPECT_NEAR(white.a, 0.0f, 1e-4);
    EXPECT_NEAR(white.b, 0.0f, 1e-4);
    PhotoAnalysis record;
    enrich_from_image(record, picture(8, 8, {128, 128, 128}));
    ASSERT_EQ(record.palette.size(), 1u);
    EXPECT_EQ(record.palette[0].weight, 1.0f);
    EXPECT_EQ(record.is_monochrome, true);
    enrich_from_image(record, picture(8, 8, {200, 30, 30}));
    EXPECT_EQ(record.is_monochrome, false);
}

TEST(Palette, TwoColoursInThreeToOneGiveTheirWeightsAndEqualWeightsGoDarkFirst) {
    std::vector<OkLab> colours(300, srgb_to_oklab(250, 250, 250));
    colours.insert(colours.end(), 100, srgb_to_oklab(10, 10, 200));
    // 300 of 400 samples weigh 300 / 400 = 0.75 and the other 100 weigh 0.25. Five is only a
    // ceiling: two distinct colours give two swatches, not five.
    const auto swatches = dominant_palette(colours, 5);
    ASSERT_EQ(swatches.size(), 2u);
    EXPECT_EQ(swatches[0].weight, 0.75f);
    EXPECT_EQ(swatches[1].weight, 0.25f);
    std::vector<OkLab> even(50, srgb_to_oklab(250, 250, 250));
    even.insert(even.end(), 50, srgb_to_oklab(20, 20, 20));
    const auto halves = dominant_palette(even, 5);
    ASSERT_EQ(halves.size(), 2u);
    EXPECT_LT(halves[0].l, halves[1].l);
    EXPECT_TRUE(dominant_palette({}, 5).empty());
    EXPECT_TRUE(dominant_palette(even, 0).empty());
}

TEST(FaceEmbedding, GridMeansAndAFaceOutsideThePixels) {
    RgbPicture p = picture(6, 6, {0, 0, 0});
    for (std::size_t x = 0; x < 2; ++x)
        for (std::size_t y = 0; y < 2; ++y)
            for (int c = 0; c < 3; ++c) p.pixels[(y * 6 + x) * 3 + std::size_t(c)] = 255;
    // The 27 values are three channels for each cell of a 3 by 3 grid. On this 6 by 6 picture a
    // cell is 2 by 2 pixels, so index 3 opens the second cell, which is black.
    const auto embedding = face_embedding(p, {"f", {0, 0, 1, 1}, 0.9f});
    ASSERT_EQ(embedding.size(), 27u);
    EXPECT_NEAR(embedding[0], 1.0f, 1e-3) << "the top-left cell is white";
    EXPECT_EQ(embedding[3], 0.0f);
    EXPECT_TRUE(face_embedding(p, {"f", {1, 0.2, 0.0001, 0.2}, 0.9f}).empty());
    PhotoAnalysis record;
    record.faces = {{"face_0", {1, 0.2, 0.0001, 0.2}, 0.9f}};
    // The face starts at the right edge and covers no pixel. Its empty embedding still takes a
    // place, so the embeddings stay parallel to the faces.
    enrich_from_image(record, p);
    ASSERT_EQ(record.face_embeddings.size(), 1u);
    EXPECT_TRUE(record.face_embeddings[0].empty());
}

TEST(FitWithin, KeepsTheAspectAndAveragesAtLeastOnePixelWide) {
    std::vector<std::uint8_t> tall(1000 * 3, 100);
    // Scaling 1000 rows to 96 would leave a width of 0.096, which is raised to 1.
    const RgbPicture small = fit_within(tall.data(), 1, 1000, 3, 96);
    EXPECT_EQ(small.width, 1u);
    EXPECT_EQ(small.height, 96u);
    std::vector<std::uint8_t> stripes(4 * 2 * 3, 0);
    for (std::size_t i = 0; i < 4 * 2; i += 2)
        for (int c = 0; c < 3; ++c) stripes[i * 3 + std::size_t(c)] = 200;
    // The stride of 12 is four pixels of three bytes. Each output pixel averages a column of 200
    // and one of 0, giving 100.
    const RgbPicture halved = fit_within(stripes.data(), 4, 2, 12, 2);
    EXPECT_EQ(halved.width, 2u);
    EXPECT_EQ(halved.pixels[0], 100) << "the average of a white and a black pixel";
}

}  // namespace
}  // namespace folio_harbor::image_engine::analysis
