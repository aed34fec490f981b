/*
 * Builds small camera files in memory, reads them back through read_shot, and compares the
 * ShotInfo or its JSON with what the EXIF entries should give. The tests go from whole, valid
 * files to single damaged entries and then to files where no EXIF is found. They share the
 * fixture's read, which takes bytes through a real file because read_shot works on an open
 * descriptor.
 */
#include "culling_engine/embedded/shot.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "culling_engine/support/mini_tiff.hpp"
#include "json/record.hpp"
#include "platform/fs/read.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::culling_engine::embedded::shot {
namespace {

using test::Bytes;
using test::MiniTiff;
using test::Shot;

class ShotTest : public ::testing::Test {
protected:
    // A further call within one test writes to the same path again, so a test must finish with one
    // file's result before it reads the next. The opened file stays in a local because read_shot
    // borrows its descriptor.
    ShotInfo read(const Bytes& bytes) {
        const auto path = scratch / "file";
        test::write_file(path, bytes);
        const auto file = platform::fs::open_regular_file(path, platform::fs::FollowLinks::Yes);
        EXPECT_TRUE(file.has_value());
        return read_shot(file->fd.get());
    }
    test_support::ScratchDir scratch;
};

TEST_F(ShotTest, RawAndJpegFacts) {
    Shot shot;
    shot.exposure = std::pair{1u, 250u};
    shot.f_number = std::pair{28u, 10u};
    shot.focal = std::pair{85u, 1u};
    shot.iso = 640;
    shot.make = "ACME CORPORATION";
    shot.model = "Acme X100";
    // The space after \x01 ends the escape; a D directly behind it would be taken as another hex
    // digit.
    shot.lens = "85mm F1.4\x01 DG  ";
    // 85/1 gives 85.0, 28/10 gives 2.8 and 1/250 gives 0.004. The lens loses its control character
    // and its trailing spaces.
    const ShotInfo expected{85.0, 2.8, 0.004, 640, "Acme X100", "85mm F1.4 DG"};
    for (const bool little : {true, false}) EXPECT_EQ(read(test::camera_raw(shot, {32, 24}, {}, little)), expected);
    EXPECT_EQ(read(test::camera_jpeg(shot, 32, 24)), expected);
    EXPECT_EQ(
        json::write_compact(expected),
        R"({"focalMm":85.0,"fNumber":2.8,"exposureSeconds":0.004,"iso":640,"camera":"Acme X100","lens":"85mm F1.4 DG"})");
}

TEST_F(ShotTest, CameraNames) {
    struct Case {
        std::optional<std::string> make, model, expected;
    };
    // A model that already begins with the make's first word, in whatever case, stands alone;
    // otherwise the make goes in front. Spaces before the make do not hide that match, and a make
    // of dashes counts as none.
    const std::vector<Case> cases{
        {"ACME CORPORATION", "Acme X100", "Acme X100"},
        {"ACME", "Z-7", "ACME Z-7"},
        {"  NIKON CORPORATION", "NIKON Z 8", "NIKON Z 8"},
        {"Corvane", std::nullopt, "Corvane"},
        {std::nullopt, "R1", "R1"},
        {"----", "R1", "R1"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Shot shot;
        shot.make = c.make;
        shot.model = c.model;
        EXPECT_EQ(read(test::camera_raw(shot, {32, 24}, {})).camera, c.expected) << c.make.value_or("-");
    }
}

TEST_F(ShotTest, ValuesThatAreAbsent) {
    struct Case {
        const char* what;
        void (*edit)(MiniTiff&, std::size_t exif);
        bool fnumber_present;
    };
    // An f-number is dropped when its denominator is zero, its type is the signed rational (10),
    // or its data offset lies far past the end of this tiny file.
    for (const auto& c : std::vector<Case>{
             {"0/0", [](MiniTiff& t, std::size_t e) { t.rational(e, 0x829D, 0, 0); }, false},
             {"signed", [](MiniTiff& t, std::size_t e) { t.rational(e, 0x829D, 28, 10, 10); }, false},
             {"x/0", [](MiniTiff& t, std::size_t e) { t.rational(e, 0x829D, 28, 0); }, false},
             {"far", [](MiniTiff& t, std::size_t e) { t.raw_entry(e, 0x829D, 5, 1, 0xFFFFFFF0); }, false},
             {"first wins",
              [](MiniTiff& t, std::size_t e) {
                  // With the tag given twice, 4/1 is kept and 8/1 ignored, hence the 4.0 expected
                  // below.
                  t.rational(e, 0x829D, 4, 1);
                  t.rational(e, 0x829D, 8, 1);
              },
              true},
         }) {
        MiniTiff tiff;
        const std::size_t ifd0 = tiff.add_ifd();
        const std::size_t exif = tiff.add_ifd(false);
        tiff.ifd_pointer(ifd0, 0x8769, exif);
        // An ISO of 0 goes into each case, so the check on iso below shows that zero reads as
        // absent.
        tiff.short_value(exif, 0x8827, 0);
        c.edit(tiff, exif);
        const ShotInfo info = read(tiff.build());
        EXPECT_EQ(info.f_number.has_value(), c.fnumber_present) << c.what;
        if (c.fnumber_present) EXPECT_EQ(info.f_number, 4.0);
        EXPECT_FALSE(info.iso) << c.what;
    }

    // Dashes alone, or spaces around a control character, leave no lens name.
    for (const char* lens : {"----", "", "  \x02  "}) {
        Shot shot;
        shot.lens = lens;
        EXPECT_FALSE(read(test::camera_raw(shot, {32, 24}, {})).lens) << lens;
    }
    Shot padded;
    padded.lens = "  Lens 50 ";
    padded.model = "M";
    MiniTiff tiff;
    test::add_shot(tiff, padded);
    EXPECT_EQ(read(tiff.build()).lens, "Lens 50");
}

TEST_F(ShotTest, FilesWithoutExifAreAllNull) {
    // Absent facts keep their keys and are written as null.
    const std::string nulls =
        R"({"focalMm":null,"fNumber":null,"exposureSeconds":null,"iso":null,"camera":null,"lens":null})";
    const Bytes bare = test::encoded_jpeg(32, 32);
    Shot shot;
    shot.iso = 100;
    MiniTiff tiff(false);
    test::add_shot(tiff, shot);
    // The order of the two calls matters: the EXIF is added after the 5 x 65000 = 325000 bytes of
    // padding and is still found, although the file is longer than 256 KiB (262144 bytes).
    const Bytes far = test::with_exif(test::with_app_padding(bare, 65000, 5), tiff.build());
    // The same EXIF block behind 325 kB of other segments is past the first 256 KiB.
    const Bytes late = test::with_app_padding(test::with_exif(bare, tiff.build()), 65000, 5);
    for (const Bytes& bytes : {Bytes{}, Bytes{0xFF}, Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, bare, late}) {
        EXPECT_EQ(json::write_compact(read(bytes)), nulls) << bytes.size();
    }
    EXPECT_EQ(read(far).iso, 100u);
}

}  // namespace
}  // namespace folio_harbor::culling_engine::embedded::shot
