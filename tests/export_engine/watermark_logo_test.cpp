// The logo watermark: reading the option, sizing and placing the logo on a canvas, the
// refusals, and stamping it onto straight RGBA pixels.

#include <gtest/gtest.h>

#include <fstream>

#include "export_engine/watermark_logo.hpp"
#include "image_io/fixtures.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::export_engine::watermark_logo {
namespace {

using image_io::RgbaImage;
using image_io::fixtures::Rgba;
using Positions = std::vector<std::pair<std::int32_t, std::int32_t>>;

std::string write_logo(const test_support::ScratchDir& dir, std::string_view name, std::uint32_t w, std::uint32_t h,
                       Rgba colour = {200, 10, 10, 255}) {
    const std::string path = dir.path(name);
    image_io::fixtures::write_png(path, image_io::fixtures::split(w, h, colour, colour));
    return path;
}

TEST(LogoWatermark, ReadsObjectArrayAndPositionForms) {
    auto read = json::read_from_text<LogoWatermark>(R"({"imagePath":"/l.png"})");
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (LogoWatermark{"/l.png", 0.5F, 0.15F, LogoPosition::BottomRight}));
    EXPECT_EQ(*json::read_from_text<LogoWatermark>(R"(["/l.png",1,0.2,{"tile":null}])"),
              (LogoWatermark{"/l.png", 1.0F, 0.2F, LogoPosition::Tile}));
    EXPECT_EQ(json::write_compact(LogoWatermark{"/l.png", 0.5F, 0.25F, LogoPosition::Center}),
              R"({"imagePath":"/l.png","opacity":0.5,"scale":0.25,"position":"center"})");
    const struct {
        std::string_view json;
        std::string_view part;
    } refused[] = {
        {R"({"opacity":1})", "missing field `imagePath`"},
        {R"({"imagePath":"a","imagePath":"b"})", "duplicate field `imagePath`"},
        {R"(7)", "expected struct LogoWatermark"},
        {R"({"imagePath":"a","position":"top"})",
         "unknown variant `top`, expected one of `center`, `bottom_right`, `bottom_left`, `tile`"},
        {R"({"imagePath":"a","position":{"tile":1}})", "invalid type"},
    };
    for (const auto& c : refused) {
        auto r = json::read_from_text<LogoWatermark>(c.json);
        ASSERT_FALSE(r) << c.json;
        EXPECT_NE(r.error().message().find(c.part), std::string::npos) << r.error().message();
    }
}

TEST(LogoStamp, SizesByTheSmallerCanvasSideAndPlacesEachCopy) {
    const test_support::ScratchDir dir;
    const std::string wide = write_logo(dir, "wide.png", 400, 200);
    const struct {
        std::uint32_t canvas_w, canvas_h;
        float scale;
        LogoPosition position;
        std::uint32_t w, h;
        Positions positions;
    } cases[] = {
        {3000, 2000, 0.15F, LogoPosition::BottomRight, 300, 150, {{2620, 1770}}},
        {3000, 2000, 0.15F, LogoPosition::Center, 300, 150, {{1350, 925}}},
        {3000, 2000, 0.15F, LogoPosition::BottomLeft, 300, 150, {{80, 1770}}},
        // A portrait canvas: the width still follows the smaller side.
        {2000, 3000, 0.15F, LogoPosition::BottomRight, 300, 150, {{1620, 2770}}},
        {3000, 2000, 0.01F, LogoPosition::Center, 100, 50, {{1450, 975}}},   // raised to 0.05
        {3000, 2000, 2.0F, LogoPosition::Center, 1000, 500, {{1000, 750}}},  // capped at 0.5
        // 20 × 0.15 = 3 px wide, 2 px high after rounding: the brick pattern.
        {10, 10, 0.3F, LogoPosition::Tile, 3, 2, {{3, 2}, {9, 2}, {0, 6}, {6, 6}}},
    };
    for (const auto& c : cases) {
        auto stamp = logo_stamp(c.canvas_w, c.canvas_h, LogoWatermark{wide, 0.5F, c.scale, c.position});
        ASSERT_TRUE(stamp) << stamp.error().message();
        ASSERT_TRUE(stamp->has_value());
        const LogoStamp& s = **stamp;
        EXPECT_EQ(s.width, c.w) << c.canvas_w << "x" << c.canvas_h << " " << c.scale;
        EXPECT_EQ(s.height, c.h);
        EXPECT_EQ(s.positions, c.positions);
        EXPECT_EQ(s.pixels.size(), std::size_t{s.width} * s.height * 4);
    }
    auto faint = logo_stamp(100, 100, LogoWatermark{wide, 0.0F, 0.15F, LogoPosition::Center});
    EXPECT_EQ((*faint)->opacity, 0.1F);
    auto strong = logo_stamp(100, 100, LogoWatermark{wide, 3.0F, 0.15F, LogoPosition::Center});
    EXPECT_EQ((*strong)->opacity, 1.0F);
}

TEST(LogoStamp, BlankPathsAreNoLogoAndBadFilesAreRefused) {
    const test_support::ScratchDir dir;
    EXPECT_FALSE(logo_stamp(100, 100, LogoWatermark{"   "})->has_value());

    const std::string svg_named_png = write_logo(dir, "mark.svg.png", 8, 4);
    EXPECT_TRUE(logo_stamp(100, 100, LogoWatermark{svg_named_png})->has_value());

    const std::string huge_header = dir.path("huge.png");
    {
        const auto bytes = image_io::fixtures::png_header_only(70000, 10);
        std::ofstream(huge_header, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const struct {
        std::string path;
        std::string message_start;
    } cases[] = {
        {dir.file("logo.SVG", "<svg/>"), "logo watermark error: SVG logos are not supported; use a transparent PNG"},
        {dir.path("none.png"), "logo watermark error: " + dir.path("none.png") + ": No such file or directory"},
        {dir.file("text.png", "not a picture"), "logo watermark error: " + dir.path("text.png") + ": "},
        {huge_header, "logo watermark error: " + huge_header + ": "},
        {dir.file("logo.gif", "GIF89a"), "logo watermark error: " + dir.path("logo.gif") + ": "},
    };
    for (const auto& c : cases) {
        auto stamp = logo_stamp(100, 100, LogoWatermark{c.path});
        ASSERT_FALSE(stamp) << c.path;
        EXPECT_EQ(stamp.error().code(), "watermark_logo_error");
        EXPECT_EQ(stamp.error().message().rfind(c.message_start, 0), 0U) << stamp.error().message();
    }
}

TEST(ApplyLogoWatermark, BlendsOverTheCanvasAndChecksItsSize) {
    const test_support::ScratchDir dir;
    const std::string red = write_logo(dir, "red.png", 4, 4, {255, 0, 0, 255});
    const LogoWatermark whole{red, 1.0F, 0.5F, LogoPosition::Center};

    // An opaque logo at full opacity replaces the pixels it covers; the rest is unchanged.
    std::vector<std::uint8_t> canvas(8 * 8 * 4, 0);
    for (std::size_t i = 0; i < canvas.size(); i += 4) canvas[i + 1] = canvas[i + 3] = 255;  // opaque green
    ASSERT_TRUE(apply_logo_watermark(canvas, 8, 8, whole));
    auto px = [&](int x, int y) {
        const std::size_t at = (std::size_t(y) * 8 + x) * 4;
        return std::array<int, 4>{canvas[at], canvas[at + 1], canvas[at + 2], canvas[at + 3]};
    };
    EXPECT_EQ(px(2, 2), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(px(5, 5), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(px(1, 1), (std::array<int, 4>{0, 255, 0, 255}));

    // Half opacity over opaque green mixes the two.
    std::vector<std::uint8_t> half(8 * 8 * 4, 0);
    for (std::size_t i = 0; i < half.size(); i += 4) half[i + 1] = half[i + 3] = 255;
    ASSERT_TRUE(apply_logo_watermark(half, 8, 8, LogoWatermark{red, 0.5F, 0.5F, LogoPosition::Center}));
    EXPECT_NEAR(half[(3 * 8 + 3) * 4 + 0], 128, 1);
    EXPECT_NEAR(half[(3 * 8 + 3) * 4 + 1], 127, 1);
    EXPECT_EQ(half[(3 * 8 + 3) * 4 + 3], 255);

    std::vector<std::uint8_t> empty;
    EXPECT_EQ(apply_logo_watermark(empty, 0, 8, whole).error().message(), "logo watermark error: empty canvas");
    std::vector<std::uint8_t> short_canvas(10);
    EXPECT_EQ(apply_logo_watermark(short_canvas, 8, 8, whole).error().message(),
              "logo watermark error: invalid canvas buffer");
    std::vector<std::uint8_t> untouched(16, 7);
    EXPECT_TRUE(apply_logo_watermark(untouched, 2, 2, LogoWatermark{" "}));
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(16, 7));
}

}  // namespace
}  // namespace folio_harbor::export_engine::watermark_logo
