// The pictures of a client gallery tied to its shoot's frames by name: names compared as
// bytes, so that frames whose names differ only in letter case stay two pictures.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>

#include "culling_session/gallery_pictures.hpp"
#include "gallery/store.hpp"
#include "image_io/fixtures.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace cw = folio_harbor::culling_session;
namespace gp = cw::gallery_pictures;
namespace fx = folio_harbor::image_io::fixtures;
using folio_harbor::test_support::ScratchDir;

const std::string kKey = "0123456789abcdef01234567";

class GalleryPicturesByName : public ::testing::Test {
protected:
    GalleryPicturesByName() {
        shoot_ = scratch_ / "shoot";
        fs::create_directories(shoot_);
        fs::create_directories(culling_);
        fx::write_jpeg(shoot_ / "IMG_3.JPG", fx::split(300, 200, {200, 10, 10}, {10, 10, 200}));
        fx::write_jpeg(shoot_ / "img_3.JPG", fx::split(300, 200, {10, 200, 10}, {10, 10, 200}));
        fx::write_jpeg(shoot_ / "IMG_4.JPG", fx::split(300, 200, {10, 10, 200}, {200, 10, 10}));
        record_.id = std::string(26, 'g');
        record_.shoot = shoot_.string();
        record_.shoot_key = kKey;
    }

    void item(const std::string& id, const std::string& stem) {
        folio_harbor::gallery::RecordItem i;
        i.id = id;
        i.stem = stem;
        i.name = stem + ".jpg";
        record_.items.push_back(i);
    }

    // The file the source of `id` stands for: a frame's JPEG or a cached view.
    std::string source_of(const gp::Pictures& pictures, const std::string& id) {
        const auto found = pictures.sources.find(id);
        if (found == pictures.sources.end()) return "none";
        if (const auto* view = std::get_if<fs::path>(&found->second)) return view->filename().string();
        const auto& frame = std::get<folio_harbor::culling_engine::signals::CullFrame>(found->second);
        return frame.jpeg ? frame.jpeg->filename().string() : "no jpeg";
    }

    ScratchDir scratch_;
    fs::path shoot_, culling_ = scratch_ / "culling", cache_ = scratch_ / "views";
    folio_harbor::gallery::GalleryRecord record_;
};

TEST_F(GalleryPicturesByName, FramesWhoseNamesDifferOnlyInCaseAreTwoPictures) {
    const std::string a(26, 'a'), b(26, 'b'), c(26, 'c'), d(26, 'd');
    item(a, "IMG_3");
    item(b, "img_3");
    // Another letter case still finds the one frame of that name; with two such frames it
    // finds none rather than guess.
    item(c, "img_4");
    item(d, "Img_3");

    // From the shoot folder, before the session cached any view.
    const gp::Pictures listed = gp::build(record_, culling_, cw::views::Views{});
    EXPECT_EQ(source_of(listed, a), "IMG_3.JPG");
    EXPECT_EQ(source_of(listed, b), "img_3.JPG");
    EXPECT_EQ(source_of(listed, c), "IMG_4.JPG");
    EXPECT_EQ(source_of(listed, d), "none");
    EXPECT_EQ(listed.status, gp::Status::FramesMissing);

    // From the views the session's signals name, with the shoot unplugged.
    {
        std::ofstream(culling_ / (kKey + ".signals.json"))
            << R"({"signals":[{"name":"IMG_3.JPG","size":11,"modifiedMs":5},)"
               R"({"name":"img_3.JPG","size":22,"modifiedMs":6}]})";
    }
    const cw::views::Views views{cache_};
    fs::create_directories(cache_);
    const auto upper = cw::views::path(views, kKey, {"IMG_3.JPG", 11, 5});
    const auto lower = cw::views::path(views, kKey, {"img_3.JPG", 22, 6});
    ASSERT_TRUE(upper && lower);
    ASSERT_NE(*upper, *lower);
    std::ofstream(*upper) << "upper";
    std::ofstream(*lower) << "lower";
    fs::rename(shoot_, scratch_ / "unplugged");
    folio_harbor::gallery::GalleryRecord two = record_;
    two.items.resize(2);
    record_ = two;
    const gp::Pictures cached = gp::build(record_, culling_, views);
    EXPECT_EQ(source_of(cached, a), upper->filename().string());
    EXPECT_EQ(source_of(cached, b), lower->filename().string());
    EXPECT_FALSE(cached.status.has_value());
}

}  // namespace
