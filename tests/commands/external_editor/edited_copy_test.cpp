// Edited copies: the 16-bit TIFF read back by libtiff's own tools and exiftool, the copy's
// record, its name and folder, and the failures that must leave no file behind.

#include <fcntl.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "commands/external_editor_commands.hpp"
#include "image_engine/scanner.hpp"
#include "image_io/decode.hpp"
#include "image_io/fixtures.hpp"
#include "image_io/image_file.hpp"
#include "image_io/rgba_image.hpp"
#include "image_io/tiff16_writer.hpp"
#include "json/record.hpp"
#include "platform/fs/unique_fd.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = folio_harbor::image_io::fixtures;
namespace ee = folio_harbor::commands::external_editor;
using folio_harbor::image_engine::ThumbnailCache;
using folio_harbor::test_support::ScratchDir;

// Runs tiffinfo on the file and returns its report for the callers to search. It also checks the
// exit status and the warnings, so each call tests the file's structure as well. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value.
std::string tiffinfo(const fs::path& file) {
    const auto out = folio_harbor::test_support::run_process("/usr/bin/tiffinfo", {file.string()}, {});
    EXPECT_EQ(out.exit_status, 0) << out.err;
    // libtiff complains on standard error about any tag or offset it finds wrong; the one
    // note it may make is of the Predictor tag (1, none), which it knows only with a codec.
    std::istringstream lines(out.err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_NE(line.find("tag 317 "), std::string::npos) << line;
    }
    return out.out;
}

// Gives each test a scratch folder, an output folder and a thumbnail cache of its own, so names
// taken or entries cached by one test cannot reach another. The members are initialised in the
// order they are declared, and the last two are built from dir_.path(), so dir_ has to stay first.
class EditedCopy : public ::testing::Test {
protected:
    // Makes the copy as the command does, but with the fixture's folder and cache. Holds the
    // copy's record on success and the message on failure.
    std::expected<folio_harbor::domain::photo::PhotoAsset, std::string> copy(const fs::path& source,
                                                                             std::string_view language = "en") {
        return ee::perform_create_edited_copy_with_cache(source, out_, language, cache_);
    }
    // The output folder may not exist when a copy failed early. With the error code the iterator
    // then equals the end iterator, so the count is 0 and nothing is thrown.
    std::size_t files_in_out() const {
        std::error_code ec;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(out_, ec), fs::directory_iterator()));
    }

    ScratchDir dir_;
    fs::path out_ = dir_.path() / "Smith Wedding Edited";
    // Kept for the whole test: the later scans must find in it what the copy put there.
    ThumbnailCache cache_{dir_.path() / "thumbs"};
};

TEST_F(EditedCopy, AJpegWithCaptureDataBecomesA16BitRgbTiffWithItsExifDate) {
    const fs::path source = dir_.path() / "IMG_0412.jpg";
    fixtures::write_jpeg(source, fixtures::split(64, 48, {200, 100, 50}, {10, 20, 30}));
    // The tags can only be added once the JPEG exists. Sub-seconds and offset are set as well,
    // because the copy has to carry them beside the date.
    fixtures::exiftool(source, {"-DateTimeOriginal=2024:06:01 14:03:22", "-SubSecTimeOriginal=45",
                                "-OffsetTimeOriginal=+02:00", "-Make=Nikon", "-Model=Z 8"});
    const auto record = copy(source);
    ASSERT_TRUE(record) << record.error();
    const fs::path tif = out_ / "IMG_0412-edited.tif";
    EXPECT_EQ(record->absolute_path, tif.string());
    // The record keeps the date in Exif's own form, with colons, and without the sub-seconds or
    // the offset.
    EXPECT_EQ(record->captured_at_iso, std::optional<std::string>("2024:06:01 14:03:22"));
    EXPECT_EQ(record->camera_model, std::optional<std::string>("Z 8"));

    const std::string info = tiffinfo(tif);
    EXPECT_NE(info.find("Image Width: 64 Image Length: 48"), std::string::npos) << info;
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
    EXPECT_NE(info.find("Photometric Interpretation: RGB color"), std::string::npos) << info;
    EXPECT_NE(info.find("Compression Scheme: None"), std::string::npos) << info;
    // A row takes 64 × 3 × 2 = 384 bytes. The value comes from the width alone, so it may exceed
    // the picture's 48 rows, which then fit in one strip.
    EXPECT_NE(info.find("Rows/Strip: 2605"), std::string::npos) << info;  // ceil(1e6 / 384)
    // With -s3 exiftool prints bare values, one a line in the order asked, so this also shows that
    // no tag is absent.
    EXPECT_EQ(fixtures::exiftool_read(tif, {"-s3", "-DateTimeOriginal", "-SubSecTimeOriginal", "-OffsetTimeOriginal",
                                            "-Make", "-Model", "-BitsPerSample"}),
              "2024:06:01 14:03:22\n45\n+02:00\nNikon\nZ 8\n16 16 16\n");
    // A second copy of the same photo takes the next free name.
    const auto second = copy(source);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->absolute_path, (out_ / "IMG_0412-edited-2.tif").string());
}

TEST_F(EditedCopy, LaterScansOfTheCopyReadTheSourcesCaptureDataFromTheCache) {
    // The source has a camera and an XMP rating but no capture time; the copy itself holds
    // no XMP, and its own DateTime tag is the moment of writing: a later scan still reads
    // the source's values.
    const fs::path source = dir_.path() / "IMG_0413.jpg";
    fixtures::write_jpeg(source, fixtures::split(64, 48, {200, 100, 50}, {10, 20, 30}));
    fixtures::exiftool(source, {"-Make=Nikon", "-Model=Z 8", "-XMP-xmp:Rating=4"});
    const auto record = copy(source);
    ASSERT_TRUE(record) << record.error();
    // The second pass shows that the first scan did not replace the cached entry with values read
    // from the TIFF itself.
    for (int pass = 0; pass < 2; ++pass) {
        const auto again = folio_harbor::image_engine::scanner::scan_single_file(record->absolute_path, cache_);
        const auto* photo = std::get_if<folio_harbor::domain::photo::PhotoAsset>(&again);
        ASSERT_NE(photo, nullptr);
        // The cache is keyed by this fingerprint; were it to differ, the scan would miss the entry
        // made with the copy.
        EXPECT_EQ(photo->fast_fingerprint, record->fast_fingerprint);
        EXPECT_TRUE(photo->cache_hit);
        EXPECT_EQ(photo->captured_at_iso, std::nullopt);
        EXPECT_EQ(photo->captured_at_subsec, std::nullopt);
        EXPECT_EQ(photo->camera_make, std::optional<std::string>("Nikon"));
        EXPECT_EQ(photo->camera_model, std::optional<std::string>("Z 8"));
        ASSERT_TRUE(photo->xmp);
        // The rating is in the source's XMP only, so finding it here proves that the cache
        // answered. A label that is not set is still written, as null.
        EXPECT_EQ(folio_harbor::json::write_sorted(*photo->xmp), R"({"label":null,"rating":4})");
    }
    // The stored entry is read directly as well, to show that the two scans added no capture time
    // to it.
    const auto entry = cache_.get_metadata(record->fast_fingerprint);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->metadata.captured_at_iso, std::nullopt);
}

// The copy's cache entry is made from the pixels the copy was written from; it must be what
// a scan of the written file on its own makes: the same record, a thumbnail of the same size
// and pixels, with the same profile. Transparent and 16-bit sources are scanned instead.
TEST_F(EditedCopy, TheCopysCachedThumbnailAndRecordAreThoseOfAFreshScanOfTheFile) {
    const auto icc = fixtures::srgb_icc();
    struct Case {
        const char* name;
        std::uint32_t width, height;
        bool with_icc;
        bool alpha;
    };
    // The four sources differ in what could set the seeded entry apart from a scanned one: an
    // embedded profile, a small picture, transparency, and pixels stored on their side.
    for (const Case c : {Case{"wide.jpg", 900, 500, true, false}, Case{"small.jpg", 200, 120, false, false},
                         Case{"clear.png", 600, 400, false, true}, Case{"turned.jpg", 900, 500, false, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir_.path() / c.name;
        // In the transparent case the right half has alpha 0 while its colour stays, so a
        // thumbnail made before the alpha is dropped would differ from one made after.
        const auto image = fixtures::split(c.width, c.height, {220, 120, 30, 255},
                                           {20, 90, 200, static_cast<std::uint8_t>(c.alpha ? 0 : 255)});
        if (c.alpha) {
            fixtures::write_png(source, image);
        } else {
            fixtures::write_jpeg(source, image,
                                 c.with_icc ? std::span<const std::uint8_t>(icc) : std::span<const std::uint8_t>());
        }
        // Orientation 6 asks for a quarter turn. It is set before the copy is made, so the 900 ×
        // 500 source becomes an upright 500 × 900 copy. The # makes exiftool take the number as it
        // stands.
        if (std::string_view(c.name) == "turned.jpg") fixtures::exiftool(source, {"-Orientation#=6"});
        const auto record = copy(source);
        ASSERT_TRUE(record) << record.error();
        const auto seeded = cache_.get_cached(record->fast_fingerprint);
        ASSERT_TRUE(seeded);
        // A cache of its own for each case forces the scan to work from the written file; with
        // cache_ it would simply find the seeded entry and compare it with itself.
        const ThumbnailCache fresh{dir_.path() / fmt::format("fresh-{}", c.name)};
        fs::create_directories(fresh.folder());
        const auto scanned = folio_harbor::image_engine::scanner::scan_single_file(record->absolute_path, fresh);
        ASSERT_TRUE(std::holds_alternative<folio_harbor::domain::photo::PhotoAsset>(scanned));
        // Looked up with the copy's fingerprint, so this also requires the scan to compute the
        // same one from the file.
        const auto own = fresh.get_cached(record->fast_fingerprint);
        ASSERT_TRUE(own);
        auto expected = own->metadata;
        expected.captured_at_iso = seeded->metadata.captured_at_iso;  // the source's, both absent here
        EXPECT_EQ(seeded->metadata, expected);
        EXPECT_EQ(seeded->last_known_source_path, own->last_known_source_path);
        EXPECT_EQ(seeded->xmp, own->xmp);

        // Decodes a thumbnail so that pixels and not file bytes are compared. EXPECT is used since
        // ASSERT does not compile in a lambda that returns a value.
        const auto decode = [](const fs::path& jpeg) {
            auto file = folio_harbor::image_io::ImageFile::read(jpeg);
            EXPECT_TRUE(file);
            auto decoded = folio_harbor::image_io::decode_native(file->bytes());
            EXPECT_TRUE(decoded);
            return std::move(*decoded);
        };
        const auto a = decode(cache_.thumb_360_path(record->fast_fingerprint));
        const auto b = decode(fresh.thumb_360_path(record->fast_fingerprint));
        EXPECT_EQ(a.image.width, b.image.width);
        EXPECT_EQ(a.image.height, b.image.height);
        // Only the presence of a profile is compared here, not its bytes.
        EXPECT_EQ(a.icc.has_value(), b.icc.has_value());
        // Must stop the test when the sizes differ, because the loop below indexes both buffers by
        // the length of the first.
        ASSERT_EQ(a.image.bytes.size(), b.image.bytes.size());
        int worst = 0;
        for (std::size_t i = 0; i < a.image.bytes.size(); ++i)
            worst = std::max(worst, std::abs(int(a.image.bytes[i]) - int(b.image.bytes[i])));
        // The largest difference in any one sample may be 2 of 255 levels, so a single bad pixel
        // fails where an average would hide it.
        EXPECT_LE(worst, 2);
    }
}

TEST_F(EditedCopy, SamplesAreWidenedAlphaIsDroppedAndNoDateMeansNoExifDirectory) {
    const fs::path source = dir_.path() / "alpha.png";
    // The left half is nearly transparent on purpose. Blended with black, 200 at alpha 10 would
    // come out near 8, and with white near 253, so an unchanged 200 can only mean that alpha was
    // dropped.
    fixtures::write_png(source, fixtures::split(30, 20, {200, 0, 255, 10}, {1, 2, 3, 255}));
    const auto record = copy(source);
    ASSERT_TRUE(record) << record.error();
    const fs::path tif = out_ / "alpha-edited.tif";
    const std::string info = tiffinfo(tif);
    EXPECT_NE(info.find("Samples/Pixel: 3"), std::string::npos) << info;
    EXPECT_EQ(info.find("EXIF"), std::string::npos) << info;
    EXPECT_EQ(fixtures::exiftool_read(tif, {"-s3", "-DateTimeOriginal"}), "");
    EXPECT_FALSE(record->captured_at_iso);
    // Read back by libtiff: 200 becomes 51400, alpha is gone, not composited.
    auto file = folio_harbor::image_io::ImageFile::read(tif);
    ASSERT_TRUE(file);
    auto decoded = folio_harbor::image_io::decode_native(file->bytes());
    ASSERT_TRUE(decoded);
    const auto layout = decoded->image.layout;
    ASSERT_TRUE(layout == folio_harbor::color::PixelLayout::Rgb16 ||
                layout == folio_harbor::color::PixelLayout::Rgba16);
    // The file holds three samples a pixel, but the reader may add an alpha channel, so the step
    // between pixels is taken from the layout it reports.
    const std::size_t channels = layout == folio_harbor::color::PixelLayout::Rgb16 ? 3 : 4;
    const auto* samples = reinterpret_cast<const std::uint16_t*>(decoded->image.bytes.data());
    // Widening multiplies by 257, which maps 0 to 0 and 255 to 65535 exactly: 200 × 257 = 51400. A
    // shift by 8 bits would give 51200 and never reach full white.
    EXPECT_EQ(samples[0], 51400);
    EXPECT_EQ(samples[1], 0);
    EXPECT_EQ(samples[2], 65535);
    if (channels == 4) EXPECT_EQ(samples[3], 65535);  // the reader's own opaque alpha
    // First sample of the last of the 600 pixels. It belongs to the right half, where 1 becomes
    // 257.
    const std::size_t last = (std::size_t(30) * 20 - 1) * channels;
    EXPECT_EQ(samples[last], 257);
}

TEST_F(EditedCopy, GreyAnd16BitSourcesComeOutAsFullRange16BitRgb) {
    // The last three fields are the 16-bit samples expected for the first pixel.
    struct Case {
        const char* name;
        int bits;
        bool gray;
        std::uint16_t r, g, b;
    };
    // The same colours are stored in three ways. In the grey files the value comes from the first
    // channel, so 200 fills all three samples, whereas the 16-bit RGB file keeps 200, 0 and 255
    // apart.
    for (const Case c : {Case{"gray8.png", 8, true, 51400, 51400, 51400}, Case{"rgb16.png", 16, false, 51400, 0, 65535},
                         Case{"gray16.png", 16, true, 51400, 51400, 51400}}) {
        SCOPED_TRACE(c.name);
        const fs::path source = dir_.path() / c.name;
        fixtures::write_png(source, fixtures::split(40, 30, {200, 0, 255, 255}, {1, 2, 3, 255}), c.bits, c.gray);
        const auto record = copy(source);
        ASSERT_TRUE(record) << record.error();
        auto file = folio_harbor::image_io::ImageFile::read(record->absolute_path);
        ASSERT_TRUE(file);
        auto decoded = folio_harbor::image_io::decode_native(file->bytes());
        ASSERT_TRUE(decoded);
        const auto layout = decoded->image.layout;
        ASSERT_TRUE(layout == folio_harbor::color::PixelLayout::Rgb16 ||
                    layout == folio_harbor::color::PixelLayout::Rgba16);
        const std::size_t channels = layout == folio_harbor::color::PixelLayout::Rgb16 ? 3 : 4;
        const auto* samples = reinterpret_cast<const std::uint16_t*>(decoded->image.bytes.data());
        EXPECT_EQ(samples[0], c.r);
        EXPECT_EQ(samples[1], c.g);
        EXPECT_EQ(samples[2], c.b);
        const std::size_t last = (std::size_t(40) * 30 - 1) * channels;  // the right half: 1, 2, 3
        EXPECT_EQ(samples[last], 257);
        // The green sample tells the kinds apart: grey repeats 1 × 257, while RGB has its own 2 ×
        // 257 = 514.
        EXPECT_EQ(samples[last + 1], c.gray ? 257 : 514);
    }
}

TEST_F(EditedCopy, AnUprightCopyOfATurnedPhotoSwapsItsSides) {
    const fs::path source = dir_.path() / "turned.jpg";
    // Sides of 60 and 20 make a missed turn visible in the size alone.
    fixtures::write_jpeg(source, fixtures::split(60, 20, {50, 50, 50}, {90, 90, 90}));
    fixtures::exiftool(source, {"-Orientation#=6"});
    ASSERT_TRUE(copy(source));
    const std::string info = tiffinfo(out_ / "turned-edited.tif");
    EXPECT_NE(info.find("Image Width: 20 Image Length: 60"), std::string::npos) << info;
    // The rows are already upright, so the tag must not be copied along: a reader that obeys it
    // would turn the picture a second time.
    EXPECT_EQ(info.find("Orientation"), std::string::npos) << info;
}

// Each Exif orientation turns the stored pixels while the rows are written: the copy holds
// exactly the upright picture that turning the whole image first gives.
TEST(Tiff16Writer, EveryOrientationWritesTheUprightPixels) {
    ScratchDir dir;
    // 5 × 3 pixels are enough to tell all eight orientations apart, since orientations 5 to 8 must
    // give a 3 × 5 picture.
    folio_harbor::color::DecodedImage stored{5, 3, folio_harbor::color::PixelLayout::Rgb8, {}};
    for (std::uint32_t i = 0; i < 5 * 3; ++i) {
        // Each pixel has its own colour, so one put in the wrong place cannot pass for another.
        // Red reaches 14 × 10 = 140 and stays within a byte.
        stored.bytes.insert(stored.bytes.end(), {std::uint8_t(i * 10), std::uint8_t(i), std::uint8_t(255 - i)});
    }
    for (std::uint16_t turn = 1; turn <= 8; ++turn) {
        SCOPED_TRACE(turn);
        const fs::path tif = dir.path() / fmt::format("turn-{}.tif", turn);
        // O_EXCL makes the open fail if the file is already there, hence one name per turn. The
        // descriptor is then handed over to the writer.
        folio_harbor::platform::fs::UniqueFd fd(::open(tif.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(
            folio_harbor::image_io::write_tiff16(std::move(fd), stored, std::nullopt, {}, "2024:01:01 00:00:00", turn));
        // The reference turns the whole image in memory first, a separate route from the writer's
        // turning row by row. stored is reused by the next turn, so neither call may change it.
        const auto upright = folio_harbor::image_io::apply_orientation(stored, turn);
        auto file = folio_harbor::image_io::ImageFile::read(tif);
        ASSERT_TRUE(file);
        auto decoded = folio_harbor::image_io::decode_native(file->bytes());
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded->image.width, upright.width);
        ASSERT_EQ(decoded->image.height, upright.height);
        const std::size_t channels = decoded->image.layout == folio_harbor::color::PixelLayout::Rgb16 ? 3 : 4;
        const auto* samples = reinterpret_cast<const std::uint16_t*>(decoded->image.bytes.data());
        // Both pictures are walked in reading order, with different steps: the reader's channel
        // count on one side and 3 on the other. For turn 3, a half turn, the first pixel is stored
        // pixel 14, (140, 14, 241), written as (35980, 3598, 61937).
        for (std::size_t p = 0; p < std::size_t(upright.width) * upright.height; ++p) {
            for (std::size_t c = 0; c < 3; ++c)
                ASSERT_EQ(samples[p * channels + c], upright.bytes[p * 3 + c] * 257) << p;
        }
    }
}

TEST_F(EditedCopy, FailuresLeaveNoCopyAndTheSourceUntouched) {
    // Two different failures: this one has an accepted extension but contents that do not decode,
    // while the raw file below is refused for its type.
    const fs::path broken = dir_.path() / "broken.jpg";
    std::ofstream(broken) << "not a photo at all";
    const fs::path raw = dir_.path() / "shot.cr2";
    std::ofstream(raw) << "raw";
    for (const fs::path& source : {broken, raw}) {
        const auto record = copy(source);
        ASSERT_FALSE(record) << source;
        // Holds both when the folder was never made and when a started copy was removed again.
        EXPECT_EQ(files_in_out(), 0u) << source;
    }
    EXPECT_EQ(copy(raw).error(), "Unsupported file type");
    std::string bytes;
    // Reading with >> stops at the first blank, so the first word of the text written above is
    // what comes back.
    std::ifstream(broken) >> bytes;
    EXPECT_EQ(bytes, "not");
}

TEST(EditedCopyFolder, AFolderMadeInAnotherLanguageIsFoundAgain) {
    ScratchDir dir;
    // Has to come before the folder below is made: with nothing on disk, the name follows the
    // language asked for.
    EXPECT_EQ(ee::edited_copy_folder(dir.path(), "Smith Wedding", "de"), dir.path() / "Smith Wedding Bearbeitung");
    fs::create_directories(dir.path() / "Smith Wedding Edited");
    // The language is still German, but a folder with the English ending now exists and wins.
    // Without this, switching the language would spread one project's copies over two folders.
    EXPECT_EQ(ee::edited_copy_folder(dir.path(), "Smith Wedding", "de"), dir.path() / "Smith Wedding Edited");
    EXPECT_EQ(ee::edited_copy_folder(dir.path(), "Smith Wedding", "en"), dir.path() / "Smith Wedding Edited");
}

TEST(Tiff16Writer, StripHeightsAndTheFourGigabyteLimit) {
    using folio_harbor::image_io::tiff16_rows_per_strip;
    // The argument is the width in pixels, at 6 bytes each, and a strip is the number of rows that
    // reaches 1,000,000 bytes, rounded up: 1,000,000 / 600,000 gives 2, and 1,000,000 / 6 gives
    // 166,667. At 200,000 pixels one row is already above it and makes a strip by itself.
    EXPECT_EQ(tiff16_rows_per_strip(100'000), 2u);
    EXPECT_EQ(tiff16_rows_per_strip(200'000), 1u);
    EXPECT_EQ(tiff16_rows_per_strip(1), 166'667u);
    // Refused before a pixel is read or a byte written.
    ScratchDir dir;
    const fs::path path = dir.path() / "big.tif";
    // The file is created here, so it exists even though the write is refused, and its size can be
    // checked afterwards.
    folio_harbor::platform::fs::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT, 0644));
    folio_harbor::color::DecodedImage huge;
    huge.width = 30'000;
    // 30,000 × 24,000 × 6 = 4,320,000,000 bytes, just over the 4,294,967,296 that 32-bit offsets
    // can reach. The pixel buffer is left empty, so the refusal has to come from the sizes alone.
    huge.height = 24'000;  // 4.3 GB of 16-bit RGB
    const auto written =
        folio_harbor::image_io::write_tiff16(std::move(fd), huge, std::nullopt, {}, "2024:01:01 00:00:00");
    ASSERT_FALSE(written);
    EXPECT_NE(written.error().find("4 GiB"), std::string::npos) << written.error();
    EXPECT_EQ(fs::file_size(path), 0u);
}

}  // namespace

namespace {

// The source's folder renamed once the source has been scanned, and a link to another
// folder with a photo of the same name in its place: the copy still holds the scanned
// photo's pixels beside its capture data. (The hold is set up in this test's own process,
// which reaches no other test point before it.)
TEST_F(EditedCopy, AFolderSwappedDuringTheCopyIsNeverReadThrough) {
    const fs::path shoot = dir_.path() / "shoot", other = dir_.path() / "other", gate = dir_.path() / "gate";
    for (const fs::path& folder : {shoot, other, gate}) fs::create_directories(folder);
    // Red with Nikon here, green with Canon in the other folder: pixels and capture data each tell
    // which of the two files was read.
    fixtures::write_jpeg(shoot / "IMG_7.jpg", fixtures::split(64, 48, {200, 30, 30}, {200, 30, 30}));
    fixtures::exiftool(shoot / "IMG_7.jpg", {"-Make=Nikon"});
    fixtures::write_jpeg(other / "IMG_7.jpg", fixtures::split(64, 48, {30, 200, 30}, {30, 200, 30}));
    fixtures::exiftool(other / "IMG_7.jpg", {"-Make=Canon"});
    // The value is the name of the point to stop at, a colon, and the folder where the two sides
    // signal each other. It is set before the thread starts, because changing the environment
    // while another thread reads it is not safe.
    ASSERT_EQ(::setenv("CORVANE_HOLD_AT", ("edited-copy-scanned:" + gate.string()).c_str(), 1), 0);

    // Starts as an error so that there is a value for the thread to replace. It is read only after
    // join, which makes the thread's write visible here.
    std::expected<folio_harbor::domain::photo::PhotoAsset, std::string> record = std::unexpected(std::string());
    std::atomic<bool> done = false;
    std::thread copier([&] {
        record = copy(shoot / "IMG_7.jpg");
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Waits for the copy to report that it is held. A copy that finishes early ends the wait
    // through done, and the deadline ends it if neither happens.
    while (!done && !fs::exists(gate / "edited-copy-scanned.held") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Asked again because the loop can also end without the hold, and the folder must be swapped
    // only while the copy stands still.
    const bool held = fs::exists(gate / "edited-copy-scanned.held");
    if (held) {
        // The rename has to come first, since the link takes over the very name it frees. The path
        // the copy was given now leads to the green photo.
        fs::rename(shoot, dir_.path() / "shoot.real");
        fs::create_directory_symlink(other, shoot);
    }
    // Written even when the hold was not seen, so that a copy which reaches it late can still go
    // on and join returns. The temporary stream closes the file at once.
    std::ofstream(gate / "edited-copy-scanned.go") << "";
    // Must come before the assertions: one that fails leaves the function, and destroying a thread
    // that is still joinable ends the whole process.
    copier.join();
    ::unsetenv("CORVANE_HOLD_AT");
    ASSERT_TRUE(held) << "the copy never reached its scan";
    ASSERT_TRUE(record) << record.error();
    // The capture data comes from the scan, made before the swap. The pixels below are the part
    // that reading the path again would have changed.
    EXPECT_EQ(record->camera_make, std::optional<std::string>("Nikon"));
    auto file = folio_harbor::image_io::ImageFile::read(record->absolute_path);
    ASSERT_TRUE(file);
    auto decoded = folio_harbor::image_io::decode_native(file->bytes());
    ASSERT_TRUE(decoded);
    const auto image = folio_harbor::image_io::to_rgba8(std::move(decoded->image));
    // Byte offset of the centre pixel at four bytes a pixel: (24 × 64 + 32) × 4 = 6272 for the 64
    // × 48 copy.
    const std::size_t centre = (std::size_t(image.height / 2) * image.width + image.width / 2) * 4;
    ASSERT_LT(centre + 1, image.bytes.size());
    // The linked photo's red is near 200 and its green near 30, and the other photo has them the
    // other way round. The wide limits leave room for JPEG loss without letting the two be
    // confused.
    EXPECT_GT(image.bytes[centre], 150);
    EXPECT_LT(image.bytes[centre + 1], 90);
}

}  // namespace
