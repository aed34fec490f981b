// The cover exports through the real dispatcher (corvane-invoke): a wrap cover written as a
// one-page PDF (qpdf checks it), a JPEG (identify reads it) and a layered PSD (read back with
// its spine guides); and the cover template loader the editor's overlay calls.

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "domain/album/album.hpp"
#include "image_io/fixtures.hpp"
#include "support/invoke.hpp"
#include "support/process.hpp"

namespace folio_harbor::export_cover_commands_test {
namespace {

using test_support::InvokeHome;

// A wrap cover: back 0..60, spine 60..70, front 70..130 mm, 40 mm high, 5 mm of wrap and a
// 3 mm hinge, with one shape on the front.
std::string album_json() {
    domain::album::Album album;
    album.id = "album-1";
    album.settings.name = "Cover";
    album.settings.background_color = "#E0E0E0";
    domain::album::CoverSpec cover;
    cover.mode = domain::album::CoverMode::Wrap;
    // The wrap goes round all four sides: the 130 × 40 mm of panels grows to 140 × 50 mm, the size
    // the exports below are measured against. The hinge adds nothing to that size; it shows up as
    // two extra guides in the PSD.
    cover.wrap_mm = 5;
    cover.hinge_mm = 3;
    cover.geometry_mm.back_rect = {0, 0, 60, 40};
    cover.geometry_mm.spine_rect = {60, 0, 10, 40};
    cover.geometry_mm.front_rect = {70, 0, 60, 40};
    domain::album::ShapeElement title;
    title.id = "t";
    // Measured from the left edge of the back panel, not of the front: the front starts at 70 mm,
    // so the shape lies 10 mm inside it.
    title.x_mm = 80;
    title.y_mm = 10;
    title.width_mm = 20;
    title.height_mm = 10;
    title.fill_hex = "#AA2020";
    cover.elements.emplace_back(title);
    album.cover = cover;
    return domain::album::write_album_compact(album);
}

TEST(CoverExports, PdfJpegAndPsdOfAWrapCover) {
    const InvokeHome home;
    const auto& dir = home.scratch();
    dir.folder("out");
    // The same JSON is spliced into all three commands, which is what lets the JPEG stand as the
    // reference picture for the PSD further down.
    const std::string album = album_json();

    const std::string pdf = dir.path("out/cover.pdf");
    const auto p = home.invoke("export_cover_pdf",
                               fmt::format(R"({{"album":{},"path":"{}","options":{{"dpi":150}}}})", album, pdf));
    ASSERT_TRUE(p.ok) << p.line << p.err;
    // qpdf exits with a non-zero status for warnings as well as errors, so 0 asks for a file it
    // has no complaint about.
    const auto check = test_support::run_process("/usr/bin/qpdf", {"--check", pdf}, {"PATH=/usr/bin"});
    EXPECT_EQ(check.exit_status, 0) << check.out << check.err;

    // 140 × 50 mm at 150 dpi.
    const std::string jpeg = dir.path("out/cover.jpg");
    const auto j = home.invoke("export_cover_jpeg",
                               fmt::format(R"({{"album":{},"path":"{}","options":{{"dpi":150}}}})", album, jpeg));
    ASSERT_TRUE(j.ok) << j.line << j.err;
    // 140 × 150 / 25.4 = 826.8 gives 827, and 50 × 150 / 25.4 = 295.3 gives 295.
    EXPECT_NE(j.line.find(R"("widthPx":827,"heightPx":295,"dpi":150)"), std::string::npos) << j.line;
    const auto identify =
        test_support::run_process("/usr/bin/identify", {"-format", "%m %w %h", jpeg}, {"PATH=/usr/bin"});
    EXPECT_EQ(identify.out, "JPEG 827 295") << identify.err;

    const std::string psd = dir.path("out/cover.psd");
    const auto s = home.invoke("export_cover_psd",
                               fmt::format(R"({{"album":{},"path":"{}","options":{{"dpi":150}}}})", album, psd));
    ASSERT_TRUE(s.ok) << s.line << s.err;
    // The whole reply is compared, so a new or reordered field fails here. The byte count is read
    // from the finished file, and the two layers are the background and the one shape.
    EXPECT_EQ(s.line, fmt::format(R"({{"ok":{{"path":"{}","widthPx":827,"heightPx":295,"dpi":150,"bytes":{},)"
                                  R"("layers":2,"watermarked":false}}}})",
                                  psd, std::filesystem::file_size(psd)));
    // The JPEG must already be written, since the script compares the merged image with it. Guide
    // positions are pixels counted from the outside of the wrap: the left spine edge is (60 + 5) ×
    // 150 / 25.4 = 383.858, stored on a 1/32 px grid as 383.844, and its hinge at 57 + 5 mm lands
    // on 366.156.
    const auto described = test_support::run_process(
        "/usr/bin/python3", {std::string(CORVANE_EXPORT_COMMAND_DATA) + "/describe_psd.py", psd, jpeg},
        {"PATH=/usr/bin"});
    ASSERT_EQ(described.exit_status, 0) << described.err;
    // The outer rectangle (5 mm in), then the spine edges and the hinges 3 mm outside them.
    EXPECT_NE(described.out.find("guides v29.5312 v797.25 h29.5312 h265.75 v383.844 v442.906 v366.156 v460.625\n"),
              std::string::npos)
        << described.out;
    EXPECT_NE(described.out.find("layer Background pixels visible 255 norm\nlayer Shape 1 pixels visible 255 norm\n"),
              std::string::npos)
        << described.out;
    EXPECT_NE(described.out.find("merged_diff_small True"), std::string::npos) << described.out;
}

TEST(CoverTemplateCommand, AnswersThePictureOrItsCodedRefusal) {
    const InvokeHome home;
    const auto& dir = home.scratch();
    // The upper-case extension is deliberate input, as the loader must accept it, and the picture
    // is larger than the size the reply gives.
    image_io::fixtures::write_png(dir / "lab.PNG", image_io::fixtures::split(3000, 1500, {255, 0, 0}, {0, 0, 255}));
    const auto r = home.invoke("load_cover_template", fmt::format(R"({{"path":"{}"}})", dir.path("lab.PNG")));
    ASSERT_TRUE(r.ok) << r.line;
    // rfind with position 0 can match only at the start, so this is a prefix test. The picture
    // makes the line very long, so a failure prints just its first 80 characters.
    EXPECT_EQ(r.line.rfind(R"({"ok":{"dataUrl":"data:image/png;base64,iVBORw0KGgo)", 0), 0U) << r.line.substr(0, 80);
    // Both sides shrink by the same factor, 3000 × 0.8 = 2400 and 1500 × 0.8 = 1200, and the
    // source size is still reported beside them.
    EXPECT_NE(r.line.find(R"(","widthPx":2400,"heightPx":1200,"sourceWidthPx":3000,"sourceHeightPx":1500}})"),
              std::string::npos);

    // None of the three files exists. The first two are still refused for their path, one for its
    // extension and one for being relative, so that check comes before the file is opened. The
    // third has an accepted path and fails at the read.
    const struct {
        std::string path;
        std::string reply_start;
    } cases[] = {
        {dir.path("lab.gif"), "path_not_allowed: "},
        {"relative/lab.png", "path_not_allowed: "},
        {dir.path("gone.tif"), "cover_template_decode: cover template could not be read: No such file or directory"},
    };
    for (const auto& c : cases) {
        const auto refused = home.invoke("load_cover_template", fmt::format(R"({{"path":"{}"}})", c.path));
        ASSERT_FALSE(refused.ok) << c.path;
        EXPECT_EQ(refused.error_text().rfind(c.reply_start, 0), 0U) << c.path << ": " << refused.error_text();
    }
}

}  // namespace
}  // namespace folio_harbor::export_cover_commands_test
