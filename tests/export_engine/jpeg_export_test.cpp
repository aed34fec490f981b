// The JPEG print exports over a small album: the default file names and the progress of a
// run over a scope, a cancel between two spreads, and the refusals that come before any file.

#include "export_engine/jpeg_export.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "color/profiles.hpp"
#include "support/scratch_dir.hpp"
#include "support/test_album.hpp"

namespace folio_harbor::export_engine::jpeg {
namespace {

namespace fs = std::filesystem;
using domain::album::Album;
using domain::album::PageSide;

// Spreads of two 60 × 40 mm pages with 3 mm of bleed and a shape, numbered as given; the
// last has no right page.
Album album_numbered(const std::vector<std::uint64_t>& numbers) {
    // The slug of this title is hochzeit-muller-sohne, which the expected file names rely on.
    Album album = test_support::blank_album("Hochzeit Müller & Söhne");
    album.id = "a";
    album.settings.bleed = {3, 3, 3};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        domain::album::Spread spread = test_support::two_page_spread(fmt::format("s{}", i), 60, 40);
        spread.spread_number = numbers[i];
        // The missing_page case needs a spread without its right page.
        if (i + 1 == numbers.size()) spread.right_page.reset();
        album.spreads.push_back(spread);
    }
    return album;
}

color::OutputPipeline srgb() {
    // made is not const, so that the pipeline can be moved out of the result.
    auto made =
        color::OutputPipeline::create(color::BuiltInProfile::srgb, std::nullopt, color::profiles::ProfileStore({}));
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
}

JpegExportOptions at_150() {
    JpegExportOptions options;
    // 150 is the lowest dpi the exports accept, which keeps the rasters small.
    options.dpi = 150;
    return options;
}

TEST(JpegExport, AllSpreadsOfAScopeGetSluggedNamesAndProgress) {
    const test_support::ScratchDir dir;
    // The numbers leave gaps, so a name or label built from the position instead of spread_number
    // would show.
    const Album album = album_numbered({1, 3, 123});
    std::vector<std::string> seen;
    const ProgressSink sink = [&seen](const ExportProgress& p) {
        // Each event becomes one line of text, so order, counts and labels of the whole run are
        // compared at once.
        seen.push_back(fmt::format("{}/{} {} {}", p.completed, p.total, p.stage, p.label));
    };
    // Neither folder exists yet. The scoped export has to create both, while write_raster_jpeg on
    // its own refuses a missing folder.
    const fs::path out = dir.path() / "new" / "folder";
    // Range counts positions from 1 and includes both ends: 2 to 3 picks the second and third
    // spread, whose numbers are 3 and 123.
    const auto summary = export_all_spreads_jpeg_scoped_with_template_and_color(
        album, out, at_150(), preflight::assets::AssetIndex{}, ExportScope{scope::Range{2, 3}}, std::nullopt, sink,
        nullptr, srgb());
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    EXPECT_FALSE(summary->cancelled);
    EXPECT_EQ(summary->spread_count, 2u);
    // Numbers are padded to two digits and longer ones kept whole: 3 gives 03, 123 stays 123.
    EXPECT_EQ(summary->files, (std::vector<std::string>{(out / "hochzeit-muller-sohne_spread_03.jpg").string(),
                                                        (out / "hochzeit-muller-sohne_spread_123.jpg").string()}));
    // completed counts finished spreads, so it is still 0 while the first one is rasterized and
    // rises with the encoded event.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "0/2 rasterizing Spread 3", "1/2 encoded hochzeit-muller-sohne_spread_03.jpg",
                        "1/2 rasterizing Spread 123", "2/2 encoded hochzeit-muller-sohne_spread_123.jpg"}));
    for (const auto& file : summary->files) EXPECT_GT(fs::file_size(file), 1000u) << file;

    // A template names the files instead.
    const auto named = export_all_spreads_jpeg_scoped_with_template_and_color(
        album, out, at_150(), preflight::assets::AssetIndex{}, ExportScope{scope::Current{0}},
        std::string("{project}-p{n:03}"), nullptr, nullptr, srgb());
    ASSERT_TRUE(named.has_value()) << named.error().message();
    // Current counts from 0, unlike Range, so it picks the spread numbered 1. {n:03} pads that to
    // 001, and the export adds .jpg to what the template gives.
    EXPECT_EQ(named->files, (std::vector<std::string>{(out / "hochzeit-muller-sohne-p001.jpg").string()}));
}

// A 300-character title: each file name is cut to the 255-byte limit of a folder entry in
// its title part, so the spread numbers still tell the files apart, with or without a template.
TEST(JpegExport, ALongTitleIsCutToTheNameLimitKeepingTheSpreadNumbers) {
    const test_support::ScratchDir dir;
    Album album = album_numbered({1, 2});
    // 150 + 1 + 149 characters make 300; the space becomes a hyphen in the slug.
    album.settings.name = std::string(150, 'a') + " " + std::string(149, 'b');
    // The number stands after the title in the first two forms and before it in the third. Cutting
    // the end of the finished name would lose the number in the first two.
    for (const std::optional<std::string>& file_template :
         {std::optional<std::string>(), std::optional<std::string>("{project}-p{n:03}"),
          std::optional<std::string>("{n}-{project}")}) {
        const auto summary = export_all_spreads_jpeg_scoped_with_template_and_color(
            album, dir.path(), at_150(), preflight::assets::AssetIndex{}, std::nullopt, file_template, nullptr, nullptr,
            srgb());
        ASSERT_TRUE(summary.has_value()) << summary.error().message();
        ASSERT_EQ(summary->files.size(), 2u);
        // Names that had lost their number would be equal, and the second spread would land on the
        // first one's file.
        EXPECT_NE(summary->files[0], summary->files[1]);
        for (const auto& file : summary->files) {
            const std::string name = fs::path(file).filename().string();
            EXPECT_LE(name.size(), 255u) << name;
            EXPECT_TRUE(name.ends_with(".jpg")) << name;
            EXPECT_TRUE(fs::is_regular_file(file)) << file;
        }
    }
    // The ending _spread_02.jpg takes 14 of the 255 bytes and leaves 241 for the title: 150 a, the
    // hyphen and 90 b. The pass without a template already wrote files of these names, so this run
    // also has to succeed over existing files.
    EXPECT_EQ(fs::path(export_all_spreads_jpeg_scoped_with_template_and_color(
                           album, dir.path(), at_150(), preflight::assets::AssetIndex{}, std::nullopt, std::nullopt,
                           nullptr, nullptr, srgb())
                           ->files[1])
                  .filename()
                  .string(),
              std::string(150, 'a') + "-" + std::string(90, 'b') + "_spread_02.jpg");
}

TEST(JpegExport, CancelBetweenSpreadsIsASummaryWithTheFilesSoFar) {
    const test_support::ScratchDir dir;
    const Album album = album_numbered({1, 2, 3});
    std::atomic<bool> cancel{false};
    const ProgressSink sink = [&cancel](const ExportProgress& p) {
        // The flag is raised from inside the run, on the event for the first finished file, and
        // must be noticed before the second file is made.
        if (p.stage == "encoded") cancel = true;
    };
    const auto summary = export_all_spreads_jpeg_scoped_with_template_and_color(
        album, dir.path(), at_150(), preflight::assets::AssetIndex{}, std::nullopt, std::nullopt, sink, &cancel,
        srgb());
    // A cancel is reported in the summary and is not an error, so the caller still learns which
    // files exist.
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    EXPECT_TRUE(summary->cancelled);
    ASSERT_EQ(summary->files.size(), 1u);
    EXPECT_EQ(summary->spread_count, 1u);
    // Counting the folder's entries would also reveal a leftover temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 1);
}

TEST(JpegExport, RefusalsComeBeforeAnyFile) {
    const test_support::ScratchDir dir;
    const Album album = album_numbered({1, 2});
    const fs::path target = dir.path() / "one.jpg";
    // Each change is applied to an otherwise valid set of options, so the error code can come from
    // that change alone.
    const auto with = [](auto change) {
        JpegExportOptions options = at_150();
        change(options);
        return options;
    };
    // The dpi and quality values sit just outside the accepted ranges, 150 to 600 and 90 to 98.
    // Index 2 is one past the last of two spreads, and the spread at index 1 has no right page.
    const struct {
        JpegExportOptions options;
        std::size_t spread;
        PageSide side;
        std::string code;
    } cases[] = {
        {with([](auto& o) { o.dpi = 149; }), 0, PageSide::Left, "invalid_dpi"},
        {with([](auto& o) { o.dpi = 601; }), 0, PageSide::Left, "invalid_dpi"},
        {with([](auto& o) { o.quality = 89; }), 0, PageSide::Left, "invalid_quality"},
        {with([](auto& o) { o.quality = 99; }), 0, PageSide::Left, "invalid_quality"},
        {at_150(), 2, PageSide::Left, "invalid_spread_index"},
        {at_150(), 1, PageSide::Right, "missing_page"},
    };
    for (const auto& c : cases) {
        const auto page = export_page_jpeg_with_color(album, c.spread, c.side, target, c.options,
                                                      preflight::assets::AssetIndex{}, srgb());
        ASSERT_FALSE(page.has_value());
        EXPECT_EQ(page.error().code(), c.code);
        // A spread can be exported with one page missing, so the call below would succeed, write
        // the target and break the check for an empty folder.
        if (c.code == "missing_page") continue;
        const auto spread =
            export_spread_jpeg_with_color(album, c.spread, target, c.options, preflight::assets::AssetIndex{}, srgb());
        ASSERT_FALSE(spread.has_value());
        EXPECT_EQ(spread.error().code(), c.code);
    }
    // A template without a token would give every spread the same name. The refusal has to come
    // before the folder for the files is created.
    const auto bad_template = export_all_spreads_jpeg_scoped_with_template_and_color(
        album, dir.path() / "never", at_150(), preflight::assets::AssetIndex{}, std::nullopt, std::string("no-tokens"),
        nullptr, nullptr, srgb());
    ASSERT_FALSE(bad_template.has_value());
    EXPECT_EQ(bad_template.error().code(), "invalid_file_name_template");
    const auto no_cover =
        export_cover_jpeg_with_color(album, target, at_150(), preflight::assets::AssetIndex{}, srgb());
    ASSERT_FALSE(no_cover.has_value());
    EXPECT_EQ(no_cover.error().code(), "cover_missing");
    // Checks all the refusals above together: no target, no temporary file and no new folder may
    // be left behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // The page that exists is written at the page's size with its bleed: 66 × 46 mm at 150 dpi.
    const auto left = export_page_jpeg_with_color(album, 1, PageSide::Left, target, at_150(),
                                                  preflight::assets::AssetIndex{}, srgb());
    ASSERT_TRUE(left.has_value()) << left.error().message();
    // 66 mm / 25.4 × 150 is 389.8 and 46 mm gives 271.7, which come out as 390 and 272 whole
    // pixels.
    EXPECT_EQ(left->width_px, 390u);
    EXPECT_EQ(left->height_px, 272u);
    EXPECT_EQ(left->bytes, fs::file_size(target));
}

}  // namespace
}  // namespace folio_harbor::export_engine::jpeg
