// The quick-adjust commands answered through the real dispatcher (corvane-invoke) on
// previews planted in the thumbnail cache.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>

#include "commands/auto_adjust_commands.hpp"
#include "image_io/fixtures.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "support/invoke.hpp"
#include "support/scratch_dir.hpp"
#include "text/base64.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = folio_harbor::json;
namespace fixtures = folio_harbor::image_io::fixtures;
using folio_harbor::image_io::RgbaImage;
using folio_harbor::test_support::InvokeHome;

// The buffer starts at 255 throughout and only the first three bytes of each pixel are
// overwritten, so the fourth stays opaque. The colour function is called once a pixel, row by row.
// The width is widened before multiplying so the size is not computed in 32 bits.
RgbaImage drawn(std::uint32_t w, std::uint32_t h, auto colour) {
    RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 255)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::array<std::uint8_t, 3> c = colour(x, y);
            std::copy(c.begin(), c.end(), &image.pixels[(std::size_t(y) * w + x) * 4]);
        }
    return image;
}

// Sky over ground, the boundary lower at its right end by `degrees`.
RgbaImage horizon(double degrees) {
    const double t = std::tan(degrees * std::numbers::pi / 180);
    return drawn(1200, 800, [t](std::uint32_t x, std::uint32_t y) -> std::array<std::uint8_t, 3> {
        // The line turns about the middle column. At 4 degrees t is about 0.07, so the boundary
        // lies near 358 at the left edge and 442 at the right. Writing 600.0 makes the subtraction
        // a double; with unsigned numbers it would wrap for x below 600.
        const double boundary = 400 + (x - 600.0) * t;
        // The pixel's centre decides its side: with a level boundary at 400, row 399 is sky
        // (399.5) and row 400 is ground (400.5).
        if (y + 0.5 < boundary) return {190, 205, 230};
        return {60, 80, 40};
    });
}

// Each test gets a new home with an empty thumbnail cache and plants the previews it needs under
// ids of its choice. A command that is given only an id finds its picture there.
class QuickAdjustCommands : public ::testing::Test {
protected:
    // Used without plant as well, to put a file that is no picture where a preview belongs.
    fs::path preview(const std::string& id) const { return home_.cache_dir() / "thumbnails" / (id + "_1600.jpg"); }
    void plant(const std::string& id, const RgbaImage& image) const {
        fs::create_directories(preview(id).parent_path());
        fixtures::write_jpeg(preview(id), image, {}, 92);
    }
    static std::string text(const json::Value& v) { return json::write_compact(v); }

    InvokeHome home_;
};

TEST_F(QuickAdjustCommands, HistogramSampleAndAutoOnAFlatPhoto) {
    plant("flat", drawn(800, 600, [](auto, auto) -> std::array<std::uint8_t, 3> { return {128, 128, 128}; }));
    const auto histogram = home_.invoke("photo_histogram_sample", R"({"photoId":"flat"})");
    ASSERT_TRUE(histogram.ok) << histogram.line;
    // The long side is brought to 256 and the other follows: 600 × 256 / 800 = 192.
    EXPECT_EQ(text(*histogram.value.find("width")), "256");
    EXPECT_EQ(text(*histogram.value.find("height")), "192");
    const auto rgb = folio_harbor::text::decode_base64(*histogram.value.find("rgb")->as_str());
    ASSERT_TRUE(rgb);
    // Three bytes a pixel with no fourth: 256 × 192 × 3 = 147456 once the base64 is decoded.
    EXPECT_EQ(rgb->size(), 256u * 192 * 3);

    // A null assets member is taken like an absent one, which the next test uses.
    const auto automatic = home_.invoke("quick_adjust_auto", R"({"photoId":"flat","assets":null})");
    ASSERT_TRUE(automatic.ok) << automatic.line;
    // One grey everywhere gives nothing to correct, so all three values stay 0 and the photo
    // counts as balanced and blank at once.
    EXPECT_EQ(text(*automatic.value.find("adjust")), R"({"exposure":0,"contrast":0,"temperature":0})");
    EXPECT_EQ(text(*automatic.value.find("balanced")), "true");
    EXPECT_EQ(text(*automatic.value.find("blank")), "true");
    EXPECT_EQ(text(*automatic.value.find("faces")), "0");
    // The time taken differs from run to run, so only its sign can be checked.
    EXPECT_GE(*automatic.value.find("millis")->as_f64(), 0);
}

TEST_F(QuickAdjustCommands, AutoLiftsADarkPhotoAndIsNotBlank) {
    plant("dark", drawn(800, 600, [](std::uint32_t x, std::uint32_t) -> std::array<std::uint8_t, 3> {
              // Greys from 10 at the left to 10 + 79 = 89 at the right: dark enough to be lifted,
              // yet varied enough not to be taken for a blank photo.
              const auto v = static_cast<std::uint8_t>(10 + x * 80 / 800);
              return {v, v, v};
          }));
    const auto reply = home_.invoke("quick_adjust_auto", R"({"photoId":"dark"})");
    ASSERT_TRUE(reply.ok) << reply.line;
    EXPECT_GT(*reply.value.find("adjust")->find("exposure")->as_i64(), 0);
    EXPECT_EQ(text(*reply.value.find("blank")), "false");
    EXPECT_EQ(text(*reply.value.find("balanced")), "false");
}

TEST_F(QuickAdjustCommands, MatchTakesBothInputFormsAndRefusesBadLists) {
    plant("a", drawn(400, 300, [](std::uint32_t x, auto) -> std::array<std::uint8_t, 3> {
              // Photo a runs from 20 to 219 and photo b from 10 to 109, so matching b to a has to
              // raise its exposure.
              const auto v = static_cast<std::uint8_t>(20 + x / 2);
              return {v, v, v};
          }));
    plant("b", drawn(400, 300, [](std::uint32_t x, auto) -> std::array<std::uint8_t, 3> {
              const auto v = static_cast<std::uint8_t>(10 + x / 4);
              return {v, v, v};
          }));
    const auto empty = home_.invoke("quick_adjust_match", R"({"target":{"photoId":"a"},"photos":[]})");
    ASSERT_TRUE(empty.ok) << empty.line;
    EXPECT_EQ(text(empty.value), "[]");

    // The target uses the array form, id first and adjustments second, and the photo the object
    // form; one request may mix them.
    const auto matched = home_.invoke(
        "quick_adjust_match", R"({"target":["a",{"exposure":0}],"photos":[{"photoId":"b","adjust":{"contrast":12}}]})");
    ASSERT_TRUE(matched.ok) << matched.line;
    const json::Value& entry = (*matched.value.as_array())[0];
    EXPECT_EQ(text(*entry.find("photoId")), R"("b")");
    EXPECT_GT(*entry.find("adjust")->find("exposure")->as_i64(), 0);  // b is darker
    // The contrast the photo came with is passed through unchanged, while the exposure is worked
    // out by the match.
    EXPECT_EQ(*entry.find("adjust")->find("contrast")->as_i64(), 12);
    EXPECT_TRUE(entry.find("before")->find("stops") && entry.find("after")->find("neutral"));
    EXPECT_EQ(text(*entry.find("unchanged")), "false");

    // A missing preview fails the whole list; an oversized list is refused.
    const auto missing =
        home_.invoke("quick_adjust_match", R"({"target":{"photoId":"a"},"photos":[{"photoId":"b"},{"photoId":"c"}]})");
    // Photo b could be matched, but no partial list is returned; the error names the photo that is
    // lacking.
    EXPECT_EQ(missing.error_text(), "source file is unavailable for c");
    std::string many = R"({"target":{"photoId":"a"},"photos":[)";
    // One more than the limit. The entries all name b, whose preview exists, so the length of the
    // list is the only ground for refusal.
    for (int i = 0; i < 501; ++i) many += std::string(i ? "," : "") + R"({"photoId":"b"})";
    const auto oversized = home_.invoke("quick_adjust_match", many + "]}");
    EXPECT_EQ(oversized.error_text(), "too many photos to match: 501 (at most 500)");
}

TEST(ToneCache, KeepsFortyEightInInsertionOrderKeyedByModificationTime) {
    using folio_harbor::auto_adjust::ToneSample;
    using folio_harbor::commands::ToneCache;
    folio_harbor::test_support::ScratchDir dir;
    // A default sample will do, since the test asks only whether an entry is present, not what it
    // holds.
    const auto sample = std::make_shared<const ToneSample>();
    ToneCache cache;
    for (int i = 0; i < 49; ++i) {
        // None of these files exist on disk, and the entries are still kept and found again.
        cache.put(dir.path() / std::to_string(i), sample);
        if (i == 0) {
            ASSERT_TRUE(cache.get(dir.path() / "0"));  // a hit does not move it
        }
    }
    // The 49th entry pushes out number 0, the first one put in, and leaves 1 to 48.
    EXPECT_EQ(cache.size(), 48u);
    EXPECT_FALSE(cache.get(dir.path() / "0"));
    EXPECT_TRUE(cache.get(dir.path() / "1"));
    EXPECT_TRUE(cache.get(dir.path() / "48"));

    // A rewritten file no longer matches; a sample without known faces is not kept.
    const fs::path file = dir.path() / "preview.jpg";
    std::ofstream(file) << "a";
    cache.put(file, sample);
    ASSERT_TRUE(cache.get(file));
    // The time is moved by hand, so the test need not wait for the clock or depend on how finely
    // the file system records times. The content stays the same: the time alone makes the entry
    // stale.
    fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
    EXPECT_FALSE(cache.get(file));
    auto unknown = std::make_shared<ToneSample>();
    unknown->faces_unknown = true;
    // Putting such a sample is not an error; it is simply not stored, and the next lookup misses.
    cache.put(dir.path() / "unknown", unknown);
    EXPECT_FALSE(cache.get(dir.path() / "unknown"));
}

TEST(MatchInput, ReadsBothFormsAndRefusesARepeatedKey) {
    using folio_harbor::commands::MatchInput;
    const auto object = json::read_from_text<MatchInput>(R"({"photoId":"p","adjust":{"tint":5},"extra":1})");
    // The unknown member extra is passed over.
    ASSERT_TRUE(object);
    EXPECT_EQ(object->adjust.tint, 5);
    const auto array = json::read_from_text<MatchInput>(R"(["p"])");
    // The array may stop after the id; the adjustments can be left out.
    ASSERT_TRUE(array);
    EXPECT_EQ(array->photo_id, "p");
    const auto twice = json::read_from_text<MatchInput>(R"({"photoId":"p","photoId":"q"})");
    // A repeated key is an error, so neither p nor q is quietly chosen.
    ASSERT_FALSE(twice);
    EXPECT_NE(twice.error().message().find("duplicate field"), std::string::npos) << twice.error().message();
}

TEST_F(QuickAdjustCommands, StraightenFindsATiltAndMirrorsItForOneFlip) {
    plant("tilted", horizon(4));
    const auto plain = home_.invoke("straighten_auto", R"({"photoId":"tilted","flipH":false,"flipV":false})");
    ASSERT_TRUE(plain.ok) << plain.line;
    EXPECT_EQ(text(*plain.value.find("kind")), R"("found")");
    const double degrees = *plain.value.find("degrees")->as_f64();
    // The answer is the turn that levels the picture, so its sign is opposite to the tilt: a
    // horizon drawn at 4 comes back as about -4. The tolerance allows for the measuring and for
    // JPEG's losses.
    EXPECT_NEAR(degrees, -4, 0.2);
    const auto flipped = home_.invoke("straighten_auto", R"({"photoId":"tilted","flipH":true,"flipV":false})");
    ASSERT_TRUE(flipped.ok) << flipped.line;
    // Compared exactly, because one flip must change only the sign of the same measurement.
    EXPECT_EQ(*flipped.value.find("degrees")->as_f64(), -degrees);

    plant("level", horizon(0));
    // A level horizon has a kind of its own, distinct from a tilt that was found.
    const auto level = home_.invoke("straighten_auto", R"({"photoId":"level","flipH":false,"flipV":false})");
    ASSERT_TRUE(level.ok) << level.line;
    EXPECT_EQ(text(*level.value.find("kind")), R"("level")");
}

TEST_F(QuickAdjustCommands, RefusalsComeBeforeAnyImageWork) {
    // This preview is a good one, so the cases that use it can only fail because of their other
    // arguments.
    plant("fine", drawn(64, 48, [](auto, auto) -> std::array<std::uint8_t, 3> { return {1, 2, 3}; }));
    fs::create_directories(preview("broken").parent_path());
    std::ofstream(preview("broken")) << "not a jpeg";
    const fs::path text_file = home_.root() / "notes.txt";
    std::ofstream(text_file) << "hello";
    struct Case {
        std::string command, args, starts;
    };
    // An id that climbs out of the folder has no source, a preview that is no JPEG is reported as
    // unreadable, a path to a text file is refused even though it belongs to another photo than
    // the one asked for, and a missing flip is caught while the arguments are read.
    const std::vector<Case> cases = {
        {"photo_histogram_sample", R"({"photoId":"../../etc/passwd"})", "no analysis source for ../../etc/passwd"},
        {"quick_adjust_auto", R"({"photoId":"broken"})", "preview could not be read: "},
        {"quick_adjust_auto",
         R"({"photoId":"fine","assets":[{"photoId":"other","absolutePath":")" + text_file.string() + R"("}]})",
         "path_not_allowed: "},
        {"straighten_auto", R"({"photoId":"fine","flipH":false})", "invalid args `flipV`"},
    };
    for (const Case& c : cases) {
        const auto reply = home_.invoke(c.command, c.args);
        EXPECT_TRUE(reply.error_text().starts_with(c.starts)) << c.command << " " << reply.line;
    }
}

}  // namespace
