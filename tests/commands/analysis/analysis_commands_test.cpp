// The photo analysis, detailed scan and analysis cache commands through the real dispatcher
// (corvane-invoke) with the installed vision backend, on generated previews; the face photo
// of opencv-doc's examples is planted in one of them when it is installed. The print
// exports' preflight gate reads the analyses those commands stored.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "domain/album/album.hpp"
#include "image_io/culling_image.hpp"
#include "image_io/jpeg_encode.hpp"
#include "image_io/resample.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "platform/fs/read.hpp"
#include "support/invoke.hpp"
#include "support/json_lines.hpp"
#include "support/test_album.hpp"

namespace folio_harbor::analysis_commands_test {
namespace {

namespace fs = std::filesystem;
using test_support::InvokeHome, test_support::InvokeReply, test_support::member, test_support::text_of;

// The face checks hang on this file. Without it face-photo is a plain gradient, the checks on a
// found face are passed over and the export gate test is skipped.
constexpr const char* kFacePhoto = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";

bool have_face_photo() { return fs::exists(kFacePhoto); }

// Joins the imported text_of, so a whole value and a looked-up member can both be compared as
// compact JSON. The expected strings therefore carry no spaces and keep the reply's key order.
std::string text_of(const json::Value& value) { return json::write_compact(value); }

// Gives -1 for a null pointer or a value that is not a number. The tests expect nothing negative,
// so a missing member fails its comparison instead of being dereferenced.
double number_of(const json::Value* value) {
    const json::Number* n = value ? value->as_number() : nullptr;
    return n ? n->as_f64() : -1;
}

// A 1600 × 1067 preview of a soft gradient; with `face`, the example photo (548 × 342, one
// face a little left of its middle and above) scaled to 1588 × 992 in the middle, its face
// then about 115 px wide with its centre near (0.45, 0.35).
void write_preview(const fs::path& path, bool face, int tint) {
    constexpr std::size_t w = 1600, h = 1067;
    std::vector<std::uint8_t> rgb(w * h * 3);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgb[(y * w + x) * 3];
            // Integer steps that stay inside a byte: red runs from 40 at x = 0 to 40 + 149 = 189
            // at x = 1599, green from 60 to 60 + 119 = 179. Blue is the tint alone, which keeps
            // two gradients with different tints apart.
            p[0] = std::uint8_t(40 + x * 150 / w);
            p[1] = std::uint8_t(60 + y * 120 / h);
            p[2] = std::uint8_t(tint);
        }
    if (face) {
        const auto bytes = platform::fs::read_file(kFacePhoto, {.cap = 16u << 20});
        // A failed ASSERT returns from this function only, leaving no preview behind. Raised from
        // the fixture's constructor it also keeps GoogleTest from running the test body; a caller
        // inside a test body would go on.
        ASSERT_TRUE(bytes);
        const auto photo = image_io::CgImage::decode_jpeg(std::vector<std::uint8_t>(bytes->begin(), bytes->end()),
                                                          image_io::DecodeTiming::Now);
        ASSERT_TRUE(photo);
        // The photo keeps its proportions (548 and 342 both times about 2.9). The offsets come to
        // ox = 6 and oy = 37, the halves of 12 and 75 rounded down, so a thin border of gradient
        // stays around it.
        constexpr std::size_t sw = 1588, sh = 992, ox = (w - sw) / 2, oy = (h - sh) / 2;
        const std::vector<std::uint8_t> scaled = image_io::resize_rgba(photo->view(), sw, sh);
        // The scaled photo has four bytes a pixel and the preview three, hence the two strides;
        // the fourth byte is left out.
        for (std::size_t y = 0; y < sh; ++y)
            for (std::size_t x = 0; x < sw; ++x)
                for (std::size_t c = 0; c < 3; ++c) rgb[((oy + y) * w + ox + x) * 3 + c] = scaled[(y * sw + x) * 4 + c];
    }
    const auto jpeg = image_io::encode_jpeg_rgb(rgb, w, h, {.quality = 90});
    ASSERT_TRUE(jpeg);
    fs::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before a command opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
}

// The channel messages of a reply's output, in order.
std::vector<std::string> messages(const InvokeReply& r) {
    std::vector<std::string> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        // The reply's own line ends the channel messages. The lines before it are JSON objects
        // whose message member holds one progress record.
        if (line == r.line) break;
        auto value = json::parse(line);
        // EXPECT because ASSERT cannot be used in a function that returns a value. A line that
        // does not parse fails the test and is left out of the list.
        EXPECT_TRUE(value) << line;
        if (value) out.push_back(text_of(member(*value, "message")));
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own home holding two
// previews and no stored analysis. What one command leaves for the next lies in files under that
// home: the analysis commands fill the cache, and the scan, listing and export commands read it.
class AnalysisCommands : public ::testing::Test {
protected:
    AnalysisCommands() {
        // The file name is the photo id followed by _1600.jpg. This is how the commands find a
        // preview when they are given nothing but an id.
        write_preview(thumbnails() / "face-photo_1600.jpg", have_face_photo(), 90);
        write_preview(thumbnails() / "plain-photo_1600.jpg", false, 160);
    }

    [[nodiscard]] fs::path thumbnails() const { return home.cache_dir() / "thumbnails"; }
    // Tests look at this file directly, since some commands create it merely by being asked and
    // could not tell whether it was there before.
    [[nodiscard]] fs::path cache_file() const { return home.cache_dir() / "analysis.sqlite"; }

    // Both arguments are pasted in as JSON text: ids is a whole array, and extra must be empty or
    // begin with a comma, as in ,"projectPath":"/x", because it follows the progress member.
    [[nodiscard]] InvokeReply analyze(const std::string& ids, const std::string& extra = "") const {
        return home.invoke("analyze_photos", R"({"photoIds":)" + ids + R"(,"progress":"__CHANNEL__:1")" + extra + "}");
    }
    [[nodiscard]] InvokeReply scan(const std::string& ids) const {
        return home.invoke("scan_detailed_faces", R"({"photoIds":)" + ids + R"(,"progress":"__CHANNEL__:1"})");
    }
    // A photo without a stored analysis is an ok reply with the value null, not an error, so
    // callers can compare the result with null.
    [[nodiscard]] json::Value analysis_of(const std::string& id) const {
        const auto r = home.invoke("get_photo_analysis", R"({"photoId":")" + id + "\"}");
        EXPECT_TRUE(r.ok) << r.line;
        return r.value;
    }

    // Members are built before the constructor's body, which already needs the cache folder to
    // write the previews.
    InvokeHome home;
};

TEST_F(AnalysisCommands, ARunAnalysesStoresAndReportsEachPhotoAndTheSecondRunHitsTheCache) {
    // Two ids have previews and two do not. The bad ones are counted as failed while the run as a
    // whole still answers ok: 2 analysed + 2 failed = 4.
    const auto first = analyze(R"(["face-photo","../face-photo","plain-photo","unknown"])");
    ASSERT_TRUE(first.ok) << first.out << first.err;
    // The provider version depends on the installed backend, so it is taken from the first reply.
    // The later runs must then repeat it exactly, while the analysis version is fixed at 2.
    const std::string versions =
        fmt::format(R"("analysisVersion":2,"providerVersion":{})", text_of(member(first.value, "providerVersion")));
    EXPECT_EQ(first.line,
              R"({"ok":{"total":4,"analyzed":2,"cached":0,"failed":2,"cancelled":false,)" + versions + "}}");
    const std::vector<std::string> progress = messages(first);
    // One preparing record, one complete record and eight in between. Record 4 shows both good
    // photos counted before the third begins, and the last one reads 4 of 4 because failed photos
    // count as completed too.
    ASSERT_EQ(progress.size(), 10u) << first.out;
    EXPECT_EQ(progress[0], R"({"completed":0,"total":4,"stage":"preparing"})");
    EXPECT_EQ(progress[1], R"({"completed":0,"total":4,"photoId":"face-photo","stage":"analyzing"})");
    EXPECT_EQ(progress[4], R"({"completed":2,"total":4,"photoId":"../face-photo","stage":"analyzing"})");
    EXPECT_EQ(progress[9], R"({"completed":4,"total":4,"stage":"complete"})");

    // What the interface reads back.
    const json::Value face = analysis_of("face-photo");
    const json::Array* faces = member(face, "faces")->as_array();
    ASSERT_NE(faces, nullptr) << text_of(face);
    if (have_face_photo()) {
        ASSERT_EQ(faces->size(), 1u) << text_of(face);
        const json::Value& found = (*faces)[0];
        EXPECT_EQ(text_of(member(found, "id")), R"("face_0")");
        EXPECT_GE(number_of(member(found, "confidence")), 0.5);
        // Where the pasted face is.
        const json::Value* rect = member(found, "rect");
        // The rectangle is given in fractions of the picture from its corner, so half the size is
        // added to reach the centre. A face 115 px wide is about 0.072 of 1600, giving a corner
        // near 0.414 and 0.414 + 0.036 = 0.45. The tolerance of 0.03 is 48 px across and 32 px
        // down.
        const double cx = number_of(member(*rect, "x")) + number_of(member(*rect, "width")) / 2;
        const double cy = number_of(member(*rect, "y")) + number_of(member(*rect, "height")) / 2;
        EXPECT_NEAR(cx, 0.45, 0.03);
        EXPECT_NEAR(cy, 0.35, 0.03);
    }
    const json::Value plain = analysis_of("plain-photo");
    EXPECT_EQ(text_of(member(plain, "faces")), "[]");
    // A photo without faces still gets a feature print, and its list of detailed faces is there
    // but empty before any detailed scan.
    EXPECT_NE(member(plain, "featurePrint"), nullptr) << text_of(plain);
    EXPECT_EQ(text_of(member(plain, "detailedFaces")), "[]");
    EXPECT_EQ(text_of(analysis_of("unknown")), "null");
    // Joined to the thumbnails folder, ../face-photo would lead to this name one folder up.
    EXPECT_FALSE(fs::exists(home.cache_dir() / "face-photo_1600.jpg")) << "an odd id is never a path";

    const auto ids =
        home.invoke("get_cached_analysis_ids", R"({"photoIds":["plain-photo","unknown","face-photo","../x"]})");
    // The answer follows the order of the request, not that of the analysis, and leaves out ids
    // with nothing stored.
    EXPECT_EQ(ids.line, R"({"ok":["plain-photo","face-photo"]})");

    // A repeated id is handled twice, both times from the cache.
    const auto again = analyze(R"(["face-photo","face-photo"])");
    EXPECT_EQ(again.line,
              R"({"ok":{"total":2,"analyzed":0,"cached":2,"failed":0,"cancelled":false,)" + versions + "}}");
    // No photos: the checks and the two bounding records only.
    const auto none = analyze("[]");
    EXPECT_EQ(none.line, R"({"ok":{"total":0,"analyzed":0,"cached":0,"failed":0,"cancelled":false,)" + versions + "}}");
    EXPECT_EQ(messages(none), (std::vector<std::string>{R"({"completed":0,"total":0,"stage":"preparing"})",
                                                        R"({"completed":0,"total":0,"stage":"complete"})"}));
    // A cancel with nothing running is answered at once and the next run is whole.
    EXPECT_EQ(home.invoke("cancel_analysis").line, R"({"ok":null})");
    EXPECT_EQ(home.invoke("cancel_detail_scan").line, R"({"ok":null})");
}

TEST_F(AnalysisCommands, RefusedArgumentsStopTheRunBeforeAnyProgress) {
    const std::string text_file = home.scratch().file("notes.txt", "not a photo");
    // The arguments begin with a comma because they are pasted after the progress member. Only the
    // start of the error is compared, as the rest may vary. The text file really exists, so the
    // first and last cases are not refused for a missing file.
    const struct {
        std::string args;
        std::string error_start;
    } cases[] = {
        {fmt::format(R"(,"assets":[["plain-photo","{}",10,10]])", text_file), "path_not_allowed: "},
        {R"(,"assets":[["plain-photo","relative/p.jpg",10,10]])", "path_not_allowed: "},
        {fmt::format(R"(,"projectPath":"{}")", text_file), "path_not_allowed: "},
    };
    for (const auto& c : cases) {
        const auto r = analyze(R"(["plain-photo"])", c.args);
        EXPECT_TRUE(r.error_text().starts_with(c.error_start)) << c.args << "\n" << r.line;
        // Not even the preparing record may appear, so the paths have to be checked before the
        // first progress message is sent.
        EXPECT_TRUE(messages(r).empty()) << r.out;
        // The detailed scan must refuse the same arguments in the same way; it is called directly
        // because scan() takes no extra members.
        const auto s = home.invoke("scan_detailed_faces",
                                   R"({"photoIds":["plain-photo"],"progress":"__CHANNEL__:1")" + c.args + "}");
        EXPECT_TRUE(s.error_text().starts_with(c.error_start)) << c.args << "\n" << s.line;
    }
    EXPECT_FALSE(fs::exists(cache_file())) << "nothing was analysed";
    // A string in place of the list is refused while the arguments are read, with an error that
    // names both the field and the command.
    EXPECT_TRUE(home.invoke("analyze_photos", R"({"photoIds":"plain-photo","progress":"__CHANNEL__:1"})")
                    .error_text()
                    .starts_with("invalid args `photoIds` for command `analyze_photos`"));
}

TEST_F(AnalysisCommands, TheDetailedScanTakesPartOnlyWithACurrentAnalysisAndScansEachPhotoOnce) {
    // Nothing is analysed yet, so the photo is left out of the total and the run is still ok. The
    // analysis has to come first.
    const auto before = scan(R"(["face-photo"])");
    ASSERT_TRUE(before.ok) << before.out << before.err;
    EXPECT_EQ(text_of(member(before.value, "total")), "0") << before.line;
    ASSERT_TRUE(analyze(R"(["face-photo","plain-photo"])").ok);

    const auto first = scan(R"(["face-photo","plain-photo","unknown"])");
    ASSERT_TRUE(first.ok) << first.out << first.err;
    // The unknown id is neither in the total nor among the failures, unlike in analyze_photos,
    // where it counts as both.
    EXPECT_EQ(text_of(member(first.value, "total")), "2") << first.line;
    EXPECT_EQ(text_of(member(first.value, "scanned")), "2") << first.line;
    EXPECT_EQ(text_of(member(first.value, "failed")), "0") << first.line;
    EXPECT_EQ(text_of(member(first.value, "scannedIds")), R"(["face-photo","plain-photo"])");
    EXPECT_EQ(text_of(member(first.value, "detailVersion")), "1");
    // The order is reversed to show that the mark belongs to each photo. Already scanned photos
    // are counted on their own and do not appear in scannedIds.
    const auto second = scan(R"(["plain-photo","face-photo"])");
    EXPECT_EQ(text_of(member(second.value, "scanned")), "0") << second.line;
    EXPECT_EQ(text_of(member(second.value, "alreadyScanned")), "2") << second.line;
    EXPECT_EQ(text_of(member(second.value, "scannedIds")), "[]");

    // The stored analysis carries the scan's mark; the tiles find the planted face again,
    // which the analysis already has, so it is not repeated among the detailed faces.
    const json::Value face = analysis_of("face-photo");
    EXPECT_EQ(text_of(member(face, "detailScanVersion")), "1") << text_of(face);
    EXPECT_EQ(text_of(member(face, "detailedFaces")), "[]");
    if (have_face_photo()) EXPECT_EQ(member(face, "faces")->as_array()->size(), 1u);
}

TEST_F(AnalysisCommands, TheCacheCommandsMeasureTrimAndEmptyTheCache) {
    // A fresh account: the listing makes no cache file, the size and the clearing make an empty one.
    EXPECT_EQ(home.invoke("get_cached_analysis_ids", R"({"photoIds":["plain-photo"]})").line, R"({"ok":[]})");
    EXPECT_FALSE(fs::exists(cache_file()));
    EXPECT_EQ(home.invoke("analysis_cache_size").line, R"({"ok":0})");
    EXPECT_EQ(home.invoke("clear_analysis_cache").line, R"({"ok":0})");

    ASSERT_TRUE(analyze(R"(["face-photo","plain-photo"])").ok);
    // The scan writes into the photo's existing entry, so the cache still holds two entries below,
    // not three.
    ASSERT_TRUE(scan(R"(["face-photo"])").ok);
    const auto size = home.invoke("analysis_cache_size");
    ASSERT_TRUE(size.ok) << size.line;
    // Kept as text and pasted into the expected replies, so both prunes must report exactly the
    // size measured here.
    const std::string bytes = text_of(size.value);
    EXPECT_NE(bytes, "0");

    // Limit 0 removes nothing; without a limit the preferences' 500 MiB applies.
    EXPECT_EQ(home.invoke("prune_analysis_cache", R"({"limitMb":0})").line,
              R"({"ok":{"evicted":0,"remainingEntries":2,"remainingBytes":)" + bytes + R"(,"limitBytes":0}})");
    // 500 × 1024 × 1024 = 524288000 bytes, far above what two analyses take, so nothing is
    // evicted.
    EXPECT_EQ(home.invoke("prune_analysis_cache", R"({"limitMb":null})").line,
              R"({"ok":{"evicted":0,"remainingEntries":2,"remainingBytes":)" + bytes + R"(,"limitBytes":524288000}})");
    // A negative, a fractional and a quoted limit are each refused while the arguments are read;
    // null is the way to ask for the default.
    for (const char* bad : {R"({"limitMb":-1})", R"({"limitMb":1.5})", R"({"limitMb":"5"})"})
        EXPECT_TRUE(home.invoke("prune_analysis_cache", bad)
                        .error_text()
                        .starts_with("invalid args `limitMb` for command `prune_analysis_cache`"))
            << bad;

    // The number is the count of entries removed: two here, none on the fresh account above.
    EXPECT_EQ(home.invoke("clear_analysis_cache").line, R"({"ok":2})");
    EXPECT_EQ(home.invoke("analysis_cache_size").line, R"({"ok":0})");
    EXPECT_EQ(home.invoke("get_cached_analysis_ids", R"({"photoIds":["plain-photo","face-photo"]})").line,
              R"({"ok":[]})");
    EXPECT_EQ(text_of(analysis_of("face-photo")), "null");
}

TEST_F(AnalysisCommands, ADamagedCacheFileIsReportedAndKept) {
    fs::create_directories(home.cache_dir());
    // These bytes lack the header SQLite expects at the start of a database, so it refuses the
    // file. The length is fixed so that it can be compared at the end.
    std::ofstream(cache_file()) << std::string(4096, 'x');
    // Clearing is refused as well, so it cannot be used to replace a damaged file with an empty
    // one. These two reply with the bare message, while the commands below put the code
    // analysis_storage_error before it.
    for (const char* command : {"analysis_cache_size", "clear_analysis_cache"}) {
        const auto r = home.invoke(command);
        EXPECT_TRUE(r.error_text().starts_with("analysis storage error: ")) << command << " " << r.line;
    }
    EXPECT_TRUE(home.invoke("get_photo_analysis", R"({"photoId":"plain-photo"})")
                    .error_text()
                    .starts_with("analysis_storage_error: analysis storage error: "));
    EXPECT_TRUE(analyze(R"(["plain-photo"])").error_text().starts_with("analysis_storage_error: "));
    EXPECT_EQ(fs::file_size(cache_file()), 4096u) << "the damaged file stays for the photographer to keep";
}

// One spread of two 60 × 40 mm pages with a 10 mm gutter zone in the middle and one photo
// frame of the preview's shape across it, placed so that the planted face prints in the
// gutter.
std::string gutter_album() {
    domain::album::Album album = test_support::blank_album("Gutter");
    domain::album::Spread spread = test_support::two_page_spread("s0", 60, 40, 0);
    spread.spread_number = 1;
    // The zone runs from x = 55 to 65, five millimetres on each side of the fold at 60.
    spread.geometry_mm.gutter_zone_rect_mm = {55, 0, 10, 40};
    // The frame starts at x = 6 and y = -20 and is 120 × 80, so the face's centre prints at 6 +
    // 0.45 × 120 = 60 and -20 + 0.35 × 80 = 8: on the fold and inside the 40 mm page height.
    // Moving the frame or the pasted photo means working this out again.
    spread.elements.emplace_back(test_support::photo_frame("img0", {6, -20, 120, 80}, "face-photo"));
    album.spreads.push_back(spread);
    return domain::album::write_album_compact(album);
}

TEST_F(AnalysisCommands, TheExportGateSeesTheCachedFacesAndTheProjectsAcknowledgments) {
    if (!have_face_photo()) GTEST_SKIP() << "opencv-doc is not installed";
    const fs::path photo = home.data_dir() / "photos" / "face.jpg";
    // The same picture and tint as the cached preview of face-photo, so a face found in the
    // preview lies at the same place in the asset. Its size must match the 1600 and 1067 given in
    // the assets.
    write_preview(photo, true, 90);
    const std::string album = gutter_album();
    const std::string assets = fmt::format(R"("assets":[["face-photo","{}",1600,1067]])", photo.string());
    home.scratch().folder("out");
    // The doubled braces are fmt's way to write a plain one. The extra members come last and must
    // be empty or begin with a comma.
    const auto export_jpeg = [&](const std::string& extra) {
        return home.invoke("export_spread_jpeg",
                           fmt::format(R"({{"album":{},"spreadIndex":0,"path":"{}","options":{{"dpi":150}},{}{}}})",
                                       album, home.scratch().path("out/s.jpg"), assets, extra));
    };
    const auto export_pdf = [&](const std::string& extra) {
        return home.invoke("export_pdf",
                           fmt::format(R"({{"album":{},"path":"{}","options":{{"dpi":150,"imageQuality":92}},)"
                                       R"("progress":"__CHANNEL__:1",{}{}}})",
                                       album, home.scratch().path("out/a.pdf"), assets, extra));
    };
    // Without an analysis nothing is known of faces: the exports go ahead.
    const auto unknown = export_jpeg("");
    ASSERT_TRUE(unknown.ok) << unknown.line;

    // The stored analysis is tied to the frame by the photo id alone. From here on the same export
    // request that went through above is blocked.
    ASSERT_TRUE(analyze(R"(["face-photo"])").ok);
    const auto preflight = home.invoke("run_preflight", R"({"album":)" + album + "," + assets + "}");
    ASSERT_NE(preflight.line.find(R"("code":"preflight.gutter_face")"), std::string::npos) << preflight.line;
    EXPECT_EQ(export_jpeg("").error_text(), "preflight_blocked: preflight blocked the export: preflight.gutter_face");
    EXPECT_EQ(export_pdf("").error_text(), "preflight_blocked: preflight blocked the export: preflight.gutter_face");

    // The photographer marks the face as intentional in the project: both exports go ahead.
    const std::string project = home.scratch().folder("projects") + "/Book.albumproj";
    ASSERT_TRUE(home.invoke("save_project", R"({"path":")" + project + R"(","album":)" + album + "}").ok);
    // The acknowledgment names one issue by spread, element and code, so these must be the ids
    // used in gutter_album. The project is saved first, as the acknowledgment is kept with it.
    ASSERT_TRUE(home.invoke("acknowledge_preflight_issue",
                            R"({"projectPath":")" + project +
                                R"(","spreadId":"s0","elementId":"img0","issueCode":"preflight.gutter_face"})")
                    .ok);
    // The album sent is unchanged; the project path is what leads the exports to the
    // acknowledgment.
    const std::string in_project = R"(,"projectPath":")" + project + "\"";
    const auto jpeg = export_jpeg(in_project);
    EXPECT_TRUE(jpeg.ok) << jpeg.line;
    const auto pdf = export_pdf(in_project);
    EXPECT_TRUE(pdf.ok) << pdf.line;
    EXPECT_TRUE(fs::exists(home.scratch().path("out/a.pdf")));
}

}  // namespace
}  // namespace folio_harbor::analysis_commands_test
