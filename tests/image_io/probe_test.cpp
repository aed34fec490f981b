/*
 * Writes fixture photos into a scratch folder, runs the probe, thumbnail, proxy and header-reading
 * calls on them, and checks both the returned fields and the files left behind. The drawn pictures
 * are half red and half blue, so a wrong turn or a colour shift shows in a few sampled pixels.
 * Written thumbnails are decoded again, which makes the checks cover the file on disk and not just
 * the returned value. Failures are mostly compared by exact error text, so rewording a message in
 * the image code breaks these tests. The last test needs no files: it fixes the JSON form of the
 * probe result.
 */
#include "image_io/probe.hpp"

#include <gtest/gtest.h>

#include "color/output.hpp"
#include "image_io/fixtures.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::image_io {
namespace {

using fixtures::Rgba;
constexpr Rgba kRed{220, 20, 20};
constexpr Rgba kBlue{20, 20, 220};

// Compares three channels and ignores alpha. The slack absorbs JPEG loss and scaling; red and blue
// differ by 200 in two channels, so even the default of 40 cannot take one for the other.
bool near(const std::uint8_t* p, Rgba c, int tolerance = 40) {
    return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance && std::abs(p[2] - c.b) <= tolerance;
}

class ProbeTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // folder and the directory listings below hold just that test's files.
    test_support::ScratchDir dir;
};

TEST_F(ProbeTest, PortraitWithOrientationSixProbesTurnedAndWritesAnUprightThumbnail) {
    // Stored 600 × 400, left red and right blue; orientation 6 turns it clockwise, so the
    // upright picture is 400 × 600 with red on top.
    const auto source = dir / "portrait.jpg";
    fixtures::write_jpeg(source, fixtures::split(600, 400, kRed, kBlue));
    // The # makes exiftool take the raw number 6 instead of the orientation's printed name.
    fixtures::exiftool(source, {"-Orientation#=6", "-DateTimeOriginal=2024:05:06 07:08:09", "-SubSecTimeOriginal=42",
                                "-OffsetTimeOriginal=+02:00", "-Make=Maker", "-Model=Model 7"});
    const auto thumb = dir / "t_360.jpg";
    const auto probed = probe_and_generate_thumbnail(source, thumb, 360);
    ASSERT_TRUE(probed.has_value()) << probed.error();
    // Width and height are those after the turn: the stored 600 × 400 comes back as 400 × 600.
    EXPECT_EQ(probed->oriented_width_px, 400u);
    EXPECT_EQ(probed->oriented_height_px, 600u);
    EXPECT_EQ(probed->exif_orientation, 6);
    // The Exif text is passed through as stored, colons in the date included, even though the
    // field is named iso.
    EXPECT_EQ(probed->captured_at_iso, "2024:05:06 07:08:09");
    EXPECT_EQ(probed->captured_at_subsec, "42");
    EXPECT_EQ(probed->captured_at_offset, "+02:00");
    EXPECT_EQ(probed->camera_make, "Maker");
    EXPECT_EQ(probed->camera_model, "Model 7");
    EXPECT_EQ(probed->color_space, "RGB");

    const auto decoded = decode_image_with_profile(thumb);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    // The limit of 360 applies to the longer upright side: 600 becomes 360, a factor of 0.6, and
    // 400 becomes 240.
    EXPECT_EQ(decoded->width, 240u);
    EXPECT_EQ(decoded->height, 360u);
    // The turn is already in the pixels, so the thumbnail must read as orientation 1; a copied 6
    // would make viewers turn it a second time.
    EXPECT_EQ(decoded->orientation, 1);
    const auto at = [&](std::uint32_t x, std::uint32_t y) {
        return decoded->pixels.data() + (y * decoded->width + x) * 4;
    };
    // The colours meet at row 180 of 360. Rows 40 and 320 lie well away from that edge, where
    // scaling and chroma subsampling blend the two.
    EXPECT_TRUE(near(at(120, 40), kRed));
    EXPECT_TRUE(near(at(120, 320), kBlue));
    // The exact listing also catches a leftover temporary file or an exiftool backup copy.
    EXPECT_EQ(fixtures::names_in(dir.path()), (std::vector<std::string>{"portrait.jpg", "t_360.jpg"}));
}

TEST_F(ProbeTest, OrientationOutsideOneToEightIsOneAndNothingIsSwapped) {
    for (const char* value : {"0", "9"}) {
        SCOPED_TRACE(value);
        const auto source = dir / "o.jpg";
        // Writing the picture afresh on each pass drops the tag set by the previous one.
        fixtures::write_jpeg(source, fixtures::split(60, 40, kRed, kBlue));
        fixtures::exiftool(source, {std::string("-Orientation#=") + value});
        const auto probed = probe_and_generate_thumbnail(source, dir / "o_t.jpg", 360);
        ASSERT_TRUE(probed.has_value()) << probed.error();
        EXPECT_EQ(probed->exif_orientation, 1);
        EXPECT_EQ(probed->oriented_width_px, 60u);
        EXPECT_EQ(probed->oriented_height_px, 40u);
    }
}

TEST_F(ProbeTest, AFileWithoutMetadataProbesWithEveryTextNullAndIsNotEnlarged) {
    const auto source = dir / "plain.png";
    fixtures::write_png(source, fixtures::split(30, 20, kRed, kBlue));
    const auto probed = probe_and_generate_thumbnail(source, dir / "p_t.jpg", 360);
    ASSERT_TRUE(probed.has_value()) << probed.error();
    // The whole struct is compared: size, orientation 1, five absent texts and the colour space,
    // which is still named when the file carries no metadata.
    EXPECT_EQ(*probed, (ProbedImageMetadata{30, 20, 1, {}, {}, {}, {}, {}, "RGB"}));
    const auto thumb = decode_image_with_profile(dir / "p_t.jpg");
    ASSERT_TRUE(thumb.has_value());
    // The limit of 360 is only an upper bound, so a 30 pixel wide source keeps its width.
    EXPECT_EQ(thumb->width, 30u);
}

TEST_F(ProbeTest, UntaggedAdobeRgbIsNamedAndItsThumbnailCarriesTheProfile) {
    const auto source = dir / "adobe.jpg";
    fixtures::write_jpeg(source, fixtures::split(600, 400, kRed, kBlue));
    fixtures::mark_untagged_adobe_rgb(source);
    const auto probed = probe_and_generate_thumbnail(source, dir / "a_t.jpg", 360);
    ASSERT_TRUE(probed.has_value()) << probed.error();
    EXPECT_EQ(probed->color_space, "Adobe RGB (1998)");
    const auto thumb = decode_image_with_profile(dir / "a_t.jpg");
    ASSERT_TRUE(thumb.has_value());
    ASSERT_TRUE(thumb->icc_profile.has_value());
    EXPECT_EQ(color::output::icc_description(*thumb->icc_profile), "Adobe RGB (1998)");
    // Labelled, not converted: the red stays as stored.
    EXPECT_TRUE(near(thumb->pixels.data(), kRed, 12));

    // The proxy writer labels it the same way.
    ASSERT_TRUE(generate_proxy_jpeg(source, dir / "a_1600.jpg", 1600).has_value());
    const auto proxy = decode_image_with_profile(dir / "a_1600.jpg");
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(proxy->width, 600u);
    ASSERT_TRUE(proxy->icc_profile.has_value());
    EXPECT_EQ(color::output::icc_description(*proxy->icc_profile), "Adobe RGB (1998)");
}

TEST_F(ProbeTest, AnEmbeddedProfileIsNamedByItsDescription) {
    const auto source = dir / "tagged.jpg";
    // Here the name has to come from the embedded ICC profile, unlike the untagged file above.
    fixtures::write_jpeg(source, fixtures::split(40, 40, kRed, kBlue), color::output::builtin_icc::adobe());
    const auto probed = probe_and_generate_thumbnail(source, dir / "tagged_t.jpg", 360);
    ASSERT_TRUE(probed.has_value()) << probed.error();
    EXPECT_EQ(probed->color_space, "Adobe RGB (1998)");
}

TEST_F(ProbeTest, BadFilesFailWithTheirTextAndLeaveNoFile) {
    const auto good = dir / "good.jpg";
    fixtures::write_jpeg(good, fixtures::split(64, 64, kRed, kBlue));
    auto bytes = fixtures::read_bytes(good);
    // Cut halfway through the compressed pixels, after the start-of-scan marker.
    std::size_t scan = 0;
    while (scan + 1 < bytes.size() && !(bytes[scan] == 0xFF && bytes[scan + 1] == 0xDA)) ++scan;
    // The end is the midpoint between the marker and the end of the file: with the marker at 600
    // of 1000 bytes, 800 are kept. The headers stay whole, so the file opens and fails only once
    // its pixels are read. The copy is taken before the frame header is patched below, so it keeps
    // the true 64 × 64 size.
    const std::vector<std::uint8_t> truncated(bytes.begin(), bytes.begin() + (scan + bytes.size()) / 2);
    fixtures::write_bytes(dir / "truncated.jpg", truncated);
    // A PNG whose header declares 100,000 × 100,000 pixels.
    const auto bomb = fixtures::png_header_only(100000, 100000);
    fixtures::write_bytes(dir / "bomb.png", bomb);
    // A JPEG of 30,000 × 30,000 pixels (900 megapixels): its frame header patched.
    for (std::size_t i = 0; i + 9 < bytes.size(); ++i) {
        // FF C0 starts a baseline frame header: two marker bytes, two of length, one of precision,
        // then height and width as big-endian pairs at offsets 5 and 7. 0x7530 is 30,000.
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = 0x75, bytes[i + 6] = 0x30, bytes[i + 7] = 0x75, bytes[i + 8] = 0x30;
            break;
        }
    }
    fixtures::write_bytes(dir / "huge.jpg", bytes);
    fixtures::write_bytes(dir / "text.jpg", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'});
    fixtures::write_bytes(dir / "empty.jpg", {});

    // The two calls word an unreadable file differently, so each has its own column; for damaged
    // or oversized pictures the texts agree.
    struct Case {
        const char* source;
        const char* probe_error;
        const char* proxy_error;
    } cases[] = {
        {"text.jpg", "CGImageSourceCreateWithURL returned null (unreadable file)", "CGImageSourceCreateWithURL failed"},
        {"empty.jpg", "CGImageSourceCreateWithURL returned null (unreadable file)",
         "CGImageSourceCreateWithURL failed"},
        {"missing.jpg", "CGImageSourceCreateWithURL returned null (unreadable file)",
         "CGImageSourceCreateWithURL failed"},
        {"truncated.jpg", "CGImageSourceCreateThumbnailAtIndex failed (corrupted pixel stream)",
         "CGImageSourceCreateThumbnailAtIndex failed (corrupted pixel stream)"},
        {"bomb.png", "Decoded image is too large", "Decoded image is too large"},
        {"huge.jpg", "Decoded image is too large", "Decoded image is too large"},
    };
    // Taken after all the bad files are written, so the comparison in the loop fails on an out.jpg
    // or any temporary file that a failed call leaves.
    const auto before = fixtures::names_in(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const auto probed = probe_and_generate_thumbnail(dir / c.source, dir / "out.jpg", 360);
        ASSERT_FALSE(probed.has_value());
        EXPECT_EQ(probed.error(), c.probe_error);
        const auto proxy = generate_proxy_jpeg(dir / c.source, dir / "out.jpg", 1600);
        ASSERT_FALSE(proxy.has_value());
        EXPECT_EQ(proxy.error(), c.proxy_error);
        EXPECT_EQ(fixtures::names_in(dir.path()), before);
    }
    // The full decode applies the same size limit, but its text for a broken pixel stream names a
    // different step than the thumbnail's.
    EXPECT_EQ(decode_image_rgba(dir / "bomb.png").error(), "Decoded image is too large");
    EXPECT_EQ(decode_image_rgba(dir / "truncated.jpg").error(),
              "CGImageSourceCreateImageAtIndex failed (corrupted pixel stream)");
    EXPECT_EQ(decode_image_rgba(std::filesystem::path()).error(), "Invalid file path URL: ");
}

TEST_F(ProbeTest, AThumbnailReplacesTheOldFileAndAMissingFolderKeepsNothing) {
    const auto source = dir / "s.jpg";
    fixtures::write_jpeg(source, fixtures::split(100, 50, kRed, kBlue));
    fixtures::write_bytes(dir / "t.jpg", std::vector<std::uint8_t>{'o', 'l', 'd'});
    ASSERT_TRUE(generate_proxy_jpeg(source, dir / "t.jpg", 50).has_value());
    // The old content was three bytes of text, so a successful decode shows that the file was
    // replaced.
    const auto written = decode_image_with_profile(dir / "t.jpg");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->width, 50u);
    EXPECT_EQ(written->height, 25u);
    // The source is good, so the error comes from the writing side: the target folder is not
    // created on demand.
    const auto failed = generate_proxy_jpeg(source, dir / "no_folder" / "t.jpg", 50);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "CGImageDestinationFinalize failed");
}

TEST_F(ProbeTest, HeaderPropertiesReadNoPixels) {
    const auto source = dir / "h.jpg";
    fixtures::write_jpeg(source, fixtures::split(64, 48, kRed, kBlue));
    fixtures::exiftool(source, {"-ModifyDate=2024:01:01 00:00:01", "-DateTimeOriginal=2024:01:02 03:04:05",
                                "-SubSecTimeOriginal=5", "-OffsetTimeOriginal=-05:00"});
    const auto properties = read_metadata_properties(source);
    ASSERT_TRUE(properties.has_value()) << properties.error();
    // exiftool's ModifyDate is the TIFF DateTime tag, kept apart from the capture time; the two
    // differ here so that a mix-up shows.
    EXPECT_EQ(properties->tiff_date_time, "2024:01:01 00:00:01");
    EXPECT_EQ(properties->date_time_original, "2024:01:02 03:04:05");
    EXPECT_EQ(properties->subsec_time_original, "5");
    EXPECT_EQ(properties->offset_time_original, "-05:00");
    EXPECT_EQ(properties->pixel_size, (std::pair<std::int32_t, std::int32_t>{64, 48}));
    EXPECT_EQ(read_metadata_properties(dir / "missing.jpg").error(),
              "CGImageSourceCreateWithURL returned null (unreadable file)");
    fixtures::write_bytes(dir / "junk.jpg", std::vector<std::uint8_t>(64, 0x20));
    EXPECT_FALSE(read_metadata_properties(dir / "junk.jpg").has_value());
}

TEST(ProbedImageMetadataJson, WritesAllNineKeysAndReadsTheStrictForms) {
    const ProbedImageMetadata probed{
        400, 600, 6, "2024:05:06 07:08:09", std::nullopt, "+02:00", "M", std::nullopt, "Adobe RGB (1998)"};
    // Absent values are written as null rather than left out, and the keys follow the order of the
    // struct's fields.
    const std::string text = json::write_compact(probed);
    EXPECT_EQ(
        text,
        R"j({"orientedWidthPx":400,"orientedHeightPx":600,"exifOrientation":6,"capturedAtIso":"2024:05:06 07:08:09",)j"
        R"j("capturedAtSubsec":null,"capturedAtOffset":"+02:00","cameraMake":"M","cameraModel":null,)j"
        R"j("colorSpace":"Adobe RGB (1998)"})j");
    EXPECT_EQ(json::read_from_text<ProbedImageMetadata>(text), probed);
    // The array form has no keys and goes by position alone, so reordering the fields would change
    // its meaning.
    const auto array = json::read_from_text<ProbedImageMetadata>(
        R"j([400,600,6,"2024:05:06 07:08:09",null,"+02:00","M",null,"Adobe RGB (1998)"])j");
    EXPECT_EQ(array, probed);
    // A missing optional key reads as no value, while the orientation has no default and its
    // absence is an error, as the next case shows.
    const auto without_offset = json::read_from_text<ProbedImageMetadata>(
        R"j({"orientedWidthPx":1,"orientedHeightPx":2,"exifOrientation":1})j");
    ASSERT_TRUE(without_offset.has_value());
    EXPECT_EQ(without_offset->captured_at_offset, std::nullopt);
    const auto missing = json::read_from_text<ProbedImageMetadata>(R"j({"orientedWidthPx":1,"orientedHeightPx":2})j");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().message().find("missing field `exifOrientation`"), std::string::npos)
        << missing.error().message();
    // A repeated key is refused even when both values agree.
    const auto twice = json::read_from_text<ProbedImageMetadata>(
        R"j({"orientedWidthPx":1,"orientedWidthPx":1,"orientedHeightPx":2,"exifOrientation":1})j");
    ASSERT_FALSE(twice.has_value());
    EXPECT_NE(twice.error().message().find("duplicate field `orientedWidthPx`"), std::string::npos)
        << twice.error().message();
}

}  // namespace
}  // namespace folio_harbor::image_io
