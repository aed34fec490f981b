// The social image commands through the real dispatcher (corvane-invoke): the three formats
// written as JPEGs of their sizes into the album's share folder, the refusals before any
// folder is made, a cancel that keeps whole files only, and the previews in the cache.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "domain/album/album.hpp"
#include "image_io/decode.hpp"
#include "image_io/fixtures.hpp"
#include "json/value.hpp"
#include "support/data_photos.hpp"
#include "support/invoke.hpp"
#include "support/test_album.hpp"

namespace folio_harbor::export_social_commands_test {
namespace {

namespace fs = std::filesystem;
using test_support::InvokeHome;

// The default name becomes the slug "anna-tom", which the tests rely on when they look for the
// folder "anna-tom_share".
domain::album::Album album_of(std::size_t spreads, bool cover, const std::string& name = "Anna & Tom") {
    auto album = test_support::framed_album({.name = name, .spreads = spreads, .fold = true, .cover = cover});
    album.settings.page_count = 20;
    return album;
}

// `out` exists and is empty before each test, so whatever is found in it later was made by the
// export. The photo's path and its 60 × 40 size are repeated in the asset row of both argument
// builders.
struct Fixture {
    InvokeHome home;
    fs::path photo;
    fs::path out;
    Fixture() {
        photo = test_support::write_data_photo(home, "p1.png", 60, 40);
        out = home.scratch().folder("out");
    }
    // `extra` is placed directly before the closing brace, so it must be empty or begin with a
    // comma, as in `,"scope":{...}`. `options` has to be complete JSON, while the paths get their
    // quotes here and no escaping.
    std::string export_args(const domain::album::Album& album, const std::string& options,
                            const std::string& extra = "") const {
        return fmt::format(R"({{"album":{},"outputDir":"{}","options":{},"progress":"__CHANNEL__:3",)"
                           R"("assets":[["p1","{}",60,40]]{}}})",
                           domain::album::write_album_compact(album), out.string(), options, photo.string(), extra);
    }
    // A preview takes neither an output folder nor a progress channel, because its pictures go
    // into the cache.
    std::string preview_args(const domain::album::Album& album, const std::string& options) const {
        return fmt::format(R"({{"album":{},"options":{},"assets":[["p1","{}",60,40]]}})",
                           domain::album::write_album_compact(album), options, photo.string());
    }
    // Only the path is built. The folder is not created here, which lets a test check that a
    // refused preview did not make it.
    [[nodiscard]] fs::path preview_folder() const { return home.cache_dir() / "thumbnails" / "share"; }
};

// Unsigned bytes matter to the density check, which puts two of them together with a shift; a
// signed char above 127 would turn negative there.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Both sides start at zero. `decoded_size` returns this value for a file it can't decode, and no
// test expects a picture of 0 × 0.
struct Size {
    std::uint32_t width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// The picture decoded whole, and its size.
Size decoded_size(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = read_bytes(path);
    auto image = image_io::decode_native(bytes);
    EXPECT_TRUE(image.has_value()) << path;
    // EXPECT_TRUE records the failure but does not leave the function, so the empty optional has
    // to be caught before it is dereferenced.
    if (!image) return {};
    return {image->image.width, image->image.height};
}

// The order of the reply is kept, as the tests match files by index. Call it only once the reply
// is known to be ok: "files" is used without a check.
std::vector<std::string> files_of(const json::Value& reply) {
    std::vector<std::string> files;
    for (const json::Value& v : *reply.find("files")->as_array()) files.emplace_back(*v.as_string());
    return files;
}

// Every entry under the folder, hidden ones too, relative to it.
std::vector<std::string> tree_of(const fs::path& folder) {
    // Folders are listed along with files, and a folder that does not exist makes the iterator
    // throw. The order in which entries arrive is unspecified, so the names are sorted before they
    // are returned.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::ranges::sort(names);
    return names;
}

TEST(ExportSocial, WritesEachFormatAsJpegsOfItsSize) {
    const Fixture f;
    const auto album = album_of(2, true);
    // `names` and `sizes` run in parallel and follow the order of the reply's files. Entry i of
    // each describes the same picture.
    struct Case {
        std::string options;
        std::vector<std::string> names;  // relative to the share folder
        std::vector<Size> sizes;
    };
    // The carousel makes 7 files: the cover stays in one piece, and two spreads at 3 slices each
    // add 6. The mock-up gives one file for each spread and then the contact sheet, whose height
    // differs from theirs.
    const std::vector<Case> cases = {
        {R"({"format":{"kind":"carousel","slices":3,"marginPx":24},"includeCover":true})",
         {"carousel_cover/01.jpg", "carousel_spread_01/01.jpg", "carousel_spread_01/02.jpg",
          "carousel_spread_01/03.jpg", "carousel_spread_02/01.jpg", "carousel_spread_02/02.jpg",
          "carousel_spread_02/03.jpg"},
         std::vector<Size>(7, Size{1080, 1350})},
        {R"({"format":{"kind":"story","title":true,"background":"blur"}})",
         {"story_spread_01.jpg", "story_spread_02.jpg"},
         {{1080, 1920}, {1080, 1920}}},
        // A 200 × 80 mm spread is wide: 2048 across.
        {R"({"format":{"kind":"mockup","contactSheet":true,"background":"graphite"}})",
         {"mockup_spread_01.jpg", "mockup_spread_02.jpg", "mockup_contact_sheet.jpg"},
         {{2048, 1032}, {2048, 1032}, {2048, 683}}},
    };
    for (const Case& c : cases) {
        const auto r = f.home.invoke("export_social", f.export_args(album, c.options));
        ASSERT_TRUE(r.ok) << c.options << "\n" << r.out << r.err;
        const std::vector<std::string> files = files_of(r.value);
        ASSERT_EQ(files.size(), c.names.size()) << r.line;
        const fs::path share = f.out / "anna-tom_share";
        for (std::size_t i = 0; i < files.size(); ++i) {
            // Comparing by index checks the order too: the cover comes before the spreads, and the
            // contact sheet comes last.
            EXPECT_EQ(fs::path(files[i]), share / c.names[i]);
            const Size size = decoded_size(files[i]);
            EXPECT_EQ(size, c.sizes[i]) << files[i] << " " << size.width << "x" << size.height;
        }
        EXPECT_EQ(*r.value.find("cancelled")->as_bool(), false);
        EXPECT_TRUE(r.value.find("warnings")->as_array()->empty());
    }
    // The mock-up run reported the contact sheet as its last step.
    const auto again =
        f.home.invoke("export_social", f.export_args(album, R"({"format":{"kind":"mockup","contactSheet":true}})"));
    ASSERT_TRUE(again.ok);
    // Two spreads and the sheet make a total of 3, so the sheet is the step that brings
    // `completed` to 3. The first message, checked next, is sent at 0, before any picture is done.
    EXPECT_NE(again.out.find(R"({"completed":3,"total":3,"stage":"encoded","label":"contact sheet"})"),
              std::string::npos)
        << again.out;
    EXPECT_NE(again.out.find(R"({"completed":0,"total":3,"stage":"rendering","label":"spread_01"})"),
              std::string::npos);
    // No temporary file is left anywhere in the share folder.
    for (const std::string& name : tree_of(f.out)) EXPECT_EQ(name.find("/."), std::string::npos) << name;
}

TEST(ExportSocial, MetadataAndDensityAreWrittenIntoEveryJpeg) {
    const Fixture f;
    const auto r = f.home.invoke(
        "export_social",
        f.export_args(album_of(1, false),
                      R"({"format":{"kind":"story","background":"solid"},"metadata":{"creator":"Studio Nord"}})"));
    ASSERT_TRUE(r.ok) << r.out << r.err;
    const std::vector<std::uint8_t> jpeg = read_bytes(files_of(r.value).at(0));
    // A string built from a range keeps zero bytes, so the whole file can be searched as text.
    const std::string text(jpeg.begin(), jpeg.end());
    EXPECT_NE(text.find("Studio Nord"), std::string::npos);
    // JFIF with 72 × 72 dots per inch.
    const std::size_t jfif = text.find(std::string("JFIF\0", 5));
    ASSERT_NE(jfif, std::string::npos);
    // After the five bytes of "JFIF" and its zero come two bytes of version, which puts the unit
    // at offset 7. Each density follows as two bytes, high byte first: across at 8 and 9, down at
    // 10 and 11. 72 is stored as 0 and 72, and (0 << 8) | 72 gives it back.
    EXPECT_EQ(jpeg[jfif + 7], 1);  // units: dots per inch
    EXPECT_EQ((jpeg[jfif + 8] << 8) | jpeg[jfif + 9], 72);
    EXPECT_EQ((jpeg[jfif + 10] << 8) | jpeg[jfif + 11], 72);
    EXPECT_NE(text.find("ICC_PROFILE"), std::string::npos);
}

TEST(ExportSocial, RefusalsComeBeforeAnyFolderIsMade) {
    const Fixture f;
    const auto album = album_of(2, false);
    // `extra` has a default so that only the case with a scope needs to give it.
    struct Case {
        std::string options;
        std::string reply_start;
        std::string extra = "";
    };
    // The values lie just past their limits, such as a margin of 201 where 200 is allowed. A slice
    // count of 4 is parsed and then refused by the range check, whereas 300 and an unknown kind
    // already fail as arguments. The three accented letters are two bytes each in UTF-8, so that
    // colour has the seven bytes of a real one such as #101010 and only a look at the digits can
    // refuse it. The album has no cover, which is what the cover cases need.
    const std::vector<Case> cases = {
        {R"({"format":{"kind":"carousel","slices":4}})",
         "invalid_social_options: invalid share option: slices 4 (allowed 2\u20133)"},
        {R"({"format":{"kind":"carousel","marginPx":201}})",
         "invalid_social_options: invalid share option: margin 201 px (max 200)"},
        {R"({"format":{"kind":"story"},"backgroundHex":"red"})",
         "invalid_social_options: invalid share option: colour red"},
        {R"({"format":{"kind":"mockup"},"backgroundHex":"#\u00e9\u00e9\u00e9"})",
         "invalid_social_options: invalid share option: colour #"},
        {R"({"format":{"kind":"carousel","slices":300}})", "invalid args `options`"},
        {R"({"format":{"kind":"poster"}})", "invalid args `options`"},
        {R"({"format":{"kind":"mockup"},"coverOnly":true})", "cover_missing: cover is not defined"},
        {R"({"format":{"kind":"mockup"},"includeCover":true})", "cover_missing: cover is not defined"},
        {R"({"format":{"kind":"mockup"}})",
         "invalid_scope: invalid export scope: ", R"(,"scope":{"mode":"selected","spreadIndices":[]})"},
        {R"({"format":{"kind":"mockup"},"logo":{"imagePath":"/etc/passwd"}})", "path_not_allowed: "},
    };
    for (const Case& c : cases) {
        const auto r = f.home.invoke("export_social", f.export_args(album, c.options, c.extra));
        ASSERT_FALSE(r.ok) << c.options << " " << r.line;
        // Only the start is compared, so a case can stop at the error code or at the part of the
        // message it cares about.
        EXPECT_EQ(r.error_text().rfind(c.reply_start, 0), 0U) << c.options << "\n" << r.error_text();
    }
    // An image element whose photo is unknown fails the run before the folder is made too.
    auto unknown = album;
    // The bad photo is in the second spread. An export that checked each spread just before
    // writing it would already have written the first one.
    std::get<domain::album::ImageElement>(unknown.spreads[1].elements[0]).photo_id = "p9";
    const auto r = f.home.invoke("export_social", f.export_args(unknown, R"({"format":{"kind":"story"}})"));
    EXPECT_EQ(r.error_text(), "missing_asset: rasterization failed: photo asset is not available: p9");
    // All the refused runs above were given this same folder, so one look at the end covers every
    // one of them.
    EXPECT_TRUE(fs::is_empty(f.out));
}

TEST(ExportSocial, NamesThatSlugToNothingAndLogoWarnings) {
    const Fixture f;
    // The name says PNG but the content is text, so the file is found and only decoding it can
    // fail.
    const std::string text_as_png = f.home.scratch().file("logo.png", "not a picture");
    struct Case {
        std::string logo;
        std::string warning;
    };
    // A logo that is missing or can't be decoded does not stop the export; it is written without
    // error and the reply carries one warning. That differs from the logo path refused in the test
    // above.
    const std::vector<Case> cases = {
        {f.home.scratch().path("missing.png"), "social.logo_missing"},
        {text_as_png, "social.logo_unreadable"},
    };
    for (const Case& c : cases) {
        const auto r = f.home.invoke(
            "export_social",
            f.export_args(
                album_of(1, true, "\u2728 "),
                fmt::format(R"({{"format":{{"kind":"carousel"}},"coverOnly":true,"logo":{{"imagePath":"{}"}}}})",
                            c.logo)));
        ASSERT_TRUE(r.ok) << r.out << r.err;
        // The name is a symbol and a space, which leaves nothing for a slug, so the folder falls
        // back to "album". With `coverOnly` the album's one spread is left out and the cover is
        // the single file.
        EXPECT_EQ(files_of(r.value), std::vector<std::string>{(f.out / "album_share/carousel_cover/01.jpg").string()});
        EXPECT_EQ(*r.value.find("spreadCount")->as_u64(), 1U);
        ASSERT_EQ(r.value.find("warnings")->as_array()->size(), 1U);
        EXPECT_EQ(*(*r.value.find("warnings")->as_array())[0].as_string(), c.warning);
    }
}

// An album name of 440 characters: the share folder's name is cut to one folder entry, its
// "_share" kept, and the export writes into it.
TEST(ExportSocial, ALongAlbumNameIsFittedIntoOneFolderEntry) {
    const Fixture f;
    std::string name;
    for (int i = 0; i < 22; ++i) name += "Hochzeit Anna & Ben ";
    ASSERT_EQ(name.size(), 440U);
    const auto r =
        f.home.invoke("export_social", f.export_args(album_of(1, false, name), R"({"format":{"kind":"story"}})"));
    ASSERT_TRUE(r.ok) << r.out << r.err;
    const std::vector<std::string> files = files_of(r.value);
    ASSERT_EQ(files.size(), 1U);
    const fs::path folder = fs::path(files[0]).parent_path();
    EXPECT_EQ(folder.parent_path(), f.out);
    const std::string folder_name = folder.filename().string();
    // 255 bytes is the limit for one entry name on common Linux file systems. "_share" takes 6 of
    // them, so the slug is cut to 249. Cutting the finished name instead would lose the ending
    // that the check below asks for.
    EXPECT_EQ(folder_name.size(), 255U);
    EXPECT_TRUE(folder_name.starts_with("hochzeit-anna-ben-hochzeit")) << folder_name;
    EXPECT_TRUE(folder_name.ends_with("_share")) << folder_name;
    EXPECT_TRUE(fs::is_regular_file(files[0]));
}

// A cancel while the run renders stops it before the next item: the reply lists the files
// written, each a whole picture, and nothing else is in the share folder.
TEST(ExportSocial, ACancelKeepsWholeFilesOnly) {
    const Fixture f;
    // `await-message` holds the cancel back until the export has sent its first progress message,
    // so it reaches a run that is under way. `wait` lets that run finish before the second export
    // starts, which keeps the two replies in a known order.
    const std::string script = f.home.scratch().file(
        "script.txt", "--background export_social " +
                          f.export_args(album_of(12, false), R"({"format":{"kind":"mockup","contactSheet":true}})") +
                          "\nawait-message\ncancel_export\nwait\n" +
                          // An export after the cancel is not stopped by it.
                          "export_social " +
                          f.export_args(album_of(1, false, "Later"), R"({"format":{"kind":"story"}})") + "\n");
    const auto r = f.home.run({"--script", script});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    // The first match is the reply of the cancelled run, because the second export begins only
    // after it. The text is then cut at the end of the line, so that the checks on `line` can't be
    // met by the later reply.
    const std::size_t at = r.out.find(R"({"ok":{"files":)");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_NE(line.find(R"("cancelled":true)"), std::string::npos) << line;
    EXPECT_EQ(line.find("mockup_contact_sheet"), std::string::npos) << line;
    const fs::path share = f.out / "anna-tom_share";
    std::vector<std::string> listed;
    // This goes from the disk to the reply: a file in the folder that the reply does not list,
    // such as a half-written or temporary one, fails here. Decoding each picture then shows that
    // it is complete.
    for (const std::string& name : tree_of(share)) {
        listed.push_back(name);
        EXPECT_NE(line.find((share / name).string()), std::string::npos) << name << " is not in " << line;
        EXPECT_EQ(decoded_size(share / name), (Size{2048, 1032}));
    }
    // Fewer than the 12 spreads of the album, so the cancel did cut the run short. No lower bound
    // is set, since how far it got depends on timing.
    EXPECT_LT(listed.size(), 12U);
    EXPECT_NE(r.out.find(R"("spreadCount":1,)"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(f.out / "later_share/story_spread_01.jpg"));
    // The search for `"cancelled":false` starts at the first mention of the second folder, so it
    // can only be met by output that comes after it.
    const std::size_t later = r.out.find((f.out / "later_share").string());
    ASSERT_NE(later, std::string::npos);
    EXPECT_NE(r.out.find(R"("cancelled":false)", later), std::string::npos) << r.out;
}

TEST(RenderSocialPreview, WritesSmallPngsOnceAndServesNewKeysForNewInputs) {
    const Fixture f;
    const auto album = album_of(2, false);
    const std::string options = R"({"format":{"kind":"carousel","slices":3}})";
    const auto first = f.home.invoke("render_social_preview", f.preview_args(album, options));
    ASSERT_TRUE(first.ok) << first.out << first.err;
    // This refers into `first`, which therefore has to live as long as `keys` is used, down to the
    // last loop of the test.
    const json::Array& keys = *first.value.find("keys")->as_array();
    // Three slices of a single spread, although the album has two: a preview does not render the
    // whole album.
    ASSERT_EQ(keys.size(), 3U);
    std::vector<std::string> names;
    for (const json::Value& key : keys) {
        const std::string k(*key.as_string());
        // The key is also the file's name in the cache. Its 24 characters are limited to
        // lower-case hex digits, so it can't contain a separator or a dot.
        EXPECT_EQ(k.size(), 24U);
        EXPECT_EQ(k.find_first_not_of("0123456789abcdef"), std::string::npos) << k;
        const fs::path png = f.preview_folder() / (k + ".png");
        // Each slide, 1080 × 1350, shrunk to 400 on its long edge.
        EXPECT_EQ(decoded_size(png), (Size{320, 400}));
        names.push_back(k + ".png");
    }
    EXPECT_NE(names[0], names[1]);
    std::ranges::sort(names);
    // The folder holds exactly the files behind the returned keys. `names` is sorted first because
    // `tree_of` returns its list sorted.
    EXPECT_EQ(tree_of(f.preview_folder()), names);

    // The same inputs give the same keys and leave the files as they were.
    const auto stamp = fs::last_write_time(f.preview_folder() / names[0]);
    const auto second = f.home.invoke("render_social_preview", f.preview_args(album, options));
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.value, first.value);
    // An unchanged modification time shows that the second call found the file and did not write
    // it again; equal keys alone would not tell.
    EXPECT_EQ(fs::last_write_time(f.preview_folder() / names[0]), stamp);

    // Another background colour gives new keys.
    const auto other =
        f.home.invoke("render_social_preview",
                      f.preview_args(album, R"({"format":{"kind":"carousel","slices":3},"backgroundHex":"#101010"})"));
    ASSERT_TRUE(other.ok);
    // None of the new keys may match an old one. If the colour were left out of the key, a changed
    // background would be answered with the old picture.
    for (const json::Value& key : *other.value.find("keys")->as_array()) {
        EXPECT_EQ(std::ranges::find(keys, key), keys.end());
    }
}

TEST(RenderSocialPreview, RefusalsAndThePruneToTheNewest) {
    const Fixture f;
    // The project path points to a file that exists but has the wrong ending, so the refusal is
    // about the kind of file and not about a missing one.
    const auto project = f.home.invoke(
        "render_social_preview",
        fmt::format(R"({{"album":{},"options":{{"format":{{"kind":"story"}}}},"projectPath":"{}"}})",
                    domain::album::write_album_compact(album_of(1, false)), f.home.scratch().file("x.txt", "x")));
    EXPECT_EQ(project.error_text().rfind("path_not_allowed: ", 0), 0U) << project.error_text();
    // Refused before anything is rendered or made.
    EXPECT_FALSE(fs::exists(f.preview_folder()));
    EXPECT_EQ(f.home
                  .invoke("render_social_preview",
                          f.preview_args(album_of(1, false), R"({"format":{"kind":"story"},"coverOnly":true})"))
                  .error_text(),
              "cover_missing: cover is not defined");

    // 50 older entries in the cache: after a call the 48 newest are left, the new one among them.
    fs::create_directories(f.preview_folder());
    // A day back puts all the prepared entries well before the preview that is rendered below, so
    // that one is certain to be the newest.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (int i = 0; i < 50; ++i) {
        // The number is padded with zeros to 24 hex digits, which gives the entries names of the
        // same form as real keys. Each is one second newer than the one before, so entry 0 is the
        // oldest and the order is unambiguous.
        const fs::path p = f.preview_folder() / fmt::format("{:024x}.png", i);
        std::ofstream(p) << "old";
        fs::last_write_time(p, old + std::chrono::seconds(i));
    }
    const auto r =
        f.home.invoke("render_social_preview", f.preview_args(album_of(1, false), R"({"format":{"kind":"mockup"}})"));
    ASSERT_TRUE(r.ok) << r.out << r.err;
    const std::string key(*(*r.value.find("keys")->as_array())[0].as_string());
    const std::vector<std::string> left = tree_of(f.preview_folder());
    EXPECT_EQ(left.size(), 48U);
    EXPECT_NE(std::ranges::find(left, key + ".png"), left.end());
    // With the new picture there are 51 entries, and keeping 48 drops the three oldest: 0, 1 and
    // 2. Entry 2 is the last to go and entry 3 the first to stay, so the two checks mark the exact
    // edge.
    EXPECT_EQ(std::ranges::find(left, fmt::format("{:024x}.png", 2)), left.end());
    EXPECT_NE(std::ranges::find(left, fmt::format("{:024x}.png", 3)), left.end());
}

}  // namespace
}  // namespace folio_harbor::export_social_commands_test
