/*
 * Checks how JPEG previews and capture facts are found in photo files, using small JPEG and TIFF
 * files built in memory. The fixture writes the bytes to a scratch file and passes its descriptor
 * to the reader, so offsets and short reads are met as on a real disk. A container's previews
 * carry an offset and length that a later preview read takes against the same file. Other tests
 * call the pure helpers for dates, body keys, orientation blocks and whole JPEGs directly on
 * values or bytes. Many cases are malformed on purpose, and expect an empty or partial answer
 * instead of a failure.
 */
#include "culling_engine/embedded.hpp"

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "culling_engine/signals.hpp"
#include "culling_engine/support/mini_tiff.hpp"
#include "platform/fs/read.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::culling_engine::embedded {
namespace {

using test::Bytes;
using test::MiniTiff;
using test::Shot;
namespace pfs = platform::fs;

// 2024-06-01 14:03:07 counted as UTC.
constexpr double kShotSeconds = 1717250587.0;

class ContainerTest : public ::testing::Test {
protected:
    // The reader gets just the descriptor, so the name cannot sway the result and the format must
    // be told from the bytes. A second call with the same name replaces the file.
    Container read(const Bytes& bytes, std::string_view name = "file.CR2") {
        const auto path = scratch / name;
        test::write_file(path, bytes);
        const auto file = pfs::open_regular_file(path, pfs::FollowLinks::Yes);
        EXPECT_TRUE(file.has_value());
        return read_container(file->fd.get());
    }

    test_support::ScratchDir scratch;
};

// Comparing the whole list checks the order and number of previews at once, so the tests give each
// preview a telling width.
std::vector<std::uint32_t> widths(const Container& c) {
    std::vector<std::uint32_t> out;
    for (const auto& p : c.previews) out.push_back(p.width);
    return out;
}

TEST_F(ContainerTest, FilesThatAreNeitherJpegNorTiffAreEmpty) {
    const Bytes png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const Bytes cr3{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'c', 'r', 'x', ' ', 0, 0, 0, 1};
    const Bytes orf{'I', 'I', 'R', 'O', 8, 0, 0, 0, 1, 0};
    // The near misses are a little-endian TIFF header one byte short of eight, an "II" file
    // without the 0x2A magic, and a JPEG end marker where the start marker belongs.
    for (const Bytes& bytes : {Bytes{}, Bytes{'I', 'I', 0x2A, 0, 8, 0, 0}, png, cr3, orf, Bytes{0xFF, 0xD9}}) {
        EXPECT_EQ(read(bytes), Container{}) << bytes.size();
        EXPECT_EQ(read(bytes).info.orientation, 1);
    }
}

TEST_F(ContainerTest, JpegIsItsOwnPreview) {
    const Bytes bare = test::encoded_jpeg(120, 80);
    const Container plain = read(bare, "a.jpg");
    ASSERT_EQ(plain.previews.size(), 1u);
    // The preview spans the whole file, from offset 0 to its full size, and not just the image
    // data.
    EXPECT_EQ(plain.previews[0], (EmbeddedJpeg{0, bare.size(), 120, 80}));
    EXPECT_FALSE(plain.info.capture_time);

    Shot shot;
    shot.subseconds = "25";
    shot.serial = "0042";
    shot.iso = 800;
    shot.orientation = 8;
    const Bytes exif = test::camera_jpeg(shot, 64, 48);
    const Container dated = read(exif, "b.jpg");
    ASSERT_EQ(dated.previews.size(), 1u);
    EXPECT_EQ(dated.previews[0], (EmbeddedJpeg{0, exif.size(), 64, 48}));
    EXPECT_EQ(dated.info.capture_time, kShotSeconds + 0.25);
    EXPECT_EQ(dated.info.serial, "0042");
    EXPECT_EQ(dated.info.iso, 800u);
    EXPECT_EQ(dated.info.orientation, 8);
    EXPECT_TRUE(dated.info.has_subseconds);

    // A frame header past the first 256 KiB is not looked for.
    const Container far = read(test::with_app_padding(bare, 65000, 5), "c.jpg");
    // Five paddings of 65000 bytes make 325000, past the limit of 262144. The JPEG is still
    // listed, so a width and height of 0 mean that the size is unknown, not that there is no
    // preview.
    ASSERT_EQ(far.previews.size(), 1u);
    EXPECT_EQ(far.previews[0].width, 0u);
    EXPECT_EQ(far.previews[0].height, 0u);
}

TEST_F(ContainerTest, CameraRawInBothByteOrders) {
    Shot shot;
    // Subseconds are decimal places, so the leading zero counts: "050" is 0.05 s and not 50 of
    // some unit.
    shot.subseconds = "050";
    shot.serial = "  SN 1234  ";
    shot.owner = "Ana";
    shot.model = "Corvane R1";
    shot.iso = 3200;
    shot.focal_35mm = 85;
    shot.orientation = 6;
    for (const bool little : {true, false}) {
        const Container c = read(test::camera_raw(shot, {160, 120}, {{1620, 1080}, {640, 426}}, little));
        // The previews were given as 1620 before 640 but come back by rising width, so back() is
        // the largest one.
        EXPECT_EQ(widths(c), (std::vector<std::uint32_t>{160, 640, 1620})) << little;
        EXPECT_EQ(c.previews.back().height, 1080u);
        EXPECT_EQ(c.info.capture_time, kShotSeconds + 0.05);
        EXPECT_EQ(c.info.serial, "SN 1234");
        EXPECT_EQ(c.info.owner, "Ana");
        EXPECT_EQ(c.info.model, "Corvane R1");
        EXPECT_EQ(c.info.iso, 3200u);
        EXPECT_EQ(c.info.focal_35mm, 85u);
        EXPECT_EQ(c.info.orientation, 6);
        EXPECT_TRUE(c.info.has_subseconds);
        // The previews' bytes are where the container says.
        const auto path = scratch / "file.CR2";
        // Opens the file that read() has just written in this round. The preview offsets are valid
        // for those bytes alone, so no other read() with the default name may come in between.
        const auto file = pfs::open_regular_file(path, pfs::FollowLinks::Yes);
        const auto bytes = read_preview(file->fd.get(), c.previews.back());
        ASSERT_TRUE(bytes.has_value());
        // 0xC0 is the marker of a baseline JPEG frame.
        EXPECT_EQ(jpeg_frame(*bytes), (JpegFrame{1620, 1080, 0xC0}));
        EXPECT_TRUE(is_whole_jpeg(*bytes));
    }
}

TEST_F(ContainerTest, PreviewOrderAndWhichStreamsCount) {
    // Equal widths keep the order found: chain directories first, then SubIFDs.
    MiniTiff tiff;
    const std::size_t ifd0 = test::add_shot(tiff, Shot{});
    const std::size_t ifd1 = tiff.add_ifd();
    tiff.jpeg_preview(ifd1, test::encoded_jpeg(160, 120));
    const std::size_t lossless = tiff.add_ifd(false);
    // 0xC3 marks a lossless JPEG frame. This would be the widest preview, yet it must not be
    // listed.
    tiff.strip_preview(lossless, test::with_frame_marker(test::encoded_jpeg(800, 600), 0xC3));
    const std::size_t same_width = tiff.add_ifd(false);
    tiff.strip_preview(same_width, test::encoded_jpeg(160, 90), 7);
    const std::size_t not_jpeg = tiff.add_ifd(false);
    // The strip holds a real JPEG, but the directory gives compression 1 (none) where the one
    // above gives 7 (JPEG). The declared compression decides, so the width 300 must not appear.
    tiff.strip_preview(not_jpeg, test::encoded_jpeg(300, 200), 1);
    tiff.sub_ifds(ifd0, {same_width, lossless, not_jpeg}, 13);
    const Container c = read(tiff.build());
    // Both remaining previews are 160 wide, so their heights tell them apart: 120 comes from the
    // chain and 90 from the SubIFD. An unstable sort by width could swap them.
    ASSERT_EQ(widths(c), (std::vector<std::uint32_t>{160, 160}));
    EXPECT_EQ(c.previews[0].height, 120u);
    EXPECT_EQ(c.previews[1].height, 90u);

    // SubIFDs of another type are not followed; one SubIFD is the value itself.
    for (const auto& [type, expected] : {std::pair<std::uint16_t, std::size_t>{4, 1}, {13, 1}, {3, 0}}) {
        // TIFF types 4 (LONG) and 13 (IFD) can hold a directory offset and are followed. With type
        // 3 (SHORT) nothing is found, which also shows that the directory is reachable through the
        // SubIFD entry alone.
        MiniTiff one;
        const std::size_t root = test::add_shot(one, Shot{});
        const std::size_t sub = one.add_ifd(false);
        one.jpeg_preview(sub, test::encoded_jpeg(200, 100));
        one.sub_ifds(root, {sub}, type);
        EXPECT_EQ(read(one.build()).previews.size(), expected) << type;
    }
}

TEST_F(ContainerTest, DirectoryLimits) {
    // Nine chained directories, each with a preview one pixel wider: the ninth is not read.
    MiniTiff nine;
    // The widths run from 16 to 24, so a missing 24 shows that exactly the last directory was left
    // out.
    for (std::uint32_t i = 0; i < 9; ++i) nine.jpeg_preview(nine.add_ifd(), test::encoded_jpeg(16 + i, 16));
    EXPECT_EQ(widths(read(nine.build())), (std::vector<std::uint32_t>{16, 17, 18, 19, 20, 21, 22, 23}));

    // A loop in the chain ends after eight directories.
    MiniTiff loop;
    const std::size_t a = loop.add_ifd();
    loop.jpeg_preview(a, test::encoded_jpeg(40, 30));
    const std::size_t b = loop.add_ifd();
    loop.jpeg_preview(b, test::encoded_jpeg(50, 30));
    // The chain now runs a, b, a, b and so on. Eight visits give eight previews, four from each
    // directory, so repeats are not merged and the limit alone ends the walk.
    loop.next_ifd(b, a);
    EXPECT_EQ(read(loop.build()).previews.size(), 8u);

    // Entry counts of 0 or 513 make a directory unreadable, which ends the chain there.
    for (const std::uint16_t count : {std::uint16_t{0}, std::uint16_t{513}}) {
        MiniTiff bad;
        const std::size_t first = bad.add_ifd();
        bad.jpeg_preview(first, test::encoded_jpeg(40, 30));
        const std::size_t second = bad.add_ifd();
        bad.jpeg_preview(second, test::encoded_jpeg(60, 30));
        // Just the stored count is falsified. The offset of the next directory lies behind the
        // entries, so without a usable count the third directory cannot be reached, and its width
        // 80 must be absent. The first directory's preview is kept.
        bad.declared_count(second, count);
        const std::size_t third = bad.add_ifd();
        bad.jpeg_preview(third, test::encoded_jpeg(80, 30));
        EXPECT_EQ(widths(read(bad.build())), (std::vector<std::uint32_t>{40})) << count;
    }
}

TEST_F(ContainerTest, OffsetsPastTheEndReadNothing) {
    MiniTiff tiff;
    const std::size_t ifd0 = tiff.add_ifd();
    tiff.ascii(ifd0, 0x0110, "Corvane R1");
    tiff.raw_entry(ifd0, 0x8769, 4, 1, 0x7FFFFFF0);   // EXIF directory far away
    tiff.raw_entry(ifd0, 330, 4, 3, 0xFFFFFFF0);      // SubIFD offsets far away
    // The end of this text, 0xFFFFFFFF + 40, would wrap to 39 in 32 bits and seem to lie inside
    // the file, so the sum needs a wider type.
    tiff.raw_entry(ifd0, 0x0131, 2, 40, 0xFFFFFFFF);  // a text far away
    const std::size_t ifd1 = tiff.add_ifd();
    tiff.raw_entry(ifd1, 513, 4, 1, 0xFFFFFF00);  // a preview far away
    tiff.raw_entry(ifd1, 514, 4, 1, 0xFFFFFFFF);
    tiff.next_offset(ifd1, 0xFFFFFFF8);
    const Container c = read(tiff.build());
    // The sound Model entry survives beside the broken ones: a bad entry costs its own value, not
    // the whole directory.
    EXPECT_EQ(c.info.model, "Corvane R1");
    EXPECT_FALSE(c.info.capture_time);
    EXPECT_TRUE(c.previews.empty());
}

TEST_F(ContainerTest, IfdZeroFacts) {
    struct Case {
        std::uint16_t orientation;
        std::uint8_t expected;
    };
    // 300 does not fit the 8-bit result and falls back to 1; plain truncation would give 44. A
    // stored 0 is passed on as it is, so callers can meet an orientation outside 1 to 8.
    for (const Case& k : {Case{300, 1}, Case{0, 0}, Case{8, 8}}) {
        Shot shot;
        shot.orientation = k.orientation;
        EXPECT_EQ(read(test::camera_raw(shot, {32, 24}, {})).info.orientation, k.expected) << k.orientation;
    }

    struct Text {
        std::string model;
        std::optional<std::uint32_t> count;
        std::optional<std::string> expected;
    };
    // The second member is the declared length, and without a value the text's own length is used.
    // "R5" with its NUL takes 3 bytes, which fit in the entry's 4-byte value field, so no offset
    // is followed. The Latin-1 byte E9 becomes the two UTF-8 bytes C3 A9. A blank text counts as
    // no model at all.
    const std::vector<Text> texts{
        {"  Corvane R1 \t", 40, "Corvane R1"},     // NUL padding and blanks
        {"Corvane R1", 65, std::nullopt},          // too long to be read
        {"Caf\xE9", std::nullopt, "Caf\xC3\xA9"},  // Latin-1
        {"R5", std::nullopt, "R5"},                // held in the value field
        {"   ", std::nullopt, std::nullopt},       // blank
    };
    for (const Text& t : texts) {
        MiniTiff tiff;
        const std::size_t ifd0 = tiff.add_ifd();
        tiff.ascii(ifd0, 0x0110, t.model, t.count);
        EXPECT_EQ(read(tiff.build()).info.model, t.expected) << t.model;
    }
    // A later non-empty Model replaces an earlier one.
    MiniTiff twice;
    const std::size_t ifd0 = twice.add_ifd();
    twice.ascii(ifd0, 0x0110, "First");
    twice.ascii(ifd0, 0x0110, "Second");
    EXPECT_EQ(read(twice.build()).info.model, "Second");
}

TEST(CaptureSeconds, ParsesWholeRealDatesAndDigitFractions) {
    struct Case {
        const char* text;
        std::optional<std::string_view> subseconds;
        std::optional<double> expected;
    };
    // A fraction with a non-digit, such as "2a", is dropped whole while the date stays. The date
    // itself is strict: 29 February needs a leap year, hour 24 is refused, and so are dashes or a
    // trailing blank. Times before 1970 are negative, so -1.0 is a real answer and failure has to
    // be an empty optional.
    const std::vector<Case> cases{
        {"2024:06:01 14:03:07", "25", kShotSeconds + 0.25},  {"2024:06:01 14:03:07", "2a", kShotSeconds},
        {"2024:06:01 14:03:07", "5", kShotSeconds + 0.5},    {"2024:06:01 14:03:07", "050", kShotSeconds + 0.05},
        {"2024:06:01 14:03:07", "", kShotSeconds},           {"1970:01:01 00:00:00", std::nullopt, 0.0},
        {"1969:12:31 23:59:59", std::nullopt, -1.0},         {"2024:02:29 00:00:00", std::nullopt, 1709164800.0},
        {"0000:00:00 00:00:00", std::nullopt, std::nullopt}, {"2023:02:29 00:00:00", std::nullopt, std::nullopt},
        {"2024:06:01 24:00:00", std::nullopt, std::nullopt}, {"2024:06:01 14:03:07 ", std::nullopt, std::nullopt},
        {"2024-06-01 14:03:07", std::nullopt, std::nullopt}, {"", std::nullopt, std::nullopt},
    };
    // The doubles are compared exactly, so the fraction must round just as kShotSeconds + 0.05
    // does here.
    for (const Case& c : cases) EXPECT_EQ(capture_seconds(c.text, c.subseconds), c.expected) << c.text;
}

TEST(CaptureInfoBody, KeysTheSerialElseModelAndOwner) {
    // regex_match covers the whole string, so the key must be exactly 16 lowercase hex digits.
    const std::regex hex("[0-9a-f]{16}");
    CaptureInfo serial;
    serial.serial = "1234";
    serial.model = "A";
    CaptureInfo same_serial;
    same_serial.serial = "1234";
    same_serial.owner = "B";
    CaptureInfo model;
    model.model = "A";
    CaptureInfo model_owner = model;
    model_owner.owner = "B";
    CaptureInfo shifted;  // the NUL keeps model "A" + owner "B" apart from model "AB"
    shifted.model = "AB";
    ASSERT_TRUE(serial.body());
    EXPECT_TRUE(std::regex_match(*serial.body(), hex));
    // With a serial present, model and owner play no part: these two differ in both and still
    // share a key.
    EXPECT_EQ(serial.body(), same_serial.body());
    EXPECT_NE(model.body(), model_owner.body());
    EXPECT_NE(model_owner.body(), shifted.body());
    EXPECT_NE(serial.body(), model.body());
    // Without serial, model or owner there is no key, so unknown cameras are not lumped together
    // under one.
    EXPECT_FALSE(CaptureInfo{}.body());
}

TEST(WithOrientation, PutsAnExifBlockOnlyIntoBareJpegs) {
    const Bytes bare = test::encoded_jpeg(40, 30);
    const Bytes oriented = with_orientation(bare, 6);
    // The 36 bytes are the marker (2), the length (2), "Exif" with two NULs (6) and a TIFF block
    // of 26: header 8, entry count 2, one entry 12 and next offset 4.
    ASSERT_EQ(oriented.size(), bare.size() + 36);
    const auto exif = exif_offset(oriented);
    // The TIFF block starts after the start marker (2) and the segment's first 10 bytes, so at 12.
    ASSERT_EQ(exif, 12u);
    EXPECT_EQ(jpeg_frame(oriented), jpeg_frame(bare));
    EXPECT_TRUE(is_whole_jpeg(oriented));
    // The block goes in right after the 2-byte start marker. From 2 + 36 = 38 on, the bytes are
    // those of the bare file, so the image is not encoded again.
    EXPECT_TRUE(std::equal(bare.begin() + 2, bare.end(), oriented.begin() + 38));

    // Orientation 1 is what a reader assumes anyway, and 9 is outside the EXIF range of 1 to 8.
    // Neither adds a block.
    EXPECT_EQ(with_orientation(bare, 1), bare);
    EXPECT_EQ(with_orientation(bare, 9), bare);
    // An existing EXIF block wins: the file keeps its 6 and the 3 is ignored.
    EXPECT_EQ(with_orientation(oriented, 3), oriented);
    const Bytes not_jpeg{'I', 'I', 0x2A, 0};
    EXPECT_EQ(with_orientation(not_jpeg, 6), not_jpeg);
}

TEST_F(ContainerTest, OrientationReadsBackFromTheAddedBlock) {
    // Joins writer and reader: the block made by with_orientation must be one that read_container
    // understands.
    const Container c = read(with_orientation(test::encoded_jpeg(40, 30), 6), "o.jpg");
    EXPECT_EQ(c.info.orientation, 6);
    EXPECT_EQ(c.previews.at(0).width, 40u);
}

TEST(WholeJpeg, CutScansAreNotWholeAndPaddingIs) {
    const Bytes whole = test::encoded_jpeg(64, 64);
    // Dropping the last 40 bytes takes the end marker away while the headers stay intact, so
    // checking the start of the file would not be enough.
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() - 40));
    Bytes padded = whole;
    padded.insert(padded.end(), 300, 0);
    EXPECT_TRUE(is_whole_jpeg(whole));
    EXPECT_FALSE(is_whole_jpeg(cut));
    EXPECT_TRUE(is_whole_jpeg(padded));
    EXPECT_FALSE(is_whole_jpeg(Bytes(whole.begin(), whole.begin() + 20)));
    // Start and end markers alone are not a whole JPEG, even with padding behind them.
    EXPECT_FALSE(is_whole_jpeg(Bytes{0xFF, 0xD8, 0xFF, 0xD9, 0, 0}));
}

TEST_F(ContainerTest, CameraJpegIsCheckedOnlyBesideARawAndPerFileVersion) {
    const Bytes whole = test::encoded_jpeg(64, 64);
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    const auto jpeg = scratch / "IMG_1.JPG";
    const auto raw = scratch / "IMG_1.CR2";
    test::write_file(jpeg, cut);
    test::write_file(raw, test::camera_raw(Shot{}, {32, 24}, {}));

    const signals::CullFrame alone{"IMG_1", std::nullopt, jpeg};
    // Without a raw file the cut JPEG is still handed out, as the frame has nothing else to show.
    ASSERT_NE(alone.camera_jpeg(), nullptr);
    EXPECT_EQ(*alone.camera_jpeg(), jpeg);

    const signals::CullFrame both{"IMG_1", raw, jpeg};
    // Beside a raw file the same cut JPEG is refused, so that the raw can be used instead.
    EXPECT_EQ(both.camera_jpeg(), nullptr);
    test::write_file(jpeg, whole);  // a new size
    // The same frame object now gives the new answer, so a verdict on the old content must not
    // outlive a change of the file.
    ASSERT_NE(both.camera_jpeg(), nullptr);
    // The pointer leads to the frame's own jpeg member and not to a copy, so it must not be used
    // after the frame is gone.
    EXPECT_EQ(both.camera_jpeg(), &*both.jpeg);

    EXPECT_EQ((signals::CullFrame{"IMG_1", raw, std::nullopt}).camera_jpeg(), nullptr);
    EXPECT_EQ((signals::CullFrame{"IMG_1", raw, scratch / "missing.JPG"}).camera_jpeg(), nullptr);
}

TEST_F(ContainerTest, PreviewReadsAreCapped) {
    const Bytes bytes = test::encoded_jpeg(32, 32);
    const auto path = scratch / "p.jpg";
    test::write_file(path, bytes);
    const auto file = pfs::open_regular_file(path, pfs::FollowLinks::Yes);
    // The descriptor is borrowed: file owns it and has to stay in scope for all the reads below.
    const int fd = file->fd.get();
    // A length of 0 or one byte over the cap is refused with an empty optional. The cap itself is
    // allowed, and as the file is shorter, the read returns what there is.
    EXPECT_FALSE(read_preview(fd, {0, 0, 32, 32}));
    EXPECT_FALSE(read_preview(fd, {0, kMaxPreviewBytes + 1, 32, 32}));
    EXPECT_EQ(read_preview(fd, {0, kMaxPreviewBytes, 32, 32}), bytes);
    EXPECT_EQ(read_preview(fd, {10, 5, 32, 32})->size(), 5u);
    // An offset past the end is no refusal: it gives a value that holds no bytes. Callers
    // therefore have to check for both cases.
    EXPECT_TRUE(read_preview(fd, {1u << 30, 5, 32, 32})->empty());
    // The length is an upper limit, so even the largest 64-bit value must neither overflow nor be
    // allocated in advance.
    EXPECT_EQ(read_up_to(fd, 0, ~std::uint64_t{0}), bytes);
}

}  // namespace
}  // namespace folio_harbor::culling_engine::embedded
