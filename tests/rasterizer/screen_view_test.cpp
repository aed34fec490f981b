// Screen views: the limits of a view and how it is drawn (plain crops, clamped angles, the
// angle's sign under one mirror).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rasterizer/elements.hpp"
#include "rasterizer/screen_view.hpp"
#include "rasterizer/straighten.hpp"

namespace folio_harbor::rasterizer {
namespace {

// A photo whose every pixel differs from its neighbours, so a mirrored or shifted result shows.
DecodedPhoto gradient(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> pixels;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // The channels step by 7, 5 and 3 and wrap modulo 256: at x = 37 red is 259, stored as
            // 3. Adjacent pixels still differ, and alpha stays 255.
            pixels.insert(pixels.end(), {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5),
                                         static_cast<std::uint8_t>((x + y) * 3), 255});
        }
    }
    return *DecodedPhoto::with_channels(w, h, std::move(pixels), true);
}

// The crop is given in fractions of the photo, so 0, 0, 1, 1 covers all of it at any photo size; w
// and h are the output size in pixels.
ScreenView whole(std::uint32_t w, std::uint32_t h) { return ScreenView{0, 0, 1, 1, 0, w, h, false, false}; }

TEST(ScreenViewLimits, SidesAreaCropAndAngle) {
    const auto valid = [](ScreenView v) { return ScreenView::validated(v).has_value(); };
    // 8192 x 4882 is 39,993,344 pixels; one more row makes 40,001,536, so the height alone tips
    // the area over the limit.
    ScreenView v = whole(8192, 4882);
    EXPECT_TRUE(valid(v));
    v.output_height = 4883;
    EXPECT_FALSE(valid(v));
    EXPECT_FALSE(valid(whole(0, 10)));
    // The area is tiny here, so only the limit on a side can refuse it.
    EXPECT_FALSE(valid(whole(8193, 1)));
    ScreenView edge = whole(10, 10);
    edge.crop_x = -0.0000005;
    // The right edge lands at 1.0000009 although the width itself is 1.0000014: the small
    // tolerance applies to the edges, not to the width.
    edge.crop_width = 1.0000009 - edge.crop_x;
    EXPECT_TRUE(valid(edge));
    // The width is unchanged, so the right edge falls back to 0.9999914 and only the left edge is
    // out of range.
    edge.crop_x = -0.00001;
    EXPECT_FALSE(valid(edge));
    ScreenView empty = whole(10, 10);
    empty.crop_height = 0;
    EXPECT_FALSE(valid(empty));
    ScreenView turned = whole(10, 10);
    // An infinite angle is refused outright, unlike a finite one that is too large, which is
    // clamped when drawn.
    turned.angle_deg = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(valid(turned));

    const auto refused = render_screen_view(gradient(4, 4), whole(0, 10));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), RasterizeError::invalid_geometry("screen view out of range"));
    EXPECT_EQ(refused.error().message(), "invalid geometry: screen view out of range");
}

TEST(ScreenViewDrawing, AWholeCropIsTheResizedPhotoAndAnEdgeOverhangIsCut) {
    const DecodedPhoto photo = gradient(40, 20);
    const auto drawn = render_screen_view(photo, whole(20, 10));
    const auto resized = resize_region(photo, CropBox{0, 0, 40, 20}, 20, 10);
    ASSERT_TRUE(drawn && resized);
    EXPECT_EQ(*drawn, *resized);

    ScreenView overhang = whole(10, 10);
    overhang.crop_x = -0.0000005;
    // On the 40 pixel wide photo the crop runs from -0.00002 to 20.000016, which must come out as
    // exactly columns 0 to 19.
    overhang.crop_width = 0.5000009;
    const auto left = render_screen_view(photo, overhang);
    const auto expected = resize_region(photo, CropBox{0, 0, 20, 20}, 10, 10);
    ASSERT_TRUE(left && expected);
    EXPECT_EQ(*left, *expected);

    ScreenView sliver = whole(3, 3);
    // The crop starts at 0.5 * 40 = column 20 and is 0.04 pixels wide, which plain rounding would
    // reduce to nothing.
    sliver.crop_x = 0.5;
    sliver.crop_width = 0.001;  // under half a pixel: one pixel wide
    const auto narrow = render_screen_view(photo, sliver);
    const auto column = resize_region(photo, CropBox{20, 0, 1, 20}, 3, 3);
    ASSERT_TRUE(narrow && column);
    EXPECT_EQ(*narrow, *column);
}

TEST(ScreenViewDrawing, AnglesAreClampedAndOneMirrorTurnsTheOtherWay) {
    const DecodedPhoto photo = gradient(60, 40);
    const domain::album::SpreadPhotoCropRect crop{0.1, 0.1, 0.8, 0.8};
    const auto view = [&](double angle, bool lr, bool tb) {
        return ScreenView{crop.x, crop.y, crop.width, crop.height, angle, 30, 20, lr, tb};
    };
    // The references use the extreme angles of 15 and -15; 20 and -40 must give the same bytes as
    // these.
    const auto at15 = render_straightened(photo, crop, 30, 20, 15);
    const auto at_minus15 = render_straightened(photo, crop, 30, 20, -15);
    ASSERT_TRUE(at15 && at_minus15);
    EXPECT_EQ(*render_screen_view(photo, view(20, false, false)), *at15);
    EXPECT_EQ(*render_screen_view(photo, view(-40, false, false)), *at_minus15);

    // Mirroring reverses the sense of a turn, so a view at 5 degrees with one mirror equals a turn
    // of -5 that is mirrored afterwards.
    auto mirrored = *render_straightened(photo, crop, 30, 20, -5);
    mirror_rgba(mirrored, 30, 20, Mirror::Horizontal);
    EXPECT_EQ(*render_screen_view(photo, view(5, true, false)), mirrored);

    // Two mirrors together amount to a half turn, which keeps the sense of rotation, so the angle
    // keeps its sign.
    auto both = *render_straightened(photo, crop, 30, 20, 5);
    mirror_rgba(both, 30, 20, Mirror::Both);
    EXPECT_EQ(*render_screen_view(photo, view(5, true, true)), both);
}

}  // namespace
}  // namespace folio_harbor::rasterizer
