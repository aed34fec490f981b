/*
 * Checks that flattening RGBA pixels over white gives the same RGB bytes through the copying and
 * the in-place function.
 */
#include "color/flatten.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace folio_harbor::color {
namespace {

TEST(FlattenOverWhite, OpaqueCopiedClearWhiteAndTheRestRounded) {
    struct Case {
        std::uint8_t r, g, b, a, want_r, want_g, want_b;
    };
    // The expected values are (c * a + 255 * (255 - a)) / 255, rounded to nearest. In the last
    // case red is 64970 / 255 = 254.8, so 255, and green is 64870 / 255 = 254.4, so 254.
    const std::vector<Case> cases = {
        {10, 20, 30, 255, 10, 20, 30},    // opaque: copied
        {0, 0, 0, 0, 255, 255, 255},      // clear: white
        {0, 0, 0, 128, 127, 127, 127},    // half over black
        {200, 100, 0, 1, 255, 254, 254},  // almost clear
    };
    std::vector<std::uint8_t> rgba;
    for (const auto& c : cases) rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
    rgba.push_back(9);  // a trailing byte that makes no pixel
    // The copy has to come first, because the in-place call overwrites rgba and shrinks it from 17
    // bytes to 12.
    const auto copy = rgba_to_rgb_over_white(rgba);
    flatten_over_white_in_place(rgba);
    ASSERT_EQ(rgba.size(), cases.size() * 3);
    EXPECT_EQ(copy, rgba);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rgba[i * 3], cases[i].want_r) << i;
        EXPECT_EQ(rgba[i * 3 + 1], cases[i].want_g) << i;
        EXPECT_EQ(rgba[i * 3 + 2], cases[i].want_b) << i;
    }
}

}  // namespace
}  // namespace folio_harbor::color
