// The layered PSD commands through the real dispatcher (corvane-invoke), the files read back
// by an independent PSD reader: layer names, groups, visibility, opacity, blend keys, guides,
// resolution and a merged image that matches the JPEG render of the same spread.

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "domain/album/album.hpp"
#include "image_io/fixtures.hpp"
#include "support/data_photos.hpp"
#include "support/invoke.hpp"
#include "support/process.hpp"
#include "support/test_album.hpp"

namespace folio_harbor::export_psd_commands_test {
namespace {

using test_support::InvokeHome;

// Builds an unnamed 10 × 10 mm shape at a fixed height, so the callers differ only in id,
// horizontal place and group. With no name set, the exporter has to make up the layer's name, as
// in Shape 3. A nullopt group leaves the shape outside any group.
domain::album::ShapeElement shape(std::string id, double x, std::optional<std::string> group) {
    domain::album::ShapeElement s;
    s.id = std::move(id);
    s.x_mm = x;
    s.y_mm = 8;
    s.width_mm = 10;
    s.height_mm = 10;
    s.fill_hex = "#2050A0";
    s.group_id = std::move(group);
    return s;
}

// One spread of two 60 × 40 mm pages with 3 mm of bleed: a photo and a shape in group g, a
// hidden, half-opaque multiplied shape outside it, then another shape of g.
std::string album_json() {
    domain::album::Album album = test_support::blank_album("My Album");
    album.settings.background_color = "#F0F0F0";
    album.settings.bleed = {3, 3, 3};
    domain::album::Spread spread = test_support::two_page_spread("s0", 60, 40);
    spread.spread_number = 1;
    // The fold lies between the two 60 mm pages and becomes the fifth guide of the PSD, at (60 +
    // 3) × 150 / 25.4 = 372.05 px, or 372.062 on the 1/32 px grid.
    spread.geometry_mm.center_fold_x_mm = 60;
    domain::album::ImageElement photo = test_support::photo_frame("img", {5, 5, 40, 20});
    photo.group_id = "g";
    spread.elements.emplace_back(photo);
    auto hero = shape("a", 50, "g");
    // The blanks at both ends must be trimmed: the layer is expected as Hero shot.
    hero.name = "  Hero shot  ";
    spread.elements.emplace_back(hero);
    auto hidden = shape("b", 70, std::nullopt);
    // These three settings show up together in one line of the description: hidden, opacity 128
    // (0.5 × 255 rounded up) and the blend key mul, which PSD pads with a space to four
    // characters.
    hidden.visible = false;
    hidden.opacity = 0.5;
    hidden.blend_mode = domain::album::BlendMode::Multiply;
    spread.elements.emplace_back(hidden);
    // Back in group g after an element outside it. A layer group has to be one unbroken run in the
    // stack, so the exporter opens a second group, Group 1 (2), and does not move this shape past
    // the hidden one.
    spread.elements.emplace_back(shape("c", 90, "g"));
    album.spreads.push_back(spread);
    return domain::album::write_album_compact(album);
}

TEST(ExportPsd, FilesReadBackWithLayersGroupsGuidesAndTheMergedImage) {
    const InvokeHome home;
    const auto& dir = home.scratch();
    dir.folder("out");
    // The file's name matters here, since the photo's layer is called after it without the
    // extension.
    const std::filesystem::path photo = test_support::write_data_photo(home, "IMG_0042.png", 40, 20);
    const std::string assets = fmt::format(R"("assets":[["p1","{}",40,20]])", photo.string());
    const std::string out = dir.path("out/psd");
    const auto r =
        home.invoke("export_psd", fmt::format(R"({{"album":{},"outputDir":"{}","options":{{"dpi":150}},"scope":null,)"
                                              R"("progress":"__CHANNEL__:4",{}}})",
                                              album_json(), out, assets));
    ASSERT_TRUE(r.ok) << r.out << r.err;
    const std::string file = out + "/my-album_spread_01.psd";
    EXPECT_EQ(r.line.rfind(fmt::format(R"({{"ok":{{"files":["{}"],"spreadCount":1,"elapsedMs":)", file), 0), 0U)
        << r.line;
    // One spread gives one pair of messages. The first stage is called layers here, where the JPEG
    // export says rasterizing.
    EXPECT_EQ(
        r.out.substr(0, r.out.find(r.line)),
        R"({"channel":"progress","message":{"completed":0,"total":1,"stage":"layers","label":"Spread 1"}})"
        "\n"
        R"({"channel":"progress","message":{"completed":1,"total":1,"stage":"encoded","label":"my-album_spread_01.psd"}})"
        "\n");

    // The reference is rendered from the same album, photo and resolution, so that the merged
    // image inside the PSD can be compared with it pixel for pixel. Quality 98 keeps the JPEG loss
    // small; 99 would be refused as invalid_quality.
    const std::string jpeg = dir.path("out/reference.jpg");
    const auto reference =
        home.invoke("export_spread_jpeg",
                    fmt::format(R"({{"album":{},"spreadIndex":0,"path":"{}","options":{{"dpi":150,"quality":98}},{}}})",
                                album_json(), jpeg, assets));
    ASSERT_TRUE(reference.ok) << reference.line;

    const auto described = test_support::run_process(
        "/usr/bin/python3", {std::string(CORVANE_EXPORT_COMMAND_DATA) + "/describe_psd.py", file, jpeg},
        {"PATH=/usr/bin"});
    ASSERT_EQ(described.exit_status, 0) << described.err;
    // 126 × 46 mm at 150 dpi; guides at the trim edges ((mm + 3) × 150 / 25.4 on the 1/32 px grid) and the fold.
    EXPECT_EQ(described.out,
              "size 744 272\n"
              "dpi 150.0 150.0\n"
              "guides v17.7188 v726.375 h17.7188 h253.938 v372.062\n"
              "layer Background pixels visible 255 norm\n"
              "layer Group 1 group visible 255 pass\n"
              "layer   IMG_0042 pixels visible 255 norm\n"
              "layer   Hero shot pixels visible 255 norm\n"
              "layer Shape 3 pixels hidden 128 mul \n"
              "layer Group 1 (2) group visible 255 pass\n"
              "layer   Shape 4 pixels visible 255 norm\n"
              "merged_same_size True\n"
              "merged_diff_small True\n");
}

TEST(ExportPsd, OutputChecksAndTheCoverRefusals) {
    const InvokeHome home;
    const auto& dir = home.scratch();
    dir.folder("out");
    const std::string album = album_json();
    // Stands where the output folder should be in the first row, and is the single entry left to
    // count at the end.
    const std::string existing = dir.file("out/taken.txt", "x");
    const std::filesystem::path photo = test_support::write_data_photo(home, "p1.png", 40, 20);
    // The rows walk through the checks: a file given as the folder, options of the wrong shape, a
    // resolution one below the accepted 150, and a cover path with another extension. The last row
    // has an accepted path, in upper case, and its photo, so it gets as far as the album, which
    // has no cover.
    const struct {
        std::string command;
        std::string args;
        std::string reply_start;
    } cases[] = {
        {"export_psd",
         fmt::format(R"({{"album":{},"outputDir":"{}","options":{{}},"progress":"__CHANNEL__:1"}})", album, existing),
         "path_not_allowed: "},
        {"export_psd",
         fmt::format(R"({{"album":{},"outputDir":"{}","options":[150,true,false,true,null,{{}},{{}},1],)"
                     R"("progress":"__CHANNEL__:1"}})",
                     album, dir.path("out/x")),
         "invalid args `options` for command `export_psd`: "},
        {"export_psd",
         fmt::format(R"({{"album":{},"outputDir":"{}","options":{{"dpi":149}},"progress":"__CHANNEL__:1"}})", album,
                     dir.path("out/x")),
         "invalid_dpi: "},
        {"export_cover_psd", fmt::format(R"({{"album":{},"path":"{}","options":{{}}}})", album, dir.path("out/c.psb")),
         "path_not_allowed: "},
        {"export_cover_psd", fmt::format(R"({{"album":{},"path":"{}","options":7}})", album, dir.path("out/c.psd")),
         "invalid args `options` for command `export_cover_psd`: invalid type: integer `7`, expected struct "
         "PsdExportOptions"},
        {"export_cover_psd",
         fmt::format(R"({{"album":{},"path":"{}","options":{{"dpi":150}},"assets":[["p1","{}",40,20]]}})", album,
                     dir.path("out/c.PSD"), photo.string()),
         "cover_missing: "},
    };
    for (const auto& c : cases) {
        const auto r = home.invoke(c.command, c.args);
        ASSERT_FALSE(r.ok) << c.command << " " << r.line;
        // Only the start is compared, so the text after the code may change, except where a row
        // spells out more of it.
        EXPECT_EQ(r.error_text().rfind(c.reply_start, 0), 0U) << c.command << " " << r.error_text();
    }
    // Just taken.txt remains, so no refused command wrote a file or created the folder out/x.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(dir.path() / "out"), std::filesystem::directory_iterator{}),
        1);
}

}  // namespace
}  // namespace folio_harbor::export_psd_commands_test
