/*
 * Feeds hand-written model texts to the parser and drawn pictures to the built-in model. The texts
 * come from one helper that sets all weights to zero, so an expected state follows from three
 * biases alone, and the refused texts are cut or altered from good ones. The picture test sends
 * the same plane through feature extraction and then through the full read, and ends with planes
 * that must yield no features.
 */
#include "culling_engine/eye_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace folio_harbor::culling_engine::eye_state {
namespace {

// With hidden 0 the w1 and b1 blocks stay empty and w2 takes the features directly, so it holds 3
// * kFeatures numbers instead of 3 * hidden. The order in b2 is open, lowered, closed.
std::string model_text(std::size_t hidden, const std::string& b2 = "0 0 0") {
    const auto repeat = [](std::size_t n, const char* v) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += std::string(" ") + v;
        return s;
    };
    const std::size_t inner = hidden == 0 ? kFeatures : hidden;
    return "eye-state 1 " + std::to_string(kFeatures) + " " + std::to_string(hidden) + "\nmean" +
           repeat(kFeatures, "0") + "\nscale" + repeat(kFeatures, "1") + "\nw1" + repeat(hidden * kFeatures, "0") +
           "\nb1" + repeat(hidden, "0") + "\nw2" + repeat(3 * inner, "0") + "\nb2 " + b2 + "\n";
}

TEST(EyeStateTest, AModelReadsItsOwnTextAndRefusesAnyOther) {
    // The outputs' biases alone decide a model whose weights are all zero.
    const auto linear = Model::parse(model_text(0, "0 0 2"));
    ASSERT_TRUE(linear) << linear.error();
    const State s = linear->predict({});
    // A softmax of 0, 0, 2 puts 7.39 / 9.39 = 0.79 on closed and an equal 0.11 on each of the
    // others.
    EXPECT_NEAR(s.open + s.lowered + s.closed, 1.0, 1e-9);
    EXPECT_GT(s.closed, 0.7);
    EXPECT_NEAR(s.open, s.lowered, 1e-9);
    const auto hidden = Model::parse(model_text(4, "1 0 0"));
    ASSERT_TRUE(hidden) << hidden.error();
    EXPECT_EQ(hidden->hidden(), 4u);
    EXPECT_GT(hidden->predict({}).open, 0.5);
    // Another program's features, a missing block, a cut-off list, a number that is not one.
    std::string other = model_text(0);
    // Only the header's count changes; the lists keep their kFeatures numbers.
    other.replace(other.find(std::to_string(kFeatures)), std::to_string(kFeatures).size(), "12");
    const std::string text = model_text(2);
    // Dropping four characters leaves b2 with one of its three numbers.
    for (const std::string& bad :
         {other, text.substr(0, text.find("w2")), text.substr(0, text.size() - 4),
          text.substr(0, text.find("b1")) + "b1 x 0\n" + text.substr(text.find("w2")), std::string()})
        EXPECT_FALSE(Model::parse(bad)) << bad.substr(0, 40);
}

TEST(EyeStateTest, TheShippedModelReadsACutOutAndNothingFromAFlatOrTinyOne) {
    // A dark disc on a lighter band, at the cut-out's size and at twice it (resampled).
    for (const std::size_t k : {std::size_t(1), std::size_t(2)}) {
        const std::size_t w = kCutWidth * k, h = kCutHeight * k;
        std::vector<std::uint8_t> px(w * h, 150);
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                const double dx = double(x) - double(w) / 2, dy = double(y) - double(h) / 2;
                // The band covers the middle third of the height. The disc, of radius h / 5, is
                // drawn after it and reaches slightly past its edges.
                if (std::abs(dy) < double(h) / 6) px[y * w + x] = 210;
                if (dx * dx + dy * dy < double(h * h) / 25) px[y * w + x] = 40;
            }
        const pixels::GrayPlane plane{px.data(), px.size(), w, h, w};
        const auto f = features(plane);
        ASSERT_TRUE(f);
        const auto s = read(plane);
        ASSERT_TRUE(s);
        EXPECT_NEAR(s->open + s->lowered + s->closed, 1.0, 1e-9);
    }
    std::vector<std::uint8_t> flat(kCutWidth * kCutHeight, 128);
    // The size is right here, so only the missing contrast can refuse it.
    EXPECT_FALSE(features({flat.data(), flat.size(), kCutWidth, kCutHeight, kCutWidth}));
    EXPECT_FALSE(features({flat.data(), flat.size(), 12, 8, 12}));
    // Ten bytes cannot hold the stated rows, so the length has to be checked before pixels are
    // read.
    EXPECT_FALSE(features({flat.data(), 10, kCutWidth, kCutHeight, kCutWidth}));
}

}  // namespace
}  // namespace folio_harbor::culling_engine::eye_state
