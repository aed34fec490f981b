// The social images rendered and written from a small album without photos: slides that
// abut, the logo on the last slide only unless asked, the sizes of each format, the title,
// the file names, and runs that are cancelled before an item or inside the contact sheet.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "export_engine/social/carousel.hpp"
#include "export_engine/social/export.hpp"
#include "export_engine/social/mockup.hpp"
#include "export_engine/social/story.hpp"
#include "image_io/fixtures.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::export_social_test {
namespace {

namespace fs = std::filesystem;
namespace social = export_engine::social;
using social::SocialItem;
using social::compose::Raster;

// Spreads of `width` × `height` mm in a solid colour with a darker block on the left page,
// and a cover whose front panel is 100 × 100 mm.
domain::album::Album album_of(std::size_t spreads, double width = 200, double height = 100) {
    domain::album::Album album;
    album.id = "album-1";
    album.settings.name = "Anna & Tom";
    album.settings.page_count = 20;
    for (std::size_t i = 0; i < spreads; ++i) {
        domain::album::Spread spread;
        spread.id = "s" + std::to_string(i);
        spread.geometry_mm.single_page_width_mm = width / 2;
        spread.geometry_mm.single_page_height_mm = height;
        spread.geometry_mm.spread_bleed_rect_mm = {0, 0, width, height};
        spread.geometry_mm.spread_trim_rect_mm = {0, 0, width, height};
        spread.geometry_mm.center_fold_x_mm = width / 2;
        spread.background = domain::album::SolidBackground{"#336699"};
        album.spreads.push_back(spread);
    }
    album.cover.emplace();
    album.cover->geometry_mm.trim_rect_mm = {0, 0, 210, 100};
    album.cover->geometry_mm.back_rect = {0, 0, 100, 100};
    album.cover->geometry_mm.spine_rect = {100, 0, 10, 100};
    album.cover->geometry_mm.front_rect = {110, 0, 100, 100};
    album.cover->background = domain::album::SolidBackground{"#AA2222"};
    return album;
}

const preflight::assets::AssetIndex kNoPhotos;

std::vector<std::uint8_t> pixel(const Raster& r, std::uint32_t x, std::uint32_t y) {
    const auto* p = r.pixels.data() + (std::size_t{y} * r.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(SocialRender, CarouselSlidesAbutAndEachFormatHasItsSize) {
    const auto album = album_of(1, 200, 300);  // a portrait sheet
    const social::compose::Rgb paper{0xF2, 0xEF, 0xE9};
    auto strip =
        social::carousel::render_carousel_canvas(album, SocialItem::spread_at(0), 2, false, 0, paper, kNoPhotos);
    auto slides = social::carousel::render_carousel(album, SocialItem::spread_at(0), 2, false, 0, paper, kNoPhotos);
    ASSERT_TRUE(strip.has_value() && slides.has_value());
    ASSERT_EQ(slides->size(), 2U);
    EXPECT_EQ(strip->width, 2160U);
    for (std::uint32_t i = 0; i < 2; ++i) {
        const Raster& slide = (*slides)[i];
        ASSERT_EQ(slide.width, 1080U);
        ASSERT_EQ(slide.height, 1350U);
        EXPECT_EQ(slide.pixels, social::compose::crop(*strip, i * 1080, 0, 1080, 1350).pixels);
    }
    // 900 px of sheet centred: equal bands of the background left and right.
    EXPECT_EQ(pixel((*slides)[0], 629, 675), (std::vector<std::uint8_t>{0xF2, 0xEF, 0xE9, 255}));
    EXPECT_EQ(pixel((*slides)[0], 631, 675), (std::vector<std::uint8_t>{0x33, 0x66, 0x99, 255}));
    EXPECT_EQ(pixel((*slides)[1], 1079 - 629, 675), (std::vector<std::uint8_t>{0xF2, 0xEF, 0xE9, 255}));
    EXPECT_EQ(pixel((*slides)[1], 1079 - 631, 675), (std::vector<std::uint8_t>{0x33, 0x66, 0x99, 255}));

    const auto wide = album_of(1, 200, 100);
    const auto story = social::story::render_story(wide, SocialItem::spread_at(0), social::StoryBackground::Blur, paper,
                                                   std::nullopt, kNoPhotos);
    ASSERT_TRUE(story.has_value());
    EXPECT_EQ(story->width, 1080U);
    EXPECT_EQ(story->height, 1920U);
    // The blurred background is the picture's colour darkened by 0.85, everywhere opaque.
    const auto corner = pixel(*story, 5, 5);
    EXPECT_NEAR(corner[0], 0x33 * 0.85, 2);
    EXPECT_NEAR(corner[2], 0x99 * 0.85, 2);
    EXPECT_EQ(corner[3], 255);
    const auto mock =
        social::mockup::render_mockup(wide, SocialItem::spread_at(0), social::MockupBackground::Graphite, kNoPhotos);
    ASSERT_TRUE(mock.has_value());
    EXPECT_EQ(mock->width, 2048U);
    EXPECT_EQ(mock->height, 1201U);
    const auto cover =
        social::mockup::render_mockup(wide, SocialItem::cover(), social::MockupBackground::OffWhite, kNoPhotos);
    EXPECT_EQ(cover->width, 2048U);
    EXPECT_EQ(cover->height, 2048U);
    // The cover's front panel, not its back: its colour fills the page's middle.
    EXPECT_EQ(pixel(*cover, 1024, 1024), (std::vector<std::uint8_t>{0xAA, 0x22, 0x22, 255}));
}

TEST(SocialRender, ABlankTitleDrawsNothingAndATitleDraws) {
    const auto album = album_of(1);
    const social::compose::Rgb paper{0xF2, 0xEF, 0xE9};
    auto render = [&](const std::optional<std::string>& title) {
        auto story = social::story::render_story(album, SocialItem::spread_at(0), social::StoryBackground::Solid, paper,
                                                 title, kNoPhotos);
        EXPECT_TRUE(story.has_value());
        return story ? story->pixels : std::vector<std::uint8_t>{};
    };
    const auto none = render(std::nullopt);
    EXPECT_EQ(render(" \t "), none);
    const auto titled = render("Anna & Tom");
    ASSERT_EQ(titled.size(), none.size());
    // Only the band above the picture changes (the picture starts at y = 717 here).
    std::size_t changed_above = 0, changed_below = 0;
    for (std::size_t i = 0; i < titled.size(); i += 4) {
        if (titled[i] == none[i]) continue;
        ((i / 4) / 1080 < 717 ? changed_above : changed_below) += 1;
    }
    EXPECT_GT(changed_above, 500U);
    EXPECT_EQ(changed_below, 0U);
}

TEST(SocialRender, TheLogoGoesOnTheLastSlideUnlessAskedAndTheWatermarkOnEvery) {
    const test_support::ScratchDir dir;
    const fs::path logo_path = dir / "logo.png";
    image_io::fixtures::write_png(logo_path, image_io::fixtures::split(40, 20, {255, 0, 0}, {0, 255, 0}));
    const auto album = album_of(1);
    auto slides = [&](bool on_all, bool with_logo, bool with_mark) {
        social::SocialOptions options;
        options.format = social::CarouselFormat{3, social::CarouselFit::Fill, 0, on_all};
        if (with_mark) options.watermark = export_engine::Watermark{"PROOF", 0.5F, false};
        std::optional<export_engine::watermark_logo::LogoWatermark> logo;
        if (with_logo) logo = export_engine::watermark_logo::LogoWatermark{logo_path.string(), 1.0F, 0.3F};
        auto out = social::render_outputs(album, SocialItem::spread_at(0), options, logo, kNoPhotos);
        EXPECT_TRUE(out.has_value());
        std::vector<std::vector<std::uint8_t>> pixels;
        for (const Raster& r : *out) pixels.push_back(r.pixels);
        return pixels;
    };
    const auto plain = slides(false, false, false);
    ASSERT_EQ(plain.size(), 3U);
    const auto last_only = slides(false, true, false);
    EXPECT_EQ(last_only[0], plain[0]);
    EXPECT_EQ(last_only[1], plain[1]);
    EXPECT_NE(last_only[2], plain[2]);
    const auto every = slides(true, true, false);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(every[i], plain[i]) << i;
    const auto marked = slides(false, false, true);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(marked[i], plain[i]) << i;
    // The cover makes one slide whatever the slice count.
    social::SocialOptions options;
    options.format = social::CarouselFormat{3};
    EXPECT_EQ(social::render_outputs(album, SocialItem::cover(), options, std::nullopt, kNoPhotos)->size(), 1U);
}

TEST(SocialExport, ItemsAndFileNames) {
    const auto album = album_of(2);
    const auto items = social::social_items(album, export_engine::ExportScope{}, true);
    ASSERT_TRUE(items.has_value());
    EXPECT_EQ(*items,
              (std::vector<SocialItem>{SocialItem::cover(), SocialItem::spread_at(0), SocialItem::spread_at(1)}));
    auto empty = album;
    empty.spreads.clear();
    for (const bool cover : {false, true}) {
        const auto refused = social::social_items(empty, export_engine::ExportScope{}, cover);
        EXPECT_EQ(refused.error().message(), "invalid export scope: the album has no spreads to export");
    }
    auto coverless = album;
    coverless.cover.reset();
    EXPECT_EQ(social::social_items(coverless, export_engine::ExportScope{}, true).error().code(), "cover_missing");

    const fs::path share = "/out/anna-tom_share";
    struct Case {
        social::SocialFormat format;
        SocialItem item;
        std::size_t count;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {social::CarouselFormat{},
         SocialItem::spread_at(3),
         2,
         {"carousel_spread_04/01.jpg", "carousel_spread_04/02.jpg"}},
        {social::CarouselFormat{}, SocialItem::cover(), 1, {"carousel_cover/01.jpg"}},
        {social::MockupFormat{}, SocialItem::spread_at(99), 1, {"mockup_spread_100.jpg"}},
        {social::StoryFormat{}, SocialItem::spread_at(9), 1, {"story_spread_10.jpg"}},
        {social::StoryFormat{}, SocialItem::cover(), 1, {"story_cover.jpg"}},
    };
    for (const Case& c : cases) {
        std::vector<fs::path> want;
        for (const std::string& name : c.names) want.push_back(share / name);
        EXPECT_EQ(social::output_paths(share, c.format, c.item, c.count), want) << c.names[0];
    }
    auto nameless = album;
    nameless.settings.name = "";
    EXPECT_EQ(social::share_folder("/out", nameless), fs::path("/out/album_share"));
}

TEST(SocialExport, CancelsBeforeAnItemAndInsideTheContactSheet) {
    const test_support::ScratchDir dir;
    const auto album = album_of(3);
    social::SocialOptions options;
    options.format = social::MockupFormat{social::MockupBackground::OffWhite, true};
    std::vector<export_engine::ExportProgress> records;
    const export_engine::ProgressSink sink = [&](const export_engine::ExportProgress& p) { records.push_back(p); };

    // Set after the first item: the second is never started.
    int asked = 0;
    auto after_first = social::export_social(album, dir.path(), options, export_engine::ExportScope{}, kNoPhotos, sink,
                                             [&] { return ++asked > 1; });
    ASSERT_TRUE(after_first.has_value());
    EXPECT_TRUE(after_first->cancelled);
    EXPECT_EQ(after_first->files, std::vector<std::string>{(dir / "anna-tom_share/mockup_spread_01.jpg").string()});
    EXPECT_EQ(after_first->spread_count, 3U);
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0], export_engine::ExportProgress::make(0, 4, "rendering", "spread_01"));
    EXPECT_EQ(records[1], export_engine::ExportProgress::make(1, 4, "encoded", "spread_01"));

    // Set when the sheet has drawn its first cell: every item is written, the sheet is not.
    asked = 0;
    records.clear();
    auto in_sheet = social::export_social(album, dir.path(), options, export_engine::ExportScope{}, kNoPhotos, sink,
                                          [&] { return ++asked > 4; });
    ASSERT_TRUE(in_sheet.has_value());
    EXPECT_TRUE(in_sheet->cancelled);
    EXPECT_EQ(in_sheet->files.size(), 3U);
    EXPECT_EQ(asked, 5);  // three items, the first cell, then the second cell's check
    EXPECT_FALSE(fs::exists(dir / "anna-tom_share/mockup_contact_sheet.jpg"));
    EXPECT_EQ(records.back(), export_engine::ExportProgress::make(3, 4, "encoded", "spread_03"));

    // Uncancelled, the sheet ends the run.
    records.clear();
    auto whole = social::export_social(album, dir.path(), options, export_engine::ExportScope{}, kNoPhotos, sink,
                                       [] { return false; });
    ASSERT_TRUE(whole.has_value());
    EXPECT_FALSE(whole->cancelled);
    EXPECT_EQ(whole->files.back(), (dir / "anna-tom_share/mockup_contact_sheet.jpg").string());
    EXPECT_EQ(records.back(), export_engine::ExportProgress::make(4, 4, "encoded", "contact sheet"));
}

TEST(SocialExport, ASecondRunReplacesItsFilesAndLeavesOthers) {
    const test_support::ScratchDir dir;
    const auto album = album_of(1);
    social::SocialOptions options;
    options.format = social::CarouselFormat{3};
    ASSERT_TRUE(
        social::export_social(album, dir.path(), options, export_engine::ExportScope{}, kNoPhotos, nullptr, nullptr));
    const fs::path folder = dir / "anna-tom_share/carousel_spread_01";
    const auto before = fs::last_write_time(folder / "01.jpg");
    options.format = social::CarouselFormat{2};
    options.background_hex = "#000000";
    auto second =
        social::export_social(album, dir.path(), options, export_engine::ExportScope{}, kNoPhotos, nullptr, nullptr);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->files.size(), 2U);
    EXPECT_GE(fs::last_write_time(folder / "01.jpg"), before);
    EXPECT_TRUE(fs::exists(folder / "03.jpg"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"01.jpg", "02.jpg", "03.jpg"}));
}

}  // namespace
}  // namespace folio_harbor::export_social_test
