// The social compositing primitives held to their numbers: the resolution rule and its
// clamps, the crop in pixels, downscaling, un-premultiplying, the shadow's box and colour
// text; and the options record's defaults, checks and reader refusals.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_engine/social/compose.hpp"
#include "export_engine/social/options.hpp"
#include "json/record.hpp"

namespace folio_harbor::export_social_test {
namespace {

namespace social = export_engine::social;
namespace compose = export_engine::social::compose;

// Checks the compositing helpers on small made-up rasters and canvases, then the options that
// steer a social export. The geometry rules are tested as plain numbers first, and the functions
// that change pixels after them. The options tests separate what the JSON reader refuses from what
// validate refuses later, and end with the text key built from the options.
TEST(SocialCompose, ItemDpiClampsTheLongEdgeAndTheResolution) {
    struct Case {
        double width_mm, height_mm;
        std::uint32_t long_edge, dpi;
    };
    // The long edge is held to 64 to 6000 px before the division, and the result to 20 to 1200 dpi
    // after it. For 300 mm, or 11.81 inches, 3000 px give 254 dpi.
    const std::vector<Case> cases = {
        {300, 200, 3000, 254},  // round(3000 / (300 / 25.4))
        {10, 10, 6000, 1200},   // 15,240 dpi clamped
        {300, 200, 10, 20},     // as 64 px: 5.4 dpi, then at least 20
        {300, 200, 8000, 508},  // as 6000 px
        {200, 300, 3000, 254},  // the longer side counts
        {1000, 1000, 64, 20},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compose::item_dpi(c.width_mm, c.height_mm, c.long_edge), c.dpi)
            << c.width_mm << "x" << c.height_mm << " at " << c.long_edge;
    }
    // A height that is not a number leaves the width.
    EXPECT_EQ(compose::item_dpi(300, std::nan(""), 3000), 254U);
}

TEST(SocialCompose, CropFractionsBecomePixels) {
    struct Case {
        compose::CropRect crop;
        compose::PixelBox box;
    };
    // Fractions are taken of a 100 by 40 image. The start is clamped first and the size then cut
    // to what remains: a start of -2 with a width of 7 becomes the full 100 columns, and a start
    // of 1 lands on the last pixel with one pixel left. 0.333 gives column 33.
    const std::vector<Case> cases = {
        {{0.5, 0, 0.5, 1}, {50, 0, 50, 40}},  // the right half
        {{0, 0, 0, 1}, {0, 0, 1, 40}},        // a width of 0 still takes one column
        {{1, 1, 1, 1}, {99, 39, 1, 1}},       // the start stays inside
        {{-2, 0.25, 7, 0.5}, {0, 10, 100, 20}}, {{0.333, 0.5, 0.5, 0.5}, {33, 20, 50, 20}},
    };
    for (const Case& c : cases) EXPECT_EQ(compose::crop_box(c.crop, 100, 40), c.box) << c.crop.x << "," << c.crop.y;
}

// Makes an opaque image of one colour, four bytes per pixel in the order red, green, blue, alpha.
compose::Raster solid(std::uint32_t w, std::uint32_t h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    compose::Raster raster{std::vector<std::uint8_t>(std::size_t{w} * h * 4), w, h};
    for (std::size_t i = 0; i < raster.pixels.size(); i += 4) {
        raster.pixels[i] = r;
        raster.pixels[i + 1] = g;
        raster.pixels[i + 2] = b;
        raster.pixels[i + 3] = 255;
    }
    return raster;
}

TEST(SocialCompose, ResampleTakesTheCropAndRefusesImpossibleSizes) {
    compose::Raster halves = solid(40, 10, 250, 0, 0);
    for (std::uint32_t y = 0; y < 10; ++y) {
        for (std::uint32_t x = 20; x < 40; ++x) {
            // Turns the right half blue and leaves the left half red, so a wrong crop shows up as
            // red. Green is 0 in both halves and needs no change.
            halves.pixels[(y * 40 + x) * 4] = 0;
            halves.pixels[(y * 40 + x) * 4 + 2] = 250;
        }
    }
    // The crop starts at column 20, exactly on the colour border, and each output pixel covers 5
    // by 5 source pixels.
    auto right = compose::resample(halves, {0.5, 0, 0.5, 1}, 4, 2);
    ASSERT_TRUE(right.has_value());
    // Blue throughout; the filter reaches a little over the cut only at the left edge.
    for (std::size_t i = 0; i < right->pixels.size(); i += 4) EXPECT_GT(right->pixels[i + 2], 8 * right->pixels[i]);
    // Pixel 3 is the last of the first row and lies farthest from the border, so it must be almost
    // pure blue.
    EXPECT_LE(right->pixels[3 * 4], 2);
    EXPECT_GE(right->pixels[3 * 4 + 2], 248);
    // An empty source and a buffer of the wrong length are rasterization errors; two by two pixels
    // need 16 bytes. A target without width, below, is reported as an encoder error instead.
    EXPECT_EQ(compose::resample(compose::Raster{{}, 0, 5}, {}, 4, 4).error().message(),
              "rasterization failed: invalid geometry: decoded image has zero dimensions");
    EXPECT_EQ(compose::resample(compose::Raster{std::vector<std::uint8_t>(12), 2, 2}, {}, 4, 4).error().message(),
              "rasterization failed: invalid geometry: decoded image buffer is 12 bytes, expected 16");
    const auto zero = compose::resample(halves, {}, 0, 5);
    EXPECT_EQ(zero.error().code(), "jpeg_encode_error");
    EXPECT_EQ(zero.error().message(), "JPEG encoder error: invalid 0x5 canvas");
}

TEST(SocialCompose, DownscaleShrinksOnlyWhatIsTooLarge) {
    const auto wide = compose::downscale(solid(4000, 1000, 10, 20, 30), 400);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->width, 400U);
    EXPECT_EQ(wide->height, 100U);
    EXPECT_EQ(wide->pixels[0], 10);
    // A 300 px image is already within 400, so it comes back with the same bytes; it is neither
    // enlarged nor filtered again.
    const compose::Raster small = solid(300, 200, 10, 20, 30);
    const auto same = compose::downscale(small, 400);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->width, 300U);
    EXPECT_EQ(same->pixels, small.pixels);
    // The height would be 2 * 400 / 5000 = 0.16, which rounds to 0, so it is raised to one row.
    const auto thin = compose::downscale(solid(5000, 2, 1, 2, 3), 400);
    EXPECT_EQ(thin->height, 1U);  // never 0
}

TEST(SocialCompose, ToRasterUnpremultiplies) {
    compose::Canvas canvas(4, 1);
    // Four pixels, each for one case. At alpha 128 the 100 becomes 100 * 255 / 128 = 199 and the
    // 50 becomes 100. At alpha 0 the leftover colour is cleared. At 255 nothing changes. At alpha
    // 1 the 3 would become 765 and is held to 255.
    const std::vector<std::uint8_t> premultiplied = {100, 50, 0, 128, 9, 9, 9, 0, 10, 20, 30, 255, 3, 3, 3, 1};
    canvas.pixels = premultiplied;
    const compose::Raster raster = compose::to_raster(std::move(canvas));
    EXPECT_EQ(raster.pixels,
              (std::vector<std::uint8_t>{199, 100, 0, 128, 0, 0, 0, 0, 10, 20, 30, 255, 255, 255, 255, 1}));
}

TEST(SocialCompose, SoftShadowCoversTheRectangleAndItsMarginOnly) {
    // The box holds left, top, right and bottom edges, not a size. A right edge below the left
    // one, as in -35 against 0, means that there is nothing to draw.
    struct Case {
        float x, y, w, h;
        std::uint32_t radius;
        float dy;
        compose::ShadowBox box;
    };
    // The margin is 5 for radius 1 and 8 for radius 2, and dy shifts the top and bottom only.
    // Fractions round outward: a left edge of 20.5 - 5 gives 15 and a right edge of 30.5 + 5 gives
    // 36, so no partly covered pixel is lost.
    const std::vector<Case> cases = {
        {20, 20, 10, 10, 0, 0, {15, 15, 35, 35}},    // radius 0 acts as 1: margin 5
        {20, 20, 10, 10, 2, 4, {12, 16, 38, 42}},    // margin 8, moved down only
        {-50, 20, 10, 10, 1, 0, {0, 15, -35, 35}},   // wholly left of the canvas: empty
        {90, 95, 30, 30, 1, 0, {85, 90, 100, 100}},  // clipped
        {20.5F, 20.2F, 10, 10, 1, 0.5F, {15, 15, 36, 36}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compose::shadow_box(100, 100, c.x, c.y, c.w, c.h, c.radius, c.dy), c.box) << c.x << "," << c.y;
    }
    compose::Canvas canvas(100, 100);
    compose::fill_canvas(canvas, {255, 255, 255});
    const std::vector<std::uint8_t> white = canvas.pixels;
    // The box is empty here, so the canvas must stay equal byte for byte to the copy taken before.
    compose::soft_shadow(canvas, -50, 20, 10, 10, 1, 0, 1);  // nothing to draw
    EXPECT_EQ(canvas.pixels, white);
    // The box for this call runs from 32 to 68 across and from 36 to 72 down, so column 31 and row
    // 20 below lie outside it.
    compose::soft_shadow(canvas, 40, 40, 20, 20, 2, 4, 0.5F);
    // Reading the red byte is enough, because black over white gives only greys. The canvas is
    // captured by reference, so the values are those after drawing.
    auto at = [&](std::uint32_t x, std::uint32_t y) { return canvas.pixels[(y * 100 + x) * 4]; };
    EXPECT_EQ(at(50, 54), 127);  // the middle, moved down by 4: white under black at alpha 128
    EXPECT_EQ(at(50, 20), 255);  // above the margin
    EXPECT_EQ(at(31, 54), 255);  // left of the margin
    EXPECT_GT(at(41, 54), 128);  // the soft edge
    EXPECT_LT(at(41, 54), 255);
    // Drawing a half-transparent shadow must leave the opaque canvas opaque.
    EXPECT_EQ(canvas.pixels[(54 * 100 + 50) * 4 + 3], 255);
}

TEST(SocialCompose, ParseHexReadsTheColourFormsAndNamesTheTextItRefuses) {
    // Blanks around the text are ignored, and each short digit is doubled: "a" is read as "aa",
    // which is 170.
    EXPECT_EQ(compose::parse_hex("  #abc\t"), (compose::Rgb{170, 187, 204}));
    // The eight-digit form is accepted, but its last pair, the alpha, is dropped.
    EXPECT_EQ(compose::parse_hex("#11223344"), (compose::Rgb{17, 34, 51}));
    EXPECT_EQ(compose::parse_hex("#F2EFE9"), (compose::Rgb{0xF2, 0xEF, 0xE9}));
    // The escaped text is three accented letters of two bytes each: six bytes after the "#", as
    // long as a full colour, but none of them a hex digit. The others lack the "#" or have five
    // digits.
    for (const std::string text : {"red", "", "F2EFE9", "#\xC3\xA9\xC3\xA9\xC3\xA9", "#12345"}) {
        const auto refused = compose::parse_hex(text);
        ASSERT_FALSE(refused.has_value()) << text;
        EXPECT_EQ(refused.error().code(), "invalid_social_options");
        EXPECT_EQ(refused.error().message(), "invalid share option: colour " + text);
    }
}

// A failed read marks the test as failed and returns default options, so the caller goes on
// without touching a missing value.
social::SocialOptions read_options(const std::string& text) {
    auto options = json::read_from_text<social::SocialOptions>(text);
    EXPECT_TRUE(options.has_value()) << text;
    return options ? *options : social::SocialOptions{};
}

TEST(SocialOptions, DefaultsChecksAndReaderRefusals) {
    // The format with its kind is all that has to be given; the list of refused texts below shows
    // that neither may be missing.
    const social::SocialOptions shortest = read_options(R"({"format":{"kind":"carousel"}})");
    const auto& carousel = std::get<social::CarouselFormat>(shortest.format);
    EXPECT_EQ(carousel.slices, 2);
    EXPECT_EQ(carousel.fit, social::CarouselFit::Fit);
    EXPECT_EQ(carousel.margin_px, 0U);
    EXPECT_FALSE(carousel.logo_on_all_slices);
    EXPECT_EQ(shortest.background_hex, "#F2EFE9");
    EXPECT_FALSE(shortest.logo.has_value());
    EXPECT_TRUE(shortest.validate().has_value());
    // null logo and watermark are the same as none.
    const social::SocialOptions nulls = read_options(R"({"format":{"kind":"carousel"},"logo":null,"watermark":null})");
    // The key text covers the whole record, so one comparison shows that null and absent give the
    // same options.
    EXPECT_EQ(social::options_key_json(nulls), social::options_key_json(shortest));

    struct Check {
        std::string text;
        std::string error;  // empty: valid
    };
    // The colour is checked before the format, so nine slices with the colour "x" report the
    // colour. The slice and margin limits bind only a carousel: a mockup with 9 slices and a
    // margin of 900 passes.
    const std::vector<Check> checks = {
        {R"({"format":{"kind":"carousel","slices":1}})", "invalid share option: slices 1 (allowed 2\u20133)"},
        {R"({"format":{"kind":"carousel","slices":4}})", "invalid share option: slices 4 (allowed 2\u20133)"},
        {R"({"format":{"kind":"carousel","slices":3,"marginPx":200}})", ""},
        {R"({"format":{"kind":"carousel","marginPx":201}})", "invalid share option: margin 201 px (max 200)"},
        {R"({"format":{"kind":"mockup","slices":9,"marginPx":900}})", ""},
        {R"({"format":{"kind":"story","slices":1}})", ""},
        {R"({"format":{"kind":"story"},"backgroundHex":"nope"})", "invalid share option: colour nope"},
        {R"({"format":{"kind":"mockup"},"backgroundHex":""})", "invalid share option: colour "},
        {R"({"format":{"kind":"carousel","slices":9},"backgroundHex":"x"})", "invalid share option: colour x"},
    };
    for (const Check& c : checks) {
        const auto valid = read_options(c.text).validate();
        if (c.error.empty()) {
            EXPECT_TRUE(valid.has_value()) << c.text;
        } else {
            ASSERT_FALSE(valid.has_value()) << c.text;
            EXPECT_EQ(valid.error().message(), c.error);
        }
    }
    // These fail in the reader, before validate: 256 slices, one more than 8 bits hold, an unknown
    // kind, a missing kind, a missing format, an unlisted background and a repeated key. Four
    // slices, in contrast, can be read and are refused only by validate.
    for (const std::string bad : {
             R"({"format":{"kind":"carousel","slices":256}})",
             R"({"format":{"kind":"poster"}})",
             R"({"format":{"slices":2}})",
             R"({"backgroundHex":"#FFFFFF"})",
             R"({"format":{"kind":"story","background":"video"}})",
             R"({"format":{"kind":"mockup"},"coverOnly":true,"coverOnly":false})",
         }) {
        EXPECT_FALSE(json::read_from_text<social::SocialOptions>(bad).has_value()) << bad;
    }
}

TEST(SocialOptions, TheKeyTextHasItsFixedOrder) {
    const social::SocialOptions options = read_options(
        R"({"metadata":{"creator":"C","copyrightNotice":"R"},"coverOnly":true,"format":{"title":true,"kind":"story"},)"
        R"("watermark":{"text":"W"}})");
    EXPECT_EQ(
        social::options_key_json(options),
        R"({"format":{"kind":"story","background":"blur","title":true},"backgroundHex":"#F2EFE9",)"
        R"("includeCover":false,"coverOnly":true,"logo":null,"watermark":{"text":"W","opacity":0.3,"tiled":false},)"
        R"("metadata":{"copyrightNotice":"R","creator":"C"}})");
}

}  // namespace
}  // namespace folio_harbor::export_social_test
