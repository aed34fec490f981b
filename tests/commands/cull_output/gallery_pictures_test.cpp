// The pictures of a client gallery made from a culling session, through corvane-invoke:
// items tied to the shoot's frames, the status when the shoot is gone, and the addresses.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "culling_session/views.hpp"
#include "gallery/store.hpp"
#include "image_io/fixtures.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "support/invoke.hpp"

namespace folio_harbor::gallery_pictures_test {
namespace {

namespace fs = std::filesystem;
namespace fx = image_io::fixtures;

// Gallery and picture ids here are 26 lowercase letters. The refusals tested below change one
// thing at a time: 25 letters, a leading 1, or capitals.
const std::string kGallery = "abcdefghijklmnopqrstuvwxyz";
const std::string kPictureA = "aaaaaaaaaaaaaaaaaaaaaaaaaa";
const std::string kPictureB = "bbbbbbbbbbbbbbbbbbbbbbbbbb";
const std::string kPictureC = "cccccccccccccccccccccccccc";

// Each test gets its own home and shoot. Within a test, home_ outlives the separate script runs,
// so what one run or write_record leaves on disk is there for the next.
class GalleryPictures : public ::testing::Test {
protected:
    GalleryPictures() {
        shoot_ = home_.root() / "shoot";
        fs::create_directories(shoot_);
        // Only IMG_1 and IMG_2 exist, so a record item with the stem IMG_9 can match nothing.
        fx::write_jpeg(shoot_ / "IMG_1.JPG", fx::split(900, 600, {200, 10, 10}, {10, 10, 200}));
        fx::write_jpeg(shoot_ / "IMG_2.JPG", fx::split(900, 600, {10, 200, 10}, {10, 10, 200}));
    }

    // Runs the text as one script and returns its output split into lines, so a command with a
    // single reply can be checked by its position.
    std::vector<std::string> script(const std::string& text) {
        const fs::path file = home_.root() / "script.txt";
        // The temporary stream closes at the end of this statement, which flushes the script to
        // disk before the run reads it.
        std::ofstream(file) << text;
        const auto result = home_.run({"--script", file.string()});
        std::vector<std::string> lines;
        std::istringstream in(result.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Stores the gallery record straight into the data folder, without a command. The key ties the
    // gallery to a culling session; nullopt leaves it with a shoot path but no session.
    void write_record(const std::optional<std::string>& key) {
        gallery::GalleryRecord record;
        record.id = kGallery;
        record.shoot = shoot_.string();
        record.shoot_key = key;
        // IMG_1 in another letter case, IMG_2, a frame the shoot does not have, a spread.
        for (const auto& [id, stem] : std::vector<std::pair<std::string, std::string>>{
                 {kPictureA, "img_1"}, {kPictureB, "IMG_2"}, {kPictureC, "IMG_9"}}) {
            gallery::RecordItem item;
            item.id = id;
            item.stem = stem;
            item.name = stem + ".jpg";
            record.items.push_back(item);
        }
        gallery::RecordItem spread;
        // A valid id, so the spread's absence from the expected items comes from its kind and not
        // from a malformed id.
        spread.id = std::string(26, 'd');
        spread.kind = gallery::wire::ItemKind::spread;
        record.items.push_back(spread);
        const fs::path folder = home_.data_dir() / "galleries";
        fs::create_directories(folder);
        std::ofstream(folder / (kGallery + ".json")) << gallery::file_form(record);
    }

    test_support::InvokeHome home_;
    fs::path shoot_;
};

TEST_F(GalleryPictures, ItemsAreTiedToTheShootsFramesAndServed) {
    // A measured session: its signals file names the frames even when the shoot is gone.
    const auto opened = script("cull_open_folder {\"folder\":\"" + shoot_.string() + "\"}\n" +
                               R"(cull_analyze {"settings":{"strictness":"balanced","seriesDist":0.2},)"
                               R"("onProgress":"__CHANNEL__:1"})"
                               "\n");
    // The analysis also has a progress channel, so the number of lines is not fixed; only the
    // first, the reply to the opening, is read.
    ASSERT_GE(opened.size(), 2u);
    const auto parsed = json::parse(opened[0]);
    const std::string key = *parsed->as_object()->find("ok")->as_object()->find("key")->as_string();
    write_record(key);
    const std::string base = "asset /gallery/" + kGallery + "/";
    const auto lines =
        script("gallery_pictures {\"id\":\"" + kGallery + "\"}\n" + base + kPictureA + "\n" + base + kPictureB +
               "/view\n" + base + kPictureC + "\n" + base + kPictureA + "/views\n" + base + kPictureA + "/\n" + base +
               kPictureA.substr(1) + "\n" + base + "1" + kPictureA.substr(1) + "\ngallery_pictures {\"id\":\"" +
               std::string(26, 'z') + "\"}\n" + "gallery_pictures {\"id\":\"abc\"}\ngallery_pictures {\"id\":\"" +
               std::string(26, '1') + "\"}\ngallery_pictures {\"id\":\"" + std::string(26, 'Z') + "\"}\n");
    // One line per command: 0 lists the pictures, 1 to 7 are addresses, 8 to 11 are listings with
    // other ids.
    ASSERT_EQ(lines.size(), 12u);
    // img_1 is matched to IMG_1 whatever its case; IMG_9 is left out and gives the reason
    // framesMissing.
    EXPECT_EQ(lines[0],
              R"({"ok":{"items":[")" + kPictureA + R"(",")" + kPictureB + R"("],"missing":"framesMissing"}})");
    for (int i : {1, 2}) EXPECT_NE(lines[i].find(R"("status":200)"), std::string::npos) << lines[i];
    // Picture C has a well-formed address but no frame behind it, hence 404 and not 400.
    EXPECT_NE(lines[3].find(R"("status":404)"), std::string::npos) << lines[3];
    // In order: an unknown suffix, a trailing slash, an id one letter short, and an id starting
    // with a digit.
    for (int i : {4, 5, 6, 7}) EXPECT_NE(lines[i].find(R"("status":400)"), std::string::npos) << lines[i];
    EXPECT_EQ(lines[8], R"({"err":"gallery.not_found: no such gallery here"})");
    // An id of another form is refused before any lookup.
    for (int i : {9, 10, 11}) EXPECT_EQ(lines[i], R"({"err":"gallery.bad_id: not a gallery id"})") << i;

    // With the shoot unplugged, the pictures whose views the session cached still answer (the
    // session keeps views only while the disk has room to spare).
    const auto free = folio_harbor::culling_session::views::free_bytes(home_.root());
    // Unknown free space also skips, and is tested first so that an empty value is never
    // dereferenced. The checks above have already run.
    if (!free || *free < folio_harbor::culling_session::views::kMinFreeBytes)
        GTEST_SKIP() << "too little free space for views";
    // Renaming leaves the photos on disk but makes the path stored in the record lead nowhere.
    fs::rename(shoot_, home_.root() / "unplugged");
    // This script does not open the folder, so the pictures must be found from the record and what
    // earlier runs stored.
    const auto later = script("gallery_pictures {\"id\":\"" + kGallery + "\"}\n" + base + kPictureB + "/view\n" + base +
                              kPictureA + "\n" + base + kPictureC + "\n");
    ASSERT_EQ(later.size(), 4u);
    // The items stay the same, but the absent folder is now reported in place of the absent frame.
    EXPECT_EQ(later[0],
              R"({"ok":{"items":[")" + kPictureA + R"(",")" + kPictureB + R"("],"missing":"folderMissing"}})");
    EXPECT_NE(later[1].find(R"("status":200)"), std::string::npos) << later[1];
    EXPECT_NE(later[2].find(R"("status":200)"), std::string::npos) << later[2];
    EXPECT_NE(later[3].find(R"("status":404)"), std::string::npos) << later[3];
}

TEST_F(GalleryPictures, AGalleryWithoutACullingSessionHasNoPictures) {
    // The shoot folder and its photos are present here, so only the missing key can empty the
    // list.
    write_record(std::nullopt);
    const auto lines =
        script("gallery_pictures {\"id\":\"" + kGallery + "\"}\nasset /gallery/" + kGallery + "/" + kPictureA + "\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], R"({"ok":{"items":[],"missing":"noShoot"}})");
    // Picture A's stem matches a real photo, yet without a session its address answers 404.
    EXPECT_NE(lines[1].find(R"("status":404)"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace folio_harbor::gallery_pictures_test
