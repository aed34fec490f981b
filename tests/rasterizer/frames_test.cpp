// Millimetres to pixels, the canvas frames of spreads, pages, covers and regions, the error
// texts callers show, and the straight/premultiplied conversions at the ends of a render.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "rasterizer/geometry.hpp"
#include "rasterizer/rasterize_error.hpp"
#include "rasterizer/spread.hpp"

namespace folio_harbor::rasterizer_frames_test {
namespace {

using namespace rasterizer;
using domain::album::CoverMode;
using domain::album::CoverSpec;
using domain::album::PhysicalRectMm;
using domain::album::Spread;

// Non-finite input can reach the pixel maths through NaN or infinite millimetre fields, so the
// tables below feed both constants in beside ordinary sizes.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A length in mm becomes mm × dpi / 25.4 pixels, rounded to nearest with halves going up, then
// held between 1 and the largest 32-bit count. The lower bound keeps a zero, negative or NaN
// length from producing a canvas without pixels.
TEST(PixelCount, FollowsRoundHalfAwayWithAFloorOfOne) {
    struct Case {
        double mm;
        std::uint32_t dpi;
        std::uint32_t want;
    };
    // At 1200 dpi, 606 mm is 28629.92 pixels and so 28630. The 0.127 and 0.381 mm rows land on 0.5
    // and 1.5 pixels, where the rounding rule decides the result.
    const Case cases[] = {
        {306, 300, 3614},  // 3614.17
        {206, 300, 2433},  // 2433.07
        {606, 300, 7157},  // 7157.48
        {306, 300, 3614},
        {606, 1200, 28630},
        {25.4, 300, 300},
        {0.127, 100, 1},  // exactly one half pixel rounds up to 1
        {0.381, 100, 2},  // exactly 1.5 rounds away from zero
        {0, 300, 1},
        {-5, 300, 1},
        {kNaN, 300, 1},
        {-kInf, 300, 1},
        {kInf, 300, std::numeric_limits<std::uint32_t>::max()},
        {1e300, 600, std::numeric_limits<std::uint32_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(px(c.mm, c.dpi), c.want) << c.mm << " mm at " << c.dpi << " dpi";
    }
    // This is the largest double below one half. Adding 0.5 to it gives exactly 1.0 in double
    // arithmetic, so rounding by floor(x + 0.5) would return 1 here instead of 0.
    EXPECT_EQ(round_saturating(0.49999999999999994), 0);
    // The sign matters for halves: -2.5 must go away from zero to -3, where floor(x + 0.5) would
    // give -2.
    EXPECT_EQ(round_saturating(-2.5), -3);
    EXPECT_EQ(round_saturating(2.5), 3);
    // NaN is 0 at this level; px turns the same input into 1 because of its own lower bound.
    EXPECT_EQ(round_saturating(kNaN), 0);
    EXPECT_EQ(round_saturating(-kInf), std::numeric_limits<std::int64_t>::min());
}

// Sets just the two geometry values the expected frames depend on, the bleed rectangle (x, y,
// width, height) and the page width.
Spread spread_with_bleed(PhysicalRectMm bleed, double page_width) {
    Spread s;
    s.geometry_mm.spread_bleed_rect_mm = bleed;
    s.geometry_mm.single_page_width_mm = page_width;
    return s;
}

TEST(CanvasFrames, SpreadAndPages) {
    // The sheet is 3 + 200 + 200 + 3 = 406 mm wide. A page frame is one page with bleed on both
    // sides, 206 mm; the right one starts at 200 - 3 = 197 and ends at 403, the right edge of the
    // sheet.
    const Spread s = spread_with_bleed({-3, -3, 406, 206}, 200);
    EXPECT_EQ(spread_frame(s), (CanvasFrame{-3, -3, 406, 206}));
    EXPECT_EQ(page_frame(s, false), (CanvasFrame{-3, -3, 206, 206}));
    EXPECT_EQ(page_frame(s, true), (CanvasFrame{197, -3, 206, 206}));
    // Both pages together cover the fold twice: each shows the other's first 3 mm.
    EXPECT_EQ(px(page_frame(s, true).width_mm, 300), 2433u);
}

// Back, spine and front touch and span 0 to 420 mm. Wrap (15) and bleed (3) differ so that the
// expected frame tells which margin was used, and the 250 mm panel size matches no rectangle, so a
// frame taken from it would show.
CoverSpec panels_cover(CoverMode mode) {
    CoverSpec c;
    c.mode = mode;
    c.geometry_mm.back_rect = {0, 0, 200, 200};
    c.geometry_mm.spine_rect = {200, 0, 20, 200};
    c.geometry_mm.front_rect = {220, 0, 200, 200};
    c.wrap_mm = 15;
    c.bleed_mm = 3;
    c.panel_mm = std::array<double, 2>{250, 250};
    return c;
}

TEST(CanvasFrames, CoverMarginIsTheWrapInWrapModeAndTheBleedOtherwise) {
    struct Case {
        const char* name;
        CoverSpec cover;
        CanvasFrame want;
    };
    // A trim rectangle replaces the panels in both modes. With the 3 mm bleed it gives 10 - 3 = 7
    // and 300 + 6 = 306; with the 15 mm wrap, 10 - 15 = -5 and 300 + 30 = 330.
    CoverSpec with_trim = panels_cover(CoverMode::FrontPanel);
    with_trim.geometry_mm.trim_rect_mm = {10, 10, 300, 200};
    CoverSpec wrap_trim = with_trim;
    wrap_trim.mode = CoverMode::Wrap;
    // A negative margin counts as zero, so the frame is the bare union of the panels and never
    // smaller than it.
    CoverSpec negative = panels_cover(CoverMode::Wrap);
    negative.wrap_mm = -4;
    // A NaN margin also counts as zero, which leaves the front rectangle as it is.
    CoverSpec nan_margin = panels_cover(CoverMode::Window);
    nan_margin.bleed_mm = kNaN;
    // The spine loses its x and width to NaN. Back and front still reach from 0 to 420, so the
    // joined frame must equal the one with a good spine.
    CoverSpec nan_rect = panels_cover(CoverMode::Wrap);
    nan_rect.geometry_mm.spine_rect.x_mm = kNaN;
    nan_rect.geometry_mm.spine_rect.width_mm = kNaN;
    const Case cases[] = {
        {"wrap, panels joined", panels_cover(CoverMode::Wrap), {-15, -15, 450, 230}},
        {"front panel", panels_cover(CoverMode::FrontPanel), {217, -3, 206, 206}},
        {"window", panels_cover(CoverMode::Window), {217, -3, 206, 206}},
        {"trim, front panel", with_trim, {7, 7, 306, 206}},
        {"trim, wrap", wrap_trim, {-5, -5, 330, 230}},
        {"negative margin", negative, {0, 0, 420, 200}},
        {"NaN margin", nan_margin, {220, 0, 200, 200}},
        {"NaN spine ignored", nan_rect, {-15, -15, 450, 230}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CanvasFrame::cover(c.cover), c.want) << c.name;
    }
}

// The origin is rounded and held inside the sheet first; the size is then rounded and cut to what
// is left from there, with at least one pixel. The sheet is 4060 × 2060 pixels.
TEST(CanvasFrames, SnapRegionLandsOnWholeSheetPixelsInsideTheSheet) {
    const CanvasFrame sheet{-3, -3, 406, 206};
    constexpr std::uint32_t dpi = 254;  // 10 px per mm
    struct Case {
        const char* name;
        CanvasFrame region;
        std::int64_t x0, y0, w, h;  // in sheet pixels
    };
    // Width and height are rounded by themselves, not as differences of rounded edges. In the
    // fractional row, the right edge lies at 630.8 pixels, and 631 - 130 would give 501 instead of
    // 500. A region left of the sheet keeps its full width at column 0, while one to the right
    // shrinks to the last column, 4059.
    const Case cases[] = {
        {"inside", {10, 20, 50, 30}, 130, 230, 500, 300},
        {"fractional", {10.04, 20.06, 50.04, 29.96}, 130, 231, 500, 300},
        {"past the right edge", {400, 100, 50, 50}, 4030, 1030, 30, 500},
        {"entirely left", {-100, 0, 20, 10}, 0, 30, 200, 100},
        {"entirely right", {1000, 0, 20, 10}, 4059, 30, 1, 100},
        {"zero size", {0, 0, 0, 0}, 30, 30, 1, 1},
        {"NaN", {kNaN, kNaN, kNaN, kNaN}, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const CanvasFrame got = snap_region(sheet, c.region, dpi);
        // Origins come back in millimetres, so they are compared with a small tolerance; sizes go
        // through px and must match exactly.
        EXPECT_NEAR(got.x_mm, sheet.x_mm + c.x0 / 10.0, 1e-9) << c.name;
        EXPECT_NEAR(got.y_mm, sheet.y_mm + c.y0 / 10.0, 1e-9) << c.name;
        EXPECT_EQ(px(got.width_mm, dpi), c.w) << c.name;
        EXPECT_EQ(px(got.height_mm, dpi), c.h) << c.name;
        EXPECT_LE(got.x_mm + got.width_mm, sheet.x_mm + sheet.width_mm + 1e-9) << c.name;
    }
}

TEST(RasterizeErrors, MessagesAndKinds) {
    struct Case {
        RasterizeError error;
        RasterizeError::Kind kind;
        const char* message;
    };
    // Texts are compared whole because callers show them. The colour is quoted untrimmed, hence
    // the two spaces after the colon in its message.
    const Case cases[] = {
        {RasterizeError::invalid_spread_index(5), RasterizeError::Kind::InvalidSpreadIndex,
         "spread index 5 is out of range"},
        {RasterizeError::missing_cover(), RasterizeError::Kind::MissingCover, "cover is not defined"},
        {RasterizeError::missing_asset("p1"), RasterizeError::Kind::MissingAsset, "photo asset is not available: p1"},
        {RasterizeError::image_decode("/a/b.jpg", "truncated"), RasterizeError::Kind::ImageDecode,
         "image decode failed for /a/b.jpg: truncated"},
        {RasterizeError::text_shape("t1", "no font"), RasterizeError::Kind::TextShape,
         "text shaping failed for t1: no font"},
        {RasterizeError::unsupported_shaping_version(3), RasterizeError::Kind::UnsupportedShapingVersion,
         "unsupported shaping version 3; re-shape with the bundled engine"},
        {RasterizeError::invalid_geometry("invalid keyline"), RasterizeError::Kind::InvalidGeometry,
         "invalid geometry: invalid keyline"},
        {RasterizeError::invalid_color(" #12 "), RasterizeError::Kind::InvalidColor, "invalid colour:  #12 "},
        {RasterizeError::cancelled(), RasterizeError::Kind::Cancelled, "rasterization was cancelled"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.message;
        EXPECT_EQ(c.error.message(), c.message);
    }
}

TEST(PixelConversion, PremultiplyAndBack) {
    // At alpha 128, 128 becomes 128 × 128 / 255 = 64.25, so 64. Alpha 0 clears the colour, and the
    // two bytes after the last full pixel are dropped: 14 bytes in, 12 out.
    const std::vector<std::uint8_t> straight = {255, 128, 0, 128, 9, 9, 9, 0, 200, 100, 50, 255, 1, 2};
    EXPECT_EQ(straight_to_premultiplied(straight),
              (std::vector<std::uint8_t>{128, 64, 0, 128, 0, 0, 0, 0, 200, 100, 50, 255}));

    struct Case {
        std::vector<std::uint8_t> premultiplied, straight;
    };
    // Going back, 64 × 255 / 128 = 127.5 rounds up to 128. With alpha 100, a colour of 200 would
    // be 510 and is held at 255.
    const Case cases[] = {
        {{10, 20, 30, 0}, {0, 0, 0, 0}},    {{64, 32, 0, 128}, {128, 64, 0, 128}},
        {{7, 8, 9, 255}, {7, 8, 9, 255}},   {{200, 3, 1, 100}, {255, 8, 3, 100}},  // out-of-range colour saturates
        {{1, 1, 1, 1}, {255, 255, 255, 1}},
    };
    for (const Case& c : cases) {
        auto got = premultiplied_to_straight_cancellable(c.premultiplied, nullptr);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.straight);
    }
    // Every straight pixel with alpha survives a round trip within one step of rounding.
    for (unsigned a = 1; a < 256; a += 17) {
        for (unsigned v = 0; v < 256; v += 5) {
            const std::vector<std::uint8_t> px = {std::uint8_t(v), 0, 0, std::uint8_t(a)};
            const auto back = premultiplied_to_straight_cancellable(straight_to_premultiplied(px), nullptr);
            ASSERT_TRUE(back.has_value());
            // Premultiplying is off by up to half a step, which division by alpha enlarges to 255
            // / (2a); the added 1 covers the second rounding. At alpha 1 the allowance is 128, at
            // alpha 18 it is 8.
            EXPECT_LE(std::abs(int((*back)[0]) - int(v)), int(255 / a / 2 + 1)) << v << "/" << a;
        }
    }
}

TEST(PixelConversion, CancellationIsSeenAtEveryQuarterMegapixel) {
    std::atomic<bool> cancel{true};
    // One pixel is enough to be cancelled, so the flag is read before the first pixel and not just
    // after a full block.
    EXPECT_EQ(premultiplied_to_straight_cancellable(std::vector<std::uint8_t>(4, 0), &cancel).error(),
              RasterizeError::cancelled());
    // An empty buffer has no first pixel to poll before.
    EXPECT_TRUE(premultiplied_to_straight_cancellable({}, &cancel).has_value());
    cancel = false;
    // One pixel more than 262,144, so the buffer reaches into a second block; a clear flag must
    // let it run to the end.
    EXPECT_TRUE(premultiplied_to_straight_cancellable(std::vector<std::uint8_t>(262'145 * 4, 0), &cancel).has_value());
}

}  // namespace
}  // namespace folio_harbor::rasterizer_frames_test
