// The layouts of the carousel, the story and the mock-up held to their numbers: slide strips
// in both modes, the story's picture box, tone and blur crop, and the mock-up's canvas,
// board, page edges, sheet grid and board colour.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "export_engine/social/carousel.hpp"
#include "export_engine/social/mockup.hpp"
#include "export_engine/social/story.hpp"

namespace folio_harbor::export_social_test {
namespace {

namespace social = export_engine::social;
namespace carousel = export_engine::social::carousel;
namespace story = export_engine::social::story;
namespace mockup = export_engine::social::mockup;

TEST(CarouselLayout, FitAndFillOnTheStrip) {
    struct Case {
        std::uint8_t slides;
        bool fill;
        std::uint32_t margin;
        double width, height;
        std::uint32_t left, top, dest_width, dest_height;
        double crop_y, crop_height;
        double render_long;
    };
    const std::vector<Case> cases = {
        // s = min(2112 / 600, 1302 / 300) = 3.52
        {2, false, 24, 600, 300, 24, 147, 2112, 1056, 0, 1, 2112},
        // s = max(3240 / 600, 1350 / 300) = 5.4: a twelfth cut off at the top and the bottom
        {3, true, 0, 600, 300, 0, 0, 3240, 1350, 1.0 / 12, 5.0 / 6, 3240},
        // a margin of 500 acts as 200
        {2, false, 500, 600, 300, 200, 235, 1760, 880, 0, 1, 1760},
        {2, false, 200, 600, 300, 200, 235, 1760, 880, 0, 1, 1760},
        // a portrait sheet on two slides: equal bands left and right
        {2, false, 0, 200, 300, 630, 0, 900, 1350, 0, 1, 1350},
        // the cover's single slide in fill mode: cropped to 4:5 about its centre
        {1, true, 0, 100, 100, 0, 0, 1080, 1350, 0, 1, 1350},
    };
    for (const Case& c : cases) {
        const auto layout = carousel::layout_carousel(c.slides, c.fill, c.margin, c.width, c.height);
        ASSERT_TRUE(layout.has_value());
        EXPECT_EQ(layout->strip_width, c.slides * 1080U);
        EXPECT_EQ(layout->strip_height, 1350U);
        EXPECT_EQ(layout->dest_left, c.left);
        EXPECT_EQ(layout->dest_top, c.top);
        EXPECT_EQ(layout->dest_width, c.dest_width);
        EXPECT_EQ(layout->dest_height, c.dest_height);
        EXPECT_NEAR(layout->crop.y, c.crop_y, 1e-12);
        EXPECT_NEAR(layout->crop.height, c.crop_height, 1e-12);
        EXPECT_NEAR(std::max(layout->render_width, layout->render_height), c.render_long, 1e-9);
    }
    const auto square = carousel::layout_carousel(1, true, 0, 100, 100);
    EXPECT_NEAR(square->crop.x, 0.1, 1e-12);  // 1080 of 1350 columns kept
    EXPECT_NEAR(square->crop.width, 0.8, 1e-12);

    EXPECT_EQ(carousel::layout_carousel(4, false, 0, 600, 300).error().message(), "invalid share option: slices 4");
    EXPECT_EQ(carousel::layout_carousel(0, false, 0, 600, 300).error().message(), "invalid share option: slices 0");
    for (const double width : {0.0, -1.0, std::nan(""), double(INFINITY)}) {
        EXPECT_EQ(carousel::layout_carousel(2, true, 0, width, 300).error().message(),
                  "invalid share option: the sheet has no size");
    }
}

TEST(StoryLayout, PictureBoxTitleToneAndBlurCrop) {
    struct Case {
        double aspect;
        std::uint32_t width, height, x, y, title_top;
    };
    const std::vector<Case> cases = {
        {2, 972, 486, 54, 717, 296},
        {0.5, 595, 1190, 242, 365, 120},
        {1, 972, 972, 54, 474, 175},
    };
    for (const Case& c : cases) {
        const story::StoryLayout layout = story::story_layout(c.aspect);
        EXPECT_EQ(layout.width, c.width) << c.aspect;
        EXPECT_EQ(layout.height, c.height) << c.aspect;
        EXPECT_EQ(layout.x, c.x) << c.aspect;
        EXPECT_EQ(layout.y, c.y) << c.aspect;
        EXPECT_EQ(layout.title_top, c.title_top) << c.aspect;
    }
    struct Tone {
        social::compose::Rgb mean;
        float shadow;
        social::compose::Rgb title;
    };
    const social::compose::Rgb white{255, 255, 255}, ink{0x1A, 0x1A, 0x1A};
    for (const Tone& t : std::vector<Tone>{
             {{0x10, 0x10, 0x10}, 0.55F, white}, {{0xF2, 0xEF, 0xE9}, 0.32F, ink}, {{100, 100, 100}, 0.32F, white}}) {
        const story::StoryTone tone = story::story_tone(t.mean);
        EXPECT_EQ(tone.shadow_opacity, t.shadow) << int(t.mean.r);
        EXPECT_EQ(tone.title, t.title) << int(t.mean.r);
    }
    const auto wide = story::blur_crop(2);
    EXPECT_DOUBLE_EQ(wide.width, 0.28125);
    EXPECT_DOUBLE_EQ(wide.x, 0.359375);
    EXPECT_DOUBLE_EQ(wide.height, 1);
    const auto tall = story::blur_crop(0.28125);
    EXPECT_DOUBLE_EQ(tall.height, 0.5);
    EXPECT_DOUBLE_EQ(tall.y, 0.25);
}

TEST(MockupLayout, CanvasBoardPageAndEdges) {
    EXPECT_EQ(mockup::mockup_size(2), (mockup::Size{2048, 1201}));
    EXPECT_EQ(mockup::mockup_size(1), (mockup::Size{2048, 2048}));
    EXPECT_EQ(mockup::mockup_size(0.75F), (mockup::Size{1621, 2048}));

    const float m = 0.07F * 2048;
    const mockup::MockupGeometry wide = mockup::place_album(m, m, 2048 - 2 * m, 1201 - 2 * m, 2);
    EXPECT_EQ(wide.board, (mockup::RectF{144, 143, 1761, 914}));
    EXPECT_EQ(wide.page, (mockup::RectF{178, 177, 1693, 847}));
    EXPECT_NEAR(wide.border, 33.86, 0.01);
    const mockup::MockupGeometry square = mockup::place_album(m, m, 2048 - 2 * m, 2048 - 2 * m, 1);
    EXPECT_EQ(square.board, (mockup::RectF{143, 143, 1761, 1761}));

    // step 2, count 13, cut to the sheet lines
    for (const auto& [lines, count] :
         std::vector<std::pair<std::uint32_t, std::uint32_t>>{{10, 10}, {12, 12}, {1, 1}}) {
        const mockup::PageEdges edges = mockup::page_edges(wide, lines);
        EXPECT_EQ(edges.step, 2U);
        EXPECT_EQ(edges.count, count);
    }
    domain::album::Album album;
    for (const auto& [pages, lines] :
         std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {7, 1}, {8, 2}, {40, 10}, {48, 12}, {400, 12}}) {
        album.settings.page_count = pages;
        EXPECT_EQ(mockup::sheet_lines(album), lines) << pages;
    }
}

TEST(MockupLayout, ContactSheetGrid) {
    struct Case {
        std::size_t items;
        std::uint32_t columns, rows;
        float cell_width, cell_height;
        std::uint32_t height;
    };
    for (const Case& c : std::vector<Case>{{5, 3, 2, 2048.0F / 3, 455, 910},
                                           {12, 4, 3, 512, 341, 1023},
                                           {0, 1, 1, 2048, 1365, 1365},
                                           {1, 1, 1, 2048, 1365, 1365},
                                           {2, 2, 1, 1024, 683, 683}}) {
        const mockup::SheetGrid grid = mockup::sheet_grid(c.items);
        EXPECT_EQ(grid.columns, c.columns) << c.items;
        EXPECT_EQ(grid.rows, c.rows) << c.items;
        EXPECT_FLOAT_EQ(grid.cell_width, c.cell_width) << c.items;
        EXPECT_FLOAT_EQ(grid.cell_height, c.cell_height) << c.items;
        EXPECT_EQ(grid.height, c.height) << c.items;
    }
}

TEST(MockupLayout, BoardColourAndFold) {
    using domain::album::Album;
    const social::compose::Rgb fallback{0x3A, 0x3A, 0x3E};
    Album album;
    EXPECT_EQ(mockup::cover_board_rgb(album), fallback);
    album.cover.emplace();
    album.cover->background = domain::album::ImageBackground{"p1"};
    EXPECT_EQ(mockup::cover_board_rgb(album), fallback);
    album.cover->preview_material_hex = "#102030";
    EXPECT_EQ(mockup::cover_board_rgb(album), (social::compose::Rgb{0x10, 0x20, 0x30}));
    album.cover->background = domain::album::TextureBackground{"linen", "#8B5A2B"};
    EXPECT_EQ(mockup::cover_board_rgb(album), (social::compose::Rgb{0x8B, 0x5A, 0x2B}));
    album.cover->background = domain::album::SolidBackground{"not a colour"};
    EXPECT_EQ(mockup::cover_board_rgb(album), (social::compose::Rgb{0x10, 0x20, 0x30}));
    album.cover->background = domain::album::LinearGradientBackground{0, {{0, "#FF0000"}, {1, "#0000FF"}}};
    EXPECT_EQ(mockup::cover_board_rgb(album), (social::compose::Rgb{255, 0, 0}));

    for (const auto& [fold_mm, on] :
         std::vector<std::pair<double, bool>>{{100, true}, {6, false}, {10, true}, {190, false}, {189.9, true}}) {
        Album spreads;
        domain::album::Spread spread;
        spread.geometry_mm.spread_trim_rect_mm = {0, 0, 200, 80};
        spread.geometry_mm.center_fold_x_mm = fold_mm;
        spreads.spreads.push_back(spread);
        const auto details = mockup::album_details(spreads, social::SocialItem::spread_at(0));
        ASSERT_TRUE(details.has_value());
        EXPECT_EQ(details->fold, on) << fold_mm;
    }
    const auto cover = mockup::album_details(album, social::SocialItem::cover());
    EXPECT_FALSE(cover->fold);
}

}  // namespace
}  // namespace folio_harbor::export_social_test
