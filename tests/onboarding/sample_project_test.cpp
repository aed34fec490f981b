// The sample project: built from the shipped sample folder into a project that opens with the
// 20 photos in place, rebuilt on every call, and refused with the right code when the folder
// does not fit.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <string>

#include "domain/album/album.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "onboarding/sample_project.hpp"
#include "support/files.hpp"
#include "support/invoke.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace ob = folio_harbor::onboarding;
namespace ts = folio_harbor::test_support;
using folio_harbor::json::Value;

// Taken from the build tree, so the sample folder must have been put there before these tests run.
const fs::path kShipped = fs::path(CORVANE_BINARY_DIR) / "share" / "corvane" / "sample-project";

// A copy of the shipped folder with `photos` of its photos, for cases that change it.
fs::path sample_copy(const ts::ScratchDir& dir, std::string_view name, int photos) {
    const auto sample = dir.path() / name;
    fs::create_directories(sample / "photos");
    fs::copy_file(kShipped / "sample-album.json", sample / "sample-album.json");
    // Names carry two digits, so 19 photos means sample_01 to sample_19, and 0 leaves the template
    // without any photo. A missing source file makes copy_file throw and fails the test.
    for (int n = 1; n <= photos; ++n) {
        const auto name = fmt::format("sample_{:02}.jpg", n);
        fs::copy_file(kShipped / "photos" / name, sample / "photos" / name);
    }
    return sample;
}

TEST(SampleProject, BuildsAProjectWhosePagesShowTheSamplePhotos) {
    ts::InvokeHome home;
    // The language decides the album's name inside the project, checked below as "Beispielalbum",
    // while the project's file name stays the English one.
    home.set_env("LANG", "de_DE.UTF-8");
    const auto first = home.invoke("get_sample_project");
    ASSERT_TRUE(first.ok) << first.out;
    const fs::path project = home.data_dir() / "sample-project" / "Sample Project.albumproj";
    EXPECT_EQ(first.value["projectPath"], Value(project.string()));
    EXPECT_EQ(first.value["folderPath"], Value((home.data_dir() / "sample-project" / "photos").string()));
    EXPECT_EQ(first.value["photoCount"], Value(std::uint64_t{20}));
    EXPECT_EQ(first.value["created"], Value(true));

    const auto opened = home.invoke("open_project", "{\"path\":" + folio_harbor::json::quoted(project.string()) + "}");
    ASSERT_TRUE(opened.ok) << opened.out;
    // Accepts a reply that wraps the album in an "album" field as well as one that is the album
    // itself.
    const auto& album = opened.value.find("album") ? opened.value["album"] : opened.value;
    EXPECT_EQ(album["settings"]["name"], Value("Beispielalbum"));
    EXPECT_EQ(album["id"], Value("folioharbor-sample-project"));
    std::size_t placed = 0;
    for (const auto& spread : *album["spreads"].as_array())
        for (const auto& element : *spread["elements"].as_array()) {
            const auto* id = element.find("photoId");
            // Elements without a photo, such as texts or empty frames, are not counted.
            if (id == nullptr || id->is_null()) continue;
            // The template names its photos "sample_NN". An id that still starts that way would
            // mean the element was never tied to an imported photo.
            EXPECT_FALSE(id->as_string()->starts_with("sample_"));
            EXPECT_GT(*element["sourceWidthPx"].as_u64(), 0u);
            ++placed;
        }
    EXPECT_EQ(placed, 20u);

    // A second call copies nothing new, replaces the project and still says created.
    const auto photo = home.data_dir() / "sample-project" / "photos" / "sample_01.jpg";
    // The write time shows whether the photo is copied again: a fresh copy would normally carry a
    // newer one. The project, in contrast, is rebuilt, so "created" stays true.
    const auto before = fs::last_write_time(photo);
    const auto again = home.invoke("get_sample_project");
    ASSERT_TRUE(again.ok) << again.out;
    EXPECT_EQ(again.value["created"], Value(true));
    EXPECT_EQ(fs::last_write_time(photo), before);
}

// Each case builds into a target folder of its own (a, b, c, d), so nothing left by a refused
// build can affect the next.
TEST(SampleProject, RefusesFoldersThatDoNotFit) {
    const ts::ScratchDir dir;
    const auto thumbs = dir.path() / "thumbs";
    fs::create_directories(thumbs);

    const auto short_by_one = sample_copy(dir, "short", 19);
    auto refused = ob::materialize_sample_project(short_by_one, dir.path() / "a", thumbs, "Sample Album");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().reply_text(),
              "onboarding.photo_mismatch: the sample photos do not match the template: expected 20 photos, scanned 19");

    // Only photos are copied (an upper-case extension too); a changed photo is copied again.
    ts::write_text(short_by_one / "photos" / "notes.txt", "not a photo");
    // Brings the 19 photos up to the 20 the template expects, so the folder refused above is now
    // accepted. That works only if the upper-case extension counts as a photo and notes.txt does
    // not.
    fs::copy_file(kShipped / "photos" / "sample_20.jpg", short_by_one / "photos" / "LAST.JPG");
    const auto target = dir.path() / "b";
    fs::create_directories(target / "photos");
    // Five bytes under a sample photo's name. The build must notice that the target differs and
    // replace it, which the size comparison below confirms.
    ts::write_text(target / "photos" / "sample_01.jpg", "stale");
    const auto built = ob::materialize_sample_project(short_by_one, target, thumbs, "Sample Album");
    ASSERT_TRUE(built.has_value()) << built.error().reply_text();
    EXPECT_TRUE(fs::exists(target / "photos" / "LAST.JPG"));
    EXPECT_FALSE(fs::exists(target / "photos" / "notes.txt"));
    EXPECT_EQ(fs::file_size(target / "photos" / "sample_01.jpg"), fs::file_size(kShipped / "photos" / "sample_01.jpg"));

    const auto broken = sample_copy(dir, "broken", 0);
    // The added "#" makes the JSON unreadable. The folder has no photos either, yet the template
    // error is the one expected, so the template must be judged before the photos are counted.
    ts::write_text(broken / "sample-album.json", ts::read_text(kShipped / "sample-album.json") + "\n#");
    refused = ob::materialize_sample_project(broken, dir.path() / "c", thumbs, "x");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code(), "onboarding.template_invalid");

    refused = ob::materialize_sample_project(dir.path() / "nowhere", dir.path() / "d", thumbs, "x");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().reply_text(),
              "onboarding.sample_missing: the bundled sample project is missing: " + (dir.path() / "nowhere").string());
}

// Covers the two steps that change the template's album, without any disk: remap_album puts real
// photos in place of sample names, and name_album sets the title.
TEST(SampleProject, RemapAndNameTouchOnlyTheSampleNames) {
    using namespace folio_harbor::domain;
    album::Album a;
    a.spreads.emplace_back();
    auto image = [](std::string id) {
        album::ImageElement e;
        e.photo_id = std::move(id);
        return e;
    };
    // One id that fits and three that must stay: 21 is beyond the 20 photos, "sample_1" lacks its
    // second digit, and "other" has no sample name at all.
    for (const char* id : {"sample_02", "sample_21", "sample_1", "other"})
        a.spreads[0].elements.emplace_back(image(id));
    // An element of another kind on the same spread, which the remapping has to pass over.
    a.spreads[0].elements.emplace_back(album::TextElement{});
    std::vector<photo::PhotoAsset> photos(20);
    for (std::size_t i = 0; i < photos.size(); ++i) {
        photos[i].id = fmt::format("id{}", i + 1);
        // Each width is different, so it shows which photo was picked: "sample_02" is the second
        // photo, at index 1, with width 100 + 1 = 101.
        photos[i].width_px = 100 + static_cast<std::uint32_t>(i);
        photos[i].height_px = 50;
    }
    ob::remap_album(a, photos);
    // Valid for indexes 0 to 3 only: the element at 4 is a text, and std::get would throw on it.
    const auto id_of = [&](std::size_t i) { return *std::get<album::ImageElement>(a.spreads[0].elements[i]).photo_id; };
    EXPECT_EQ(id_of(0), "id2");
    EXPECT_EQ(std::get<album::ImageElement>(a.spreads[0].elements[0]).source_width_px, 101u);
    EXPECT_EQ(id_of(1), "sample_21");
    EXPECT_EQ(id_of(2), "sample_1");
    EXPECT_EQ(id_of(3), "other");

    a.cover.emplace();
    album::TextElement title;
    // The title is recognised by this id. The subtitle is also a text on the cover, but its other
    // id must keep its content unchanged.
    title.id = "cover_title_front";
    title.content = "old";
    album::TextElement other;
    other.id = "cover_subtitle";
    other.content = "kept";
    a.cover->elements = {title, other};
    ob::name_album(a, "Örnek Albüm");
    EXPECT_EQ(a.settings.name, "Örnek Albüm");
    EXPECT_EQ(std::get<album::TextElement>(a.cover->elements[0]).content, "Örnek Albüm");
    EXPECT_EQ(std::get<album::TextElement>(a.cover->elements[1]).content, "kept");
}

}  // namespace
