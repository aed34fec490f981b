// The JPEG export commands through the real dispatcher (corvane-invoke): the files of a whole
// album named after its slug with the metadata exiftool reads back, and the output checks.

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "domain/album/album.hpp"
#include "image_io/fixtures.hpp"
#include "support/data_photos.hpp"
#include "support/invoke.hpp"
#include "support/process.hpp"
#include "support/test_album.hpp"

namespace folio_harbor::export_jpeg_commands_test {
namespace {

using test_support::InvokeHome;

// Two numbered spreads of two 60 × 40 mm pages with 3 mm of bleed, a photo on each.
std::string album_json() {
    // The Cyrillic name makes the file names depend on transliteration: the export has to turn it
    // into svadba-anny.
    auto album = test_support::framed_album(
        {.name = "Свадьба Анны", .page_width_mm = 60, .page_height_mm = 40, .frame = {10, 10, 40, 20}});
    // The bleed is part of the picture: a spread is 120 + 2 × 3 = 126 mm wide, and 126 × 150 /
    // 25.4 = 744.1 gives the 744 px checked below.
    album.settings.bleed = {3, 3, 3};
    return domain::album::write_album_compact(album);
}

TEST(ExportAllSpreadsJpeg, WritesSluggedFilesThatCarryDensityProfileAndMetadata) {
    const InvokeHome home;
    const auto& dir = home.scratch();
    dir.folder("out");
    const std::filesystem::path photo = test_support::write_data_photo(home, "p1.png", 40, 20);
    // Only the parent folder has been made above; the export creates this one itself.
    const std::string out = dir.path("out/jpeg");
    // The assets row ties photo id p1 to its file and pixel size, and has to agree with the
    // picture written above. A null scope exports every spread, and a null template leaves the
    // default slug_spread_NN names.
    const std::string args =
        fmt::format(R"({{"album":{},"outputDir":"{}","options":{{"dpi":150,"quality":92,)"
                    R"("metadata":{{"creator":"Anna Weber","copyrightNotice":"(c) 2026 Anna Weber"}}}},"scope":null,)"
                    R"("progress":"__CHANNEL__:3","assets":[["p1","{}",40,20]],"fileNameTemplate":null}})",
                    album_json(), out, photo.string());
    const auto r = home.invoke("export_all_spreads_jpeg", args);
    ASSERT_TRUE(r.ok) << r.out << r.err;
    const std::string first = out + "/svadba-anny_spread_01.jpg";
    const std::string second = out + "/svadba-anny_spread_02.jpg";
    // The elapsed time differs from run to run, so the reply is checked in two pieces, up to that
    // number and from the field at its end.
    EXPECT_EQ(
        r.line.rfind(fmt::format(R"({{"ok":{{"files":["{}","{}"],"spreadCount":2,"elapsedMs":)", first, second), 0), 0U)
        << r.line;
    EXPECT_NE(r.line.find(R"("cancelled":false}})"), std::string::npos) << r.line;
    // Everything printed before the reply line is progress. Each spread sends two messages:
    // rasterizing with the count finished so far and the spread's label, then encoded with the
    // count raised by one and the file's name. Comparing the text whole also fixes their order.
    EXPECT_EQ(
        r.out.substr(0, r.out.find(r.line)),
        R"({"channel":"progress","message":{"completed":0,"total":2,"stage":"rasterizing","label":"Spread 1"}})"
        "\n"
        R"({"channel":"progress","message":{"completed":1,"total":2,"stage":"encoded","label":"svadba-anny_spread_01.jpg"}})"
        "\n"
        R"({"channel":"progress","message":{"completed":1,"total":2,"stage":"rasterizing","label":"Spread 2"}})"
        "\n"
        R"({"channel":"progress","message":{"completed":2,"total":2,"stage":"encoded","label":"svadba-anny_spread_02.jpg"}})"
        "\n");

    // The last file is the one inspected, which shows that the metadata is written beyond the
    // first spread. Creator and notice are asked for twice, as EXIF and as XMP tags, because the
    // export writes both.
    const auto tags = test_support::run_process(
        "/usr/bin/exiftool",
        {"-s", "-JFIF:JFIFVersion", "-JFIF:ResolutionUnit", "-JFIF:XResolution", "-JFIF:YResolution",
         "-ICC_Profile:ProfileDescription", "-EXIF:Artist", "-EXIF:Copyright", "-XMP-dc:Creator", "-XMP-dc:Rights",
         "-File:ImageWidth", "-File:ImageHeight", second},
        {"PATH=/usr/bin"});
    ASSERT_EQ(tags.exit_status, 0) << tags.err;
    // With -s exiftool pads tag names to a fixed column, so the runs of spaces are part of the
    // match. The profile line ends at its colon: a description must be there, whatever it says.
    for (const std::string_view expected :
         {"JFIFVersion                     : 1.01", "ResolutionUnit                  : inches",
          "XResolution                     : 150", "YResolution                     : 150",
          "Artist                          : Anna Weber", "Copyright                       : (c) 2026 Anna Weber",
          "Creator                         : Anna Weber", "Rights                          : (c) 2026 Anna Weber",
          "ImageWidth                      : 744", "ProfileDescription              : "}) {
        EXPECT_NE(tags.out.find(expected), std::string::npos) << expected << "\n" << tags.out;
    }
}

TEST(ExportJpegCommands, OutputChecksComeFirst) {
    const InvokeHome home;
    const auto& dir = home.scratch();
    dir.folder("out");
    const std::string album = album_json();
    // A plain file, passed below where an output folder is expected. It is also the one entry that
    // the out folder may hold after the refusals.
    const std::string existing = dir.file("out/taken.txt", "x");
    const std::filesystem::path photo = test_support::write_data_photo(home, "p1.png", 40, 20);
    const std::string assets = fmt::format(R"("assets":[["p1","{}",40,20]])", photo.string());
    // Several rows break more than one rule, and the expected code shows which check answers
    // first. The rows with quality 99 and with options 7 carry no assets, yet they are refused for
    // their options and not by the preflight. Index 2 is one past the last of the two spreads. The
    // name a.jpg.txt shows that the final extension decides. The cover row has its photo, so what
    // remains to refuse is an album without a cover.
    const struct {
        std::string command;
        std::string args;
        std::string reply_start;
    } cases[] = {
        {"export_page_jpeg",
         fmt::format(R"({{"album":{},"spreadIndex":0,"side":"left","path":"{}","options":{{"dpi":150}}}})", album,
                     dir.path("out/a.png")),
         "path_not_allowed: "},
        {"export_page_jpeg",
         fmt::format(R"({{"album":{},"spreadIndex":0,"side":"left","path":"{}","options":{{"dpi":150}}}})", album,
                     dir.path("out/a.jpg.txt")),
         "path_not_allowed: "},
        {"export_spread_jpeg",
         fmt::format(R"({{"album":{},"spreadIndex":2,"path":"{}","options":{{"dpi":150}},{}}})", album,
                     dir.path("out/a.jpg"), assets),
         "invalid_spread_index: "},
        // Without the photo's file the export's own preflight refuses.
        {"export_spread_jpeg",
         fmt::format(R"({{"album":{},"spreadIndex":0,"path":"{}","options":{{"dpi":150}}}})", album,
                     dir.path("out/a.jpg")),
         "preflight_blocked: preflight blocked the export: preflight.missing_file, preflight.missing_file"},
        {"export_spread_jpeg",
         fmt::format(R"({{"album":{},"spreadIndex":0,"path":"{}","options":{{"dpi":150,"quality":99}}}})", album,
                     dir.path("out/a.jpg")),
         "invalid_quality: "},
        {"export_spread_jpeg",
         fmt::format(R"({{"album":{},"spreadIndex":0,"path":"{}","options":7}})", album, dir.path("out/a.jpg")),
         "invalid args `options` for command `export_spread_jpeg`: invalid type: integer `7`, expected struct "
         "JpegExportOptions"},
        {"export_all_spreads_jpeg",
         fmt::format(R"({{"album":{},"outputDir":"{}","options":{{"dpi":150}},"progress":"__CHANNEL__:1"}})", album,
                     existing),
         "path_not_allowed: "},
        {"export_all_spreads_jpeg",
         fmt::format(R"({{"album":{},"outputDir":"{}","options":{{"dpi":150}},"progress":"__CHANNEL__:1",)"
                     R"("fileNameTemplate":"plain"}})",
                     album, dir.path("out/never")),
         "invalid_file_name_template: "},
        {"export_cover_jpeg",
         fmt::format(R"({{"album":{},"path":"{}","options":{{"dpi":150}},{}}})", album, dir.path("out/cover.jpg"),
                     assets),
         "cover_missing: "},
    };
    for (const auto& c : cases) {
        const auto r = home.invoke(c.command, c.args);
        ASSERT_FALSE(r.ok) << c.command << " " << r.line;
        // Prefix test: a row ending in a colon and a space fixes the error code and leaves the
        // wording after it free.
        EXPECT_EQ(r.error_text().rfind(c.reply_start, 0), 0U) << c.command << " " << r.error_text();
    }
    // Still only taken.txt: no refused command left a picture or created the folder out/never. The
    // count has to be taken here, before the exports below write into the same folder.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.path() / "out"), std::filesystem::directory_iterator{}),
        1);

    // Upper-case and "jpe" extensions are JPEG files too.
    for (const std::string name : {"out/left.JPEG", "out/right.jpe"}) {
        // Spread index 1 is the last valid one. Each name goes with its own side, so both the left
        // and the right page are exported.
        const auto r = home.invoke(
            "export_page_jpeg",
            fmt::format(R"({{"album":{},"spreadIndex":1,"side":"{}","path":"{}","options":{{"dpi":150}},{}}})", album,
                        name == "out/left.JPEG" ? "left" : "right", dir.path(name), assets));
        ASSERT_TRUE(r.ok) << r.line << r.err;
        // A single page has the bleed on both of its sides: 60 + 2 × 3 = 66 mm gives 390 px, and
        // 40 + 2 × 3 = 46 mm gives 272 px.
        EXPECT_NE(r.line.find(R"("widthPx":390,"heightPx":272,"dpi":150)"), std::string::npos) << r.line;
        EXPECT_TRUE(std::filesystem::exists(dir.path(name)));
    }
}

}  // namespace
}  // namespace folio_harbor::export_jpeg_commands_test
