// The export commands answered through the real dispatcher (corvane-invoke).

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "domain/album/album.hpp"
#include "image_io/fixtures.hpp"
#include "json/parse.hpp"
#include "support/data_photos.hpp"
#include "support/invoke.hpp"
#include "support/process.hpp"
#include "support/test_album.hpp"

namespace folio_harbor::export_commands_test {
namespace {

using test_support::InvokeHome;

// Spreads of two 100 × 80 mm pages with 3 mm of bleed, a photo on each (from the spread
// `first_photo` on; none when it is past the last).
std::string album_json(bool with_photos = true, int spreads = 2, int first_photo = 0) {
    auto album =
        test_support::framed_album({.name = "Garden", .spreads = static_cast<std::size_t>(spreads), .numbered = false});
    album.settings.bleed = {3, 3, 3};
    for (int i = 0; i < spreads; ++i)
        if (!with_photos || i < first_photo) album.spreads[static_cast<std::size_t>(i)].elements.clear();
    return domain::album::write_album_compact(album);
}

// The folder's entries, hidden ones too (a temporary file left behind would show).
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

// A script for one corvane-invoke process, so that its lines share the application's state.
std::string script_file(const test_support::ScratchDir& dir, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return dir.file("script.txt", text);
}

std::string export_args(const std::string& album, const std::string& target, const std::string& photo, int dpi = 150) {
    return fmt::format(R"({{"album":{},"path":"{}","options":{{"dpi":{}}},"progress":"__CHANNEL__:3",)"
                       R"("assets":[["p1","{}",60,40]]}})",
                       album, target, dpi, photo);
}

void expect_a_valid_pdf(const std::string& file) {
    const auto check = test_support::run_process("/usr/bin/qpdf", {"--check", file}, {"PATH=/usr/bin"});
    EXPECT_EQ(check.exit_status, 0) << check.out << check.err;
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
    test_support::write_data_photo(home, "p1.png", 60, 40);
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
    // A slow page repeats the latest record; once each, in order, is what is promised.
    std::string records;
    std::string previous;
    std::istringstream lines(r.out.substr(0, r.out.find(r.line)));
    for (std::string line; std::getline(lines, line);) {
        if (line != previous) records += line + "\n";
        previous = line;
    }
    EXPECT_EQ(
        records,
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
        // A link in place of the file, and a folder of that name.
        {fmt::format(R"({{"album":{},"path":"{}","options":{{}},"progress":"__CHANNEL__:1"}})", album_json(false),
                     dir.path("refused/link.pdf")),
         "path_not_allowed: "},
        {fmt::format(R"({{"album":{},"path":"{}","options":{{}},"progress":"__CHANNEL__:1"}})", album_json(false),
                     dir.path("refused/folder.pdf")),
         "path_not_allowed: "},
    };
    dir.folder("refused/folder.pdf");
    const std::string elsewhere = dir.file("elsewhere.pdf", "not ours");
    std::filesystem::create_symlink(elsewhere, dir.path("refused/link.pdf"));
    for (const auto& c : cases) {
        const auto r = home.invoke("export_pdf", c.args);
        ASSERT_FALSE(r.ok) << r.line;
        EXPECT_EQ(r.error_text().rfind(c.reply_start, 0), 0U) << r.error_text();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "out"));
    EXPECT_EQ(names_in(dir.path() / "refused"), (std::vector<std::string>{"folder.pdf", "link.pdf"}));
    std::ifstream untouched(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(untouched), {}), "not ours");
    // After the refusals an export goes through.
    const auto r = home.invoke("export_pdf", fmt::format(R"({{"album":{},"path":"{}","options":{{}},)"
                                                         R"("progress":"__CHANNEL__:1"}})",
                                                         album_json(false), dir.path("out/a.pdf")));
    EXPECT_TRUE(r.ok) << r.line;
    expect_a_valid_pdf(dir.path("out/a.pdf"));
}

// A cancel that comes while the pages are being rendered ends the export as cancelled and
// leaves no file; the same process then exports again.
TEST(ExportPdf, ACancelDuringRenderingLeavesNoFileAndTheNextExportWorks) {
    const InvokeHome home;
    const auto& dir = home.scratch();
    dir.folder("out");
    const std::string photo = test_support::write_data_photo(home, "p1.png", 60, 40);
    const std::string script = script_file(
        dir, {"--background export_pdf " + export_args(album_json(true, 8), dir.path("out/cancelled.pdf"), photo, 600),
              // The first record comes when the pages start.
              "await-message", "cancel_export", "wait",
              "export_pdf " + export_args(album_json(), dir.path("out/after.pdf"), photo)});
    const auto r = home.run({"--script", script});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find(R"({"err":"cancelled: export was cancelled"})"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Spread 8/8"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(R"({"ok":{"path":")" + dir.path("out/after.pdf")), std::string::npos) << r.out;
    EXPECT_EQ(names_in(dir.path() / "out"), std::vector<std::string>{"after.pdf"});
    expect_a_valid_pdf(dir.path("out/after.pdf"));
}

// A photo that goes away while the export runs ends it with the photo's error and no file;
// the same process then exports again.
TEST(ExportPdf, APhotoDeletedDuringTheExportLeavesNoFile) {
    const InvokeHome home;
    const auto& dir = home.scratch();
    dir.folder("out");
    const std::string photo = test_support::write_data_photo(home, "p1.png", 60, 40);
    const std::string copy = photo + ".copy.png";
    std::filesystem::copy_file(photo, copy);
    // Only the last of six spreads shows the photo, so it is read well after the file began.
    const std::string script = script_file(
        dir, {"--background export_pdf " + export_args(album_json(true, 6, 5), dir.path("out/gone.pdf"), photo, 600),
              "await-message", "wait", "export_pdf " + export_args(album_json(), dir.path("out/after.pdf"), copy)});
    std::thread remover([&] {
        // The export's hidden temporary file shows that the document has begun.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            if (!std::filesystem::is_empty(dir.path() / "out")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::filesystem::remove(photo);
    });
    const auto r = home.run({"--script", script});
    remover.join();
    EXPECT_NE(r.out.find(R"({"err":"missing_asset: rasterization failed: photo asset is not available: p1"})"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(R"({"ok":{"path":")" + dir.path("out/after.pdf")), std::string::npos) << r.out;
    EXPECT_EQ(names_in(dir.path() / "out"), std::vector<std::string>{"after.pdf"});
    expect_a_valid_pdf(dir.path("out/after.pdf"));
}

}  // namespace
}  // namespace folio_harbor::export_commands_test
