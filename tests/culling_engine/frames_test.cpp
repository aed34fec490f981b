/*
 * Writes small RAW and JPEG files into a scratch folder, scans it, and compares the frames found
 * with the expected pairs. Dates and shapes come from the files themselves where they can be read,
 * and otherwise from a fake metadata reader whose table and call counter are static and cleared
 * before each test. The tests cover which files are listed, when a RAW and a JPEG become one
 * frame, how stems are matched, and which file a frame's capture time is taken from. Several of
 * them need a file system that keeps names apart when they differ only in letter case.
 */
#include "culling_engine/frames.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "culling_engine/support/mini_tiff.hpp"
#include "support/fifo.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::culling_engine {
namespace {

using signals::CullFrame;
using test::Shot;

// System metadata for the tests: per file name a date and a pixel size; counts its calls.
struct FakeMetadata {
    // The reader is passed as a bare function without an object, so its table and counter have to
    // be static.
    static inline std::map<std::string, image_io::HeaderProperties> files;
    static inline int calls = 0;
    static image_io::ImageResult<image_io::HeaderProperties> read(const std::filesystem::path& path) {
        ++calls;
        // Looked up by file name without the folder; a file with no entry reads as one the system
        // knows nothing about.
        const auto found = files.find(path.filename().string());
        if (found == files.end()) return std::unexpected(std::string("no metadata"));
        return found->second;
    }
};

class FramesTest : public ::testing::Test {
protected:
    // The static table outlives each fixture object, so entries of one test would otherwise leak
    // into the next.
    void SetUp() override {
        FakeMetadata::files.clear();
        FakeMetadata::calls = 0;
    }
    // The preview's size is what the tests set against the JPEG's size; the 32 by 24 picture is
    // the same in all files made here.
    std::filesystem::path raw(std::string_view name, const Shot& shot,
                              std::pair<std::uint32_t, std::uint32_t> preview) {
        const auto path = scratch / name;
        test::write_file(path, test::camera_raw(shot, {32, 24}, {preview}));
        return path;
    }
    // Without a shot the file is a bare encoded picture that carries no date.
    std::filesystem::path jpeg(std::string_view name, std::optional<Shot> shot, std::uint32_t w, std::uint32_t h) {
        const auto path = scratch / name;
        test::write_file(path, shot ? test::camera_jpeg(*shot, w, h) : test::encoded_jpeg(w, h));
        return path;
    }
    std::vector<CullFrame> scan() {
        auto frames = scan_folder(scratch.path(), FakeMetadata::read);
        // A failed scan is recorded and an empty list returned, so the caller's comparison runs on
        // instead of reading a missing value.
        EXPECT_TRUE(frames.has_value());
        return frames.value_or(std::vector<CullFrame>{});
    }

    test_support::ScratchDir scratch;
};

// Sets only the date and the fraction of a second; the other fields of the shot keep their
// defaults.
Shot at(std::string date, std::optional<std::string> subseconds = {}) {
    Shot shot;
    shot.date = std::move(date);
    shot.subseconds = std::move(subseconds);
    return shot;
}

TEST_F(FramesTest, PairsRawAndJpegOfOneMomentAndShape) {
    const auto r = raw("IMG_0001.CR2", at("2024:06:01 14:03:07"), {300, 200});
    const auto j = jpeg("IMG_0001.JPG", at("2024:06:01 14:03:07"), 150, 100);
    // Same second, and 300 / 200 equals 150 / 100, so both tests for a pair are met.
    EXPECT_EQ(scan(), (std::vector<CullFrame>{{"IMG_0001", r, j}}));
    EXPECT_EQ(FakeMetadata::calls, 0);  // both probes were complete from the containers
}

TEST_F(FramesTest, TimesAndShapesDecideTheSplit) {
    struct Case {
        const char* name;
        Shot raw_shot;
        std::pair<std::uint32_t, std::uint32_t> raw_preview;
        std::optional<Shot> jpeg_shot;
        std::pair<std::uint32_t, std::uint32_t> jpeg_size;
        bool paired;
    };
    // Two seconds apart is the last gap that pairs: 2.000 s joins and 2.001 s splits. An aspect of
    // 1.53 is close enough to 1.5, while 1.0 is not. A 100 by 150 JPEG still matches a 300 by 200
    // RAW, so orientation does not count. When one date is missing the shape decides alone.
    const std::vector<Case> cases{
        {"two seconds",
         at("2024:06:01 14:03:07", "000"),
         {300, 200},
         at("2024:06:01 14:03:09", "000"),
         {150, 100},
         true},
        {"just over",
         at("2024:06:01 14:03:07", "000"),
         {300, 200},
         at("2024:06:01 14:03:09", "001"),
         {150, 100},
         false},
        {"square jpeg", at("2024:06:01 14:03:07"), {300, 200}, at("2024:06:01 14:03:07"), {100, 100}, false},
        {"close aspects", at("2024:06:01 14:03:07"), {300, 200}, at("2024:06:01 14:03:07"), {153, 100}, true},
        {"portrait jpeg", at("2024:06:01 14:03:07"), {300, 200}, at("2024:06:01 14:03:07"), {100, 150}, true},
        {"undated jpeg", at("2024:06:01 14:03:07"), {300, 200}, std::nullopt, {150, 100}, true},
        {"undated square", at("2024:06:01 14:03:07"), {300, 200}, std::nullopt, {100, 100}, false},
    };
    for (const Case& c : cases) {
        // Each case writes the same two file names, so each needs a folder of its own.
        test_support::ScratchDir folder;
        const auto r = folder / "DSC_1.NEF";
        const auto j = folder / "DSC_1.JPG";
        test::write_file(r, test::camera_raw(c.raw_shot, {32, 24}, {c.raw_preview}));
        test::write_file(j, c.jpeg_shot ? test::camera_jpeg(*c.jpeg_shot, c.jpeg_size.first, c.jpeg_size.second)
                                        : test::encoded_jpeg(c.jpeg_size.first, c.jpeg_size.second));
        const auto frames = scan_folder(folder.path(), FakeMetadata::read);
        ASSERT_TRUE(frames.has_value());
        // A split gives two frames of one name, the RAW's first.
        const std::vector<CullFrame> expected =
            c.paired ? std::vector<CullFrame>{{"DSC_1", r, j}}
                     : std::vector<CullFrame>{{"DSC_1", r, std::nullopt}, {"DSC_1", std::nullopt, j}};
        EXPECT_EQ(*frames, expected) << c.name;
    }
}

TEST_F(FramesTest, RawsTheReaderCannotParseFallBackOnSystemMetadata) {
    const auto r = scratch / "IMG_7.CR3";
    // Twelve bytes hold neither a date nor a picture size, so both must come from the metadata
    // table.
    test::write_file(r, {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'c', 'r', 'x', ' '});
    const auto j = jpeg("IMG_7.JPG", at("2024:06:01 14:03:07"), 150, 100);
    image_io::HeaderProperties properties;
    // 23 seconds after the JPEG, far beyond the two that still pair.
    properties.date_time_original = "2024:06:01 14:03:30";
    properties.pixel_size = std::pair{6000, 4000};
    FakeMetadata::files["IMG_7.CR3"] = properties;
    EXPECT_EQ(scan(), (std::vector<CullFrame>{{"IMG_7", r, std::nullopt}, {"IMG_7", std::nullopt, j}}));

    const PairProbe probe = pair_probe(r, FakeMetadata::read);
    // Camera dates carry no zone here and are counted as UTC: midnight of that day is 1717200000,
    // and 14:03:30 adds 50610.
    EXPECT_EQ(probe.capture_time, 1717250610.0);
    EXPECT_EQ(probe.aspect, 1.5);
    // Unreadable everywhere: nothing known, which pairs.
    EXPECT_EQ(pair_probe(scratch / "missing.CR3", FakeMetadata::read).capture_time, std::nullopt);
    // With the table empty the RAW has neither date nor shape, nothing speaks against the pair,
    // and the same two files now become one frame.
    FakeMetadata::files.clear();
    EXPECT_EQ(scan(), (std::vector<CullFrame>{{"IMG_7", r, j}}));
}

TEST_F(FramesTest, ListingKeepsPicturesThatAreRegularFilesByStem) {
    const Shot shot;
    // The stems of this RAW and the next JPEG differ only in letter case and still form one frame.
    const auto lower_raw = raw("img_0002.nef", shot, {300, 200});
    const auto upper_jpeg = jpeg("IMG_0002.JPG", shot, 150, 100);
    const auto first = jpeg("A.JPG", std::nullopt, 16, 16);
    // Differs from the file before only in the extension's case. Both must survive the listing as
    // separate frames, although they share the stem A.
    const auto second = jpeg("A.jpg", std::nullopt, 24, 16);
    const auto ten = jpeg("img_10.jpeg", std::nullopt, 16, 16);
    const auto two = jpeg("img_2.JPG", std::nullopt, 16, 16);
    // Hidden files, other picture formats, a name without an extension, and ".jpg", which is a dot
    // file and not a picture with an empty stem.
    for (const char* skipped : {".DS_Store", "x.png", "x.tif", "x.heic", "x", ".jpg", "notes.txt"})
        (void)scratch.file(skipped, "x");
    (void)scratch.folder("y.jpg");
    // A link to a regular file is listed under the link's own name and path. The links below, to a
    // folder and to nothing, are left out, as is the folder named like a picture.
    const auto linked = scratch.link("z.jpg", two.string());
    (void)scratch.link("w.jpg", scratch.folder("real_folder"));
    (void)scratch.link("q.jpg", (scratch / "gone.jpg").string());

    const auto frames = scan();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[0], (CullFrame{"A", std::nullopt, first}));
    EXPECT_EQ(frames[1], (CullFrame{"A", std::nullopt, second}));
    // Either file may lend the pair its name, so both spellings are accepted.
    EXPECT_TRUE(frames[2].name == "img_0002" || frames[2].name == "IMG_0002") << frames[2].name;
    EXPECT_EQ(frames[2].raw, lower_raw);
    EXPECT_EQ(frames[2].jpeg, upper_jpeg);
    // Names sort character by character, so img_10 comes before img_2.
    EXPECT_EQ(frames[3], (CullFrame{"img_10", std::nullopt, ten}));
    EXPECT_EQ(frames[4], (CullFrame{"img_2", std::nullopt, two}));
    EXPECT_EQ(frames[5], (CullFrame{"z", std::nullopt, std::filesystem::path(linked)}));

    const auto map = list_folder(scratch.path());
    ASSERT_TRUE(map.has_value());
    // The map is keyed by the lower-cased stem, so img_0002.nef and IMG_0002.JPG share one entry.
    EXPECT_EQ(map->begin()->first, "a");
    EXPECT_EQ(map->count("img_0002"), 1u);
}

TEST_F(FramesTest, NamesThatDifferInLetterCaseOrInBytesThatAreNotUtf8AreSeparateFrames) {
    const Shot shot;
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::pair<std::string, std::string>> frames;  // raw, jpeg file names ("" none)
    };
    // Taken together, a JPEG first goes to a RAW whose stem is equal byte for byte. A match that
    // ignores case is used only when it is one to one: with two RAWs or two JPEGs left to choose
    // from, nothing is paired. A file is never used in two frames. Stems that are not UTF-8 get no
    // case matching at all, so "a\xff.CR2" stays apart from "A\xff.JPG".
    const std::vector<Case> cases{
        {"two RAWs of one kind", {"IMG_0001.CR2", "img_0001.cr2"}, {{"IMG_0001.CR2", ""}, {"img_0001.cr2", ""}}},
        {"two JPEGs of one kind", {"IMG_0001.JPG", "img_0001.JPG"}, {{"", "IMG_0001.JPG"}, {"", "img_0001.JPG"}}},
        {"one stem, the extension in another case",
         {"DSC_0950.JPG", "DSC_0950.jpg"},
         {{"", "DSC_0950.JPG"}, {"", "DSC_0950.jpg"}}},
        {"one stem, two RAWs and two JPEGs: the first of each pair",
         {"DSC_0950.NEF", "DSC_0950.nef", "DSC_0950.JPG", "DSC_0950.jpg"},
         {{"DSC_0950.NEF", "DSC_0950.JPG"}, {"DSC_0950.nef", ""}, {"", "DSC_0950.jpg"}}},
        {"two JPEGs of a stem do not share the RAW of another case",
         {"IMG_0001.CR2", "img_0001.JPG", "img_0001.jpg"},
         {{"IMG_0001.CR2", ""}, {"", "img_0001.JPG"}, {"", "img_0001.jpg"}}},
        {"a JPEG pairs with the RAW whose stem differs only in case",
         {"IMG_0001.CR2", "img_0001.jpg"},
         {{"IMG_0001.CR2", "img_0001.jpg"}}},
        {"the byte-equal RAW wins; the other JPEG stays alone",
         {"IMG_0001.CR2", "IMG_0001.JPG", "img_0001.jpg"},
         {{"IMG_0001.CR2", "IMG_0001.JPG"}, {"", "img_0001.jpg"}}},
        {"two RAWs differing in case: the JPEG pairs with none",
         {"IMG_0001.CR2", "img_0001.CR2", "Img_0001.JPG"},
         {{"IMG_0001.CR2", ""}, {"", "Img_0001.JPG"}, {"img_0001.CR2", ""}}},
        {"stems not UTF-8 stay apart and pair only byte for byte",
         {"A\xff.JPG", "A\xfe.JPG", "a\xff.CR2", "A\xfe.CR2"},
         {{"A\xfe.CR2", "A\xfe.JPG"}, {"", "A\xff.JPG"}, {"a\xff.CR2", ""}}},
    };
    for (const Case& c : cases) {
        // All cases share the fixture's folder, so the files of the previous case are removed
        // first.
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
            std::filesystem::remove(entry.path());
        for (const std::string& file : c.files) {
            const bool is_raw =
                file.ends_with(".CR2") || file.ends_with(".cr2") || file.ends_with(".NEF") || file.ends_with(".nef");
            if (is_raw)
                raw(file, shot, {300, 200});
            else
                jpeg(file, shot, 150, 100);
        }
        std::vector<std::pair<std::string, std::string>> got;
        // File names are compared and not frame names, because two different stems that are not
        // UTF-8 can show the same frame name.
        for (const CullFrame& f : scan())
            got.emplace_back(f.raw ? f.raw->filename().string() : "", f.jpeg ? f.jpeg->filename().string() : "");
        // Both lists are sorted because only the pairing matters here, not the order of the scan.
        std::sort(got.begin(), got.end());
        auto want = c.frames;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.what;
    }
    // The name shown is the lossy form; the two frames keep their own files.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) std::filesystem::remove(entry.path());
    jpeg("B\xff.JPG", shot, 150, 100);
    jpeg("B\xfe.JPG", shot, 150, 100);
    const auto frames = scan();
    ASSERT_EQ(frames.size(), 2u);
    // Each invalid byte is shown as U+FFFD, three bytes in UTF-8, so the two names become equal
    // and only the paths tell the frames apart.
    EXPECT_EQ(frames[0].name, "B\xEF\xBF\xBD");
    EXPECT_EQ(frames[1].name, frames[0].name);
    EXPECT_NE(frames[0].jpeg, frames[1].jpeg);
}

TEST_F(FramesTest, FifosAreNeverWaitedOn) {
    const auto j = jpeg("IMG_4.JPG", at("2024:06:01 14:03:07"), 150, 100);
    // Opening a FIFO to read normally blocks until a writer appears, so a scan that opened one
    // would hang the test instead of failing it.
    const test_support::Fifo raw_fifo(scratch / "IMG_4.CR2");
    const test_support::Fifo jpeg_fifo(scratch / "IMG_5.JPG");
    // The RAW FIFO does not take part in a pair, and IMG_5, which has nothing but a FIFO, gives no
    // frame.
    EXPECT_EQ(scan(), (std::vector<CullFrame>{{"IMG_4", std::nullopt, j}}));
    // No metadata reader is given either, so the probe has no source left and comes back empty.
    const PairProbe probe = pair_probe(raw_fifo.path(), nullptr);
    EXPECT_FALSE(probe.capture_time);
    EXPECT_FALSE(probe.aspect);
    // The JPEG has a good date, yet it is not used in place of the RAW's.
    EXPECT_FALSE(frame_capture_time({"IMG_4", raw_fifo.path(), j}));
    EXPECT_EQ((CullFrame{"IMG_5", raw_fifo.path(), jpeg_fifo.path()}).camera_jpeg(), nullptr);
}

TEST_F(FramesTest, EmptyAndMissingFolders) {
    EXPECT_TRUE(scan().empty());
    // An empty folder is a success with no frames; a folder that does not exist is an error the
    // caller can recognise.
    const auto missing = scan_folder(scratch / "nowhere");
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().is_not_found());
}

TEST_F(FramesTest, CaptureTimeComesFromTheRawFirst) {
    const auto r = raw("IMG_3.CR2", at("2024:06:01 14:03:07", "5"), {300, 200});
    const auto j = jpeg("IMG_3.JPG", at("2024:06:01 14:03:08"), 150, 100);
    // The subsecond text holds the digits after the decimal point, so "5" is half a second and the
    // RAW's 587.5 wins over the JPEG's 588.
    EXPECT_EQ(frame_capture_time({"IMG_3", r, j}), 1717250587.5);
    EXPECT_EQ(frame_capture_time({"IMG_3", std::nullopt, j}), 1717250588.0);
    // A RAW that is named but gone gives no time at all; the JPEG serves only when the frame has
    // no RAW.
    EXPECT_EQ(frame_capture_time({"IMG_3", scratch / "gone.CR2", j}), std::nullopt);
}

}  // namespace
}  // namespace folio_harbor::culling_engine
