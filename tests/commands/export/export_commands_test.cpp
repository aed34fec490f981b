// The export commands answered through the real dispatcher (corvane-invoke).

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "domain/album/album.hpp"
#include "image_io/fixtures.hpp"
#include "json/parse.hpp"
#include "support/invoke.hpp"
#include "support/process.hpp"

namespace folio_harbor::export_commands_test {
namespace {

using test_support::InvokeHome;

// Two spreads of two 100 × 80 mm pages with 3 mm of bleed, a photo on each.
std::string album_json(bool with_photos = true) {
    domain::album::Album album;
    album.id = "album-1";
    album.settings.name = "Garden";
    album.settings.background_color = "#FFFFFF";
    album.settings.bleed = {3, 3, 3};
    for (int i = 0; i < 2; ++i) {
        domain::album::Spread spread;
        spread.id = fmt::format("s{}", i);
        spread.geometry_mm.single_page_width_mm = 100;
        spread.geometry_mm.single_page_height_mm = 80;
        spread.geometry_mm.spread_bleed_rect_mm = {-3, -3, 206, 86};
        spread.geometry_mm.spread_trim_rect_mm = {0, 0, 200, 80};
        spread.left_page.emplace();
        spread.right_page.emplace();
        domain::album::ImageElement photo;
        photo.id = fmt::format("img{}", i);
        photo.x_mm = 10;
        photo.y_mm = 10;
        photo.width_mm = 60;
        photo.height_mm = 40;
        photo.opacity = 1;
        photo.photo_id = "p1";
        photo.crop = {0, 0, 1, 1};
        if (with_photos) spread.elements.emplace_back(photo);
        album.spreads.push_back(spread);
    }
    return domain::album::write_album_compact(album);
}

TEST(ExportCommands, CancelWithNothingRunningAnswersNull) {
    const InvokeHome home;
    EXPECT_EQ(home.invoke("cancel_export", "").line, R"({"ok":null})");
    EXPECT_EQ(home.invoke("cancel_export", "{}").line, R"({"ok":null})");
}

TEST(ExportPdf, WritesTheFileWithProgressInOrder) {
    const InvokeHome home;
    const auto& dir = home.scratch();
    dir.folder("out");
    // Photos in the application's own data folder need no grant.
    const std::filesystem::path photos = home.data_dir() / "photos";
    std::filesystem::create_directories(photos);
    image_io::fixtures::write_png(photos / "p1.png", image_io::fixtures::split(60, 40, {250, 10, 10}, {10, 10, 250}));
    image_io::fixtures::write_png(photos / "logo.png",
                                  image_io::fixtures::split(20, 10, {0, 0, 0, 180}, {0, 0, 0, 180}));
    const std::string target = dir.path("out/Garden.PDF");
    const std::string args = fmt::format(
        R"({{"album":{},"path":"{}","options":{{"dpi":150,"metadata":{{"creator":"Ann"}},)"
        R"("logoWatermark":{{"imagePath":"{}","position":"tile"}}}},"scope":{{"mode":"range","from":2,"to":2}},)"
        R"("progress":"__CHANNEL__:7","assets":[["p1","{}",60,40]]}})",
        album_json(), target, (photos / "logo.png").string(), (photos / "p1.png").string());
    const auto r = home.invoke("export_pdf", args);
    ASSERT_TRUE(r.ok) << r.out << r.err;
    const auto bytes = std::filesystem::file_size(target);
    EXPECT_EQ(
        r.line,
        fmt::format(R"({{"ok":{{"path":"{}","pages":1,"bytes":{},"dpi":150,"mode":"spread","watermarked":false}}}})",
                    target, bytes));
    EXPECT_EQ(
        r.out.substr(0, r.out.find(r.line)),
        R"x({"channel":"progress","message":{"completed":0,"total":1,"stage":"pdf","label":"Preparing 1 Spread(s)"}})x"
        "\n"
        R"({"channel":"progress","message":{"completed":1,"total":1,"stage":"pdf","label":"Spread 1/1"}})"
        "\n");
    const auto check = test_support::run_process("/usr/bin/qpdf", {"--check", target}, {"PATH=/usr/bin"});
    EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
    const auto info = test_support::run_process("/usr/bin/pdfinfo", {target}, {"PATH=/usr/bin"});
    EXPECT_NE(info.out.find("Author:          Ann"), std::string::npos) << info.out;
}

TEST(ExportPdf, PathsAndArgumentsAreCheckedFirst) {
    const InvokeHome home;
    const auto& dir = home.scratch();
    dir.folder("out");
    const std::string album = album_json();
    const struct {
        std::string args;
        std::string reply_start;
    } cases[] = {
        {fmt::format(R"({{"album":{},"path":"{}","options":{{}},"progress":"__CHANNEL__:1"}})", album,
                     dir.path("out/a.pdf.txt")),
         "path_not_allowed: "},
        {fmt::format(R"({{"album":{},"path":"out/a.pdf","options":{{}},"progress":"__CHANNEL__:1"}})", album),
         "path_not_allowed: "},
        {fmt::format(R"({{"album":{},"path":"{}","options":{{"dpi":700}},"progress":"__CHANNEL__:1"}})", album,
                     dir.path("out/a.pdf")),
         "invalid_dpi: invalid DPI 700 (allowed 150..=600)"},
        {fmt::format(R"({{"album":{},"path":"{}","options":7,"progress":"__CHANNEL__:1"}})", album,
                     dir.path("out/a.pdf")),
         "invalid args `options` for command `export_pdf`: invalid type: integer `7`, expected struct "
         "PdfExportOptions"},
        {fmt::format(R"({{"album":{},"path":"{}","options":{{"logoWatermark":{{"imagePath":"{}"}}}},)"
                     R"("progress":"__CHANNEL__:1"}})",
                     album, dir.path("out/a.pdf"), dir.file("logo.svg", "<svg/>")),
         "path_not_allowed: "},
        {fmt::format(R"({{"album":{},"path":"{}","options":{{}},"progress":"__CHANNEL__:1"}})", album_json(false),
                     dir.path("missing/a.pdf")),
         "io_error: I/O error: output directory does not exist: "},
        // The writer's own preflight: the photo of the album is known to no source.
        {fmt::format(R"({{"album":{},"path":"{}","options":{{}},"progress":"__CHANNEL__:1"}})", album,
                     dir.path("out/a.pdf")),
         "preflight_blocked: preflight blocked the export: preflight.missing_file"},
        {fmt::format(R"({{"album":{},"path":"{}","options":{{}}}})", album, dir.path("out/a.pdf")),
         "invalid args `progress` for command `export_pdf`: "},
    };
    for (const auto& c : cases) {
        const auto r = home.invoke("export_pdf", c.args);
        ASSERT_FALSE(r.ok) << r.line;
        EXPECT_EQ(r.error_text().rfind(c.reply_start, 0), 0U) << r.error_text();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out"));
}

}  // namespace
}  // namespace folio_harbor::export_commands_test
