/*
 * Writes small pictures of known colours as JPEG, PNG, TIFF and HEIC files, decodes them and
 * compares size, colour, profile and orientation with what was stored. decode_image_rgba is
 * checked as the path that converts to sRGB, decode_image_with_profile as the one that hands back
 * stored values with their profile, and decode_native as the one that works on bytes in memory.
 * The HEIC tests run heif-enc and heif-convert from /usr/bin, and the metadata tests need
 * exiftool. The format detection cases at the end use byte lists and touch no files.
 */
#include "image_io/decode.hpp"

#include <cstring>
#include <tuple>

#include <gtest/gtest.h>

#include "color/output.hpp"
#include "image_io/fixtures.hpp"
#include "image_io/heif_boxes.hpp"
#include "image_io/image_format.hpp"
#include "image_io/probe.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::image_io {
namespace {

using fixtures::Rgba;

class DecodeTest : public ::testing::Test {
protected:
    test_support::ScratchDir dir;
};

TEST_F(DecodeTest, EveryFormatDecodesToItsStoredSizeAndColours) {
    const auto picture = fixtures::split(64, 32, Rgba{200, 30, 40}, Rgba{10, 180, 60});
    fixtures::write_jpeg(dir / "a.jpg", picture);
    fixtures::write_png(dir / "a.png", picture);
    fixtures::write_png(dir / "a16.png", picture, 16);
    fixtures::write_heic(dir / "a.heic", picture);
    std::vector<std::uint16_t> rgb16(64 * 32 * 3);
    // Multiplying by 257 puts the 8-bit value in both bytes of the sample: 200 * 257 = 51400 =
    // 0xC8C8, which gives 200 again when cut to 8 bits.
    for (std::size_t i = 0; i < 64 * 32; ++i) {
        const bool left = i % 64 < 32;
        rgb16[i * 3] = left ? 200 * 257 : 10 * 257;
        rgb16[i * 3 + 1] = left ? 30 * 257 : 180 * 257;
        rgb16[i * 3 + 2] = left ? 40 * 257 : 60 * 257;
    }
    fixtures::write_tiff16(dir / "a16.tif", 64, 32, rgb16);
    for (const char* name : {"a.jpg", "a.png", "a16.png", "a.heic", "a16.tif"}) {
        SCOPED_TRACE(name);
        const auto decoded = decode_image_rgba(dir / name);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->width, 64u);
        EXPECT_EQ(decoded->height, 32u);
        // The size must hold before pixels are addressed, so a failure here ends the test instead
        // of letting the pointers below run past the buffer.
        ASSERT_EQ(decoded->pixels.size(), 64u * 32 * 4);
        // Row 16 is halfway down, and columns 8 and 56 lie 24 pixels either side of the seam at
        // column 32, where lossy codecs blur the colours. The left offset is (16 * 64 + 8) * 4 =
        // 4128.
        const std::uint8_t* left = decoded->pixels.data() + (16 * 64 + 8) * 4;
        const std::uint8_t* right = decoded->pixels.data() + (16 * 64 + 56) * 4;
        // The margin of 8 allows for JPEG and HEIC loss; alpha gets no margin, since an opaque
        // picture must decode to exactly 255.
        EXPECT_NEAR(left[0], 200, 8);
        EXPECT_NEAR(left[1], 30, 8);
        EXPECT_NEAR(right[1], 180, 8);
        EXPECT_EQ(left[3], 255);
    }
}

TEST_F(DecodeTest, GreyPngBecomesRgbAndAlphaStaysStraight) {
    auto picture = fixtures::split(8, 8, Rgba{100, 100, 100, 128}, Rgba{0, 0, 0, 0});
    fixtures::write_png(dir / "grey.png", picture, 8, true);
    // Writing as grey stores the red channel alone, so the alpha of 128 does not reach the file
    // and the decoder has to supply 255.
    const auto grey = decode_image_rgba(dir / "grey.png");
    ASSERT_TRUE(grey.has_value()) << grey.error();
    EXPECT_EQ((std::vector<int>{grey->pixels[0], grey->pixels[1], grey->pixels[2], grey->pixels[3]}),
              (std::vector<int>{100, 100, 100, 255}));
    fixtures::write_png(dir / "alpha.png", picture);
    const auto alpha = decode_image_rgba(dir / "alpha.png");
    ASSERT_TRUE(alpha.has_value());
    // Premultiplied colour would read about 50 here, 100 * 128 / 255, so an unchanged 100 shows
    // that alpha was not multiplied in.
    EXPECT_EQ((std::vector<int>{alpha->pixels[0], alpha->pixels[3]}), (std::vector<int>{100, 128}));
}

TEST_F(DecodeTest, ProfilesAreConvertedOrKeptAsAsked) {
    // Saturated green in Adobe RGB is outside sRGB: converted, red and blue stay near 0 but
    // green drops below 255 only slightly; the kept decode gives the stored values and the
    // profile bytes.
    const auto adobe = color::output::builtin_icc::adobe();
    // One colour across the whole picture leaves no seam, so the first pixel can stand for the
    // rest.
    const auto picture = fixtures::split(16, 16, Rgba{0, 255, 0}, Rgba{0, 255, 0});
    fixtures::write_png(dir / "p.png", picture);
    fixtures::write_jpeg(dir / "tagged.jpg", picture, adobe, 100);
    const auto kept = decode_image_with_profile(dir / "tagged.jpg");
    ASSERT_TRUE(kept.has_value()) << kept.error();
    ASSERT_TRUE(kept->icc_profile.has_value());
    // The four-iterator form of std::equal also fails on different lengths, so a cut or padded
    // profile is caught.
    EXPECT_TRUE(std::equal(adobe.begin(), adobe.end(), kept->icc_profile->begin(), kept->icc_profile->end()));
    EXPECT_EQ(kept->orientation, 1);
    const auto srgb = decode_image_rgba(dir / "tagged.jpg");
    ASSERT_TRUE(srgb.has_value());
    EXPECT_GT(kept->pixels[1], 250);
    EXPECT_LT(srgb->pixels[0], 10);
    EXPECT_GT(srgb->pixels[1], 240);
    // The limits above would also pass for unconverted pixels of 0, 255, 0; this inequality is
    // what shows that a conversion took place.
    EXPECT_NE(srgb->pixels, kept->pixels);

    // An sRGB-tagged file is returned as decoded.
    fixtures::write_jpeg(dir / "srgb.jpg", picture, fixtures::srgb_icc(), 100);
    const auto same = decode_image_rgba(dir / "srgb.jpg");
    const auto same_kept = decode_image_with_profile(dir / "srgb.jpg");
    ASSERT_TRUE(same.has_value() && same_kept.has_value());
    // Equality is exact on purpose: a needless sRGB to sRGB transform that rounded one value
    // differently would fail.
    EXPECT_EQ(same->pixels, same_kept->pixels);

    // An untagged Adobe RGB JPEG is converted like a tagged one.
    fixtures::write_jpeg(dir / "untagged.jpg", picture, {}, 100);
    fixtures::mark_untagged_adobe_rgb(dir / "untagged.jpg");
    const auto untagged = decode_image_rgba(dir / "untagged.jpg");
    ASSERT_TRUE(untagged.has_value());
    // Both files hold the same picture at quality 100 and the marking changes only metadata, so
    // the converted pixels can be compared byte for byte.
    EXPECT_EQ(untagged->pixels, srgb->pixels);
}

TEST_F(DecodeTest, OrientationIsReportedNotApplied) {
    fixtures::write_jpeg(dir / "o.jpg", fixtures::split(60, 40, Rgba{255, 0, 0}, Rgba{0, 0, 255}));
    fixtures::exiftool(dir / "o.jpg", {"-Orientation#=8"});
    const auto decoded = decode_image_with_profile(dir / "o.jpg");
    ASSERT_TRUE(decoded.has_value());
    // Orientation 8 is a quarter turn, so applying it would have given 40x60 in place of the
    // stored 60x40.
    EXPECT_EQ(decoded->orientation, 8);
    EXPECT_EQ(decoded->width, 60u);
    EXPECT_EQ(decoded->height, 40u);
}

TEST_F(DecodeTest, HeifTurnsExactlyOnce) {
    // heif-enc keeps the Exif orientation of its input as irot/imir; libheif applies it, so
    // the pixels are upright and the reported orientation is 1, whatever the Exif says.
    const auto picture = fixtures::split(60, 40, Rgba{255, 0, 0}, Rgba{0, 0, 255});
    fixtures::write_jpeg(dir / "src.jpg", picture);
    fixtures::exiftool(dir / "src.jpg", {"-Orientation#=6"});
    const auto result = test_support::run_process(
        "/usr/bin/heif-enc", {"-q", "90", "-o", (dir / "r.heic").string(), (dir / "src.jpg").string()},
        {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    const auto decoded = decode_image_with_profile(dir / "r.heic");
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->orientation, 1);
    // The probe also writes the thumbnail r_t.jpg, which is decoded further down, so this call has
    // to come first.
    const auto probed = probe_and_generate_thumbnail(dir / "r.heic", dir / "r_t.jpg", 360);
    ASSERT_TRUE(probed.has_value()) << probed.error();
    EXPECT_EQ(probed->exif_orientation, 1);
    EXPECT_EQ(probed->oriented_width_px, decoded->width);
    EXPECT_EQ(probed->oriented_height_px, decoded->height);
    // Whether heif-enc turned the picture or not, the probe's size and the pixels agree.
    const auto thumb = decode_image_with_profile(dir / "r_t.jpg");
    ASSERT_TRUE(thumb.has_value());
    // The thumbnail may have another scale, so only the shape is compared: both wider than tall,
    // or neither.
    EXPECT_EQ(thumb->width > thumb->height, decoded->width > decoded->height);
}

// The HEIC planes are converted in this area for every chroma sampling and range: the RGB and
// the RGBA decodes agree, both sides of an odd-sized picture keep their colours up to the
// edge (the last chroma column and row cover one pixel), and the planes' sampling is read
// from the file.
TEST_F(DecodeTest, HeicPlanesOfEachSamplingBecomeTheirColours) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // Numbered as HEVC's chroma_format_idc: 1 is 4:2:0, 2 is 4:2:2 and 3 is 4:4:4.
        unsigned chroma;
    };
    // With 67 columns the seam is at 67 / 2 = 33, and halved chroma needs 34 columns, the last
    // covering column 66 alone. The 35 rows likewise need 18 chroma rows in 4:2:0.
    const auto picture = fixtures::split(67, 35, Rgba{200, 30, 40}, Rgba{10, 180, 60});
    fixtures::write_jpeg(dir / "src.jpg", picture, {}, 100);
    for (const Case& c : {Case{"420", {}, 1}, Case{"422", {"-p", "chroma=422", "--full_range_flag", "0"}, 2},
                          Case{"444", {"-p", "chroma=444"}, 3}}) {
        SCOPED_TRACE(c.name);
        const auto file = dir / (std::string(c.name) + ".heic");
        std::vector<std::string> args{"-q", "95", "-o", file.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back((dir / "src.jpg").string());
        const auto made = test_support::run_process("/usr/bin/heif-enc", args, {"PATH=/usr/bin:/bin"});
        ASSERT_EQ(made.exit_status, 0) << made.err;
        const auto bytes = fixtures::read_bytes(file);
        // Confirms that the encoder honoured the requested sampling; otherwise the three cases
        // could all exercise the same conversion.
        EXPECT_EQ(heif_boxes::hevc_chroma_format(bytes), c.chroma);
        const auto rgb = decode_native(bytes, {.opaque_rgb = true});
        const auto rgba = decode_native(bytes);
        ASSERT_TRUE(rgb && rgba);
        // The loop below steps through this buffer by 3 bytes and through the other by 4, so
        // layout and sizes are settled first.
        ASSERT_EQ(rgb->image.layout, color::PixelLayout::Rgb8);
        ASSERT_EQ(rgb->image.bytes.size(), 67u * 35 * 3);
        ASSERT_EQ(rgba->image.bytes.size(), 67u * 35 * 4);
        for (std::size_t i = 0; i < 67u * 35; ++i) {
            ASSERT_EQ(rgba->image.bytes[i * 4 + 3], 255) << i;
            for (std::size_t k = 0; k < 3; ++k)
                ASSERT_EQ(rgb->image.bytes[i * 3 + k], rgba->image.bytes[i * 4 + k]) << i;
        }
        // One point lies inside the left half and three are corners. Corner 66,34 is pixel 34 * 67
        // + 66 = 2344, the last of 2345, so in 4:2:0 its chroma comes from the final column and
        // row.
        for (const auto [x, y, want] :
             {std::tuple{2u, 2u, Rgba{200, 30, 40}}, std::tuple{66u, 34u, Rgba{10, 180, 60}},
              std::tuple{66u, 0u, Rgba{10, 180, 60}}, std::tuple{0u, 34u, Rgba{200, 30, 40}}}) {
            const std::uint8_t* p = &rgb->image.bytes[(std::size_t{y} * 67 + x) * 3];
            EXPECT_NEAR(p[0], want.r, 10) << x << "," << y;
            EXPECT_NEAR(p[1], want.g, 10) << x << "," << y;
            EXPECT_NEAR(p[2], want.b, 10) << x << "," << y;
        }
    }
}

// A 4:2:0 picture's colours follow the library's own conversion closely, edges included: its
// chroma is interpolated between samples, not repeated over each 2x2 block.
TEST_F(DecodeTest, HeicColoursFollowTheLibrarysOwnConversion) {
    // The halves differ strongly in red and blue, so chroma jumps at column 48; interpolated and
    // repeated chroma agree in flat areas and part there.
    fixtures::write_jpeg(dir / "src.jpg", fixtures::split(96, 64, Rgba{220, 40, 30}, Rgba{20, 60, 210}), {}, 100);
    const auto made = test_support::run_process(
        "/usr/bin/heif-enc", {"-q", "95", "-o", (dir / "a.heic").string(), (dir / "src.jpg").string()},
        {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    const auto converted = test_support::run_process(
        "/usr/bin/heif-convert", {(dir / "a.heic").string(), (dir / "theirs.png").string()}, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(converted.exit_status, 0) << converted.err;
    const auto ours = decode_native(fixtures::read_bytes(dir / "a.heic"), {.opaque_rgb = true});
    // PNG is lossless, so a difference comes from the two HEIC conversions and not from another
    // round of compression.
    const auto theirs = decode_native(fixtures::read_bytes(dir / "theirs.png"), {.opaque_rgb = true});
    ASSERT_TRUE(ours && theirs);
    const std::size_t pixels = 96u * 64;
    ASSERT_EQ(ours->image.bytes.size(), pixels * 3);
    // Bytes per pixel of the reference: 18432 / 6144 = 3 without alpha, 24576 / 6144 = 4 with it.
    const std::size_t step = theirs->image.bytes.size() / pixels;  // the PNG may carry alpha
    ASSERT_GE(step, 3u);
    int largest = 0;
    for (std::size_t i = 0; i < pixels; ++i)
        for (std::size_t k = 0; k < 3; ++k)
            largest =
                std::max(largest, std::abs(int(ours->image.bytes[i * 3 + k]) - int(theirs->image.bytes[i * step + k])));
    // The limit applies to the worst single channel rather than to an average, so an error
    // confined to the seam or the border still shows.
    EXPECT_LE(largest, 6);
}

// Coded HEIC data whose first NAL unit claims to run past the picture's data is refused as
// corrupt, neither read past its end nor waited on.
TEST_F(DecodeTest, HeicWithANalUnitPastItsDataIsCorrupt) {
    fixtures::write_jpeg(dir / "src.jpg", fixtures::split(64, 32, Rgba{200, 30, 40}, Rgba{10, 180, 60}));
    const auto made = test_support::run_process(
        "/usr/bin/heif-enc", {"-q", "90", "-o", (dir / "a.heic").string(), (dir / "src.jpg").string()},
        {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    auto bytes = fixtures::read_bytes(dir / "a.heic");
    // The untouched bytes must decode, which ties the failure below to the four changed bytes.
    ASSERT_TRUE(decode_native(bytes, {.opaque_rgb = true}).has_value());
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto mdat = text.find("mdat");
    ASSERT_NE(mdat, std::string_view::npos);
    ASSERT_GT(bytes.size(), mdat + 8);
    // Read as a big-endian 32-bit length, four bytes of 0x7F claim 2139062143 bytes, far more than
    // this small file holds. The payload starts right after the four letters of the box type,
    // hence mdat + 4.
    for (std::size_t i = mdat + 4; i < mdat + 8; ++i) bytes[i] = 0x7F;  // the first NAL unit's length
    const auto decoded = decode_native(bytes, {.opaque_rgb = true});
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), DecodeFailure::Corrupt);
}

TEST(ImageFormatTest, FromTheFirstBytes) {
    // In an ftyp box the major brand sits at byte 8 and the compatible brands start at byte 16.
    // The two isom rows differ only in their compatible brand, so it is mif1 there that makes the
    // first one HEIF.
    struct Case {
        std::vector<std::uint8_t> head;
        ImageFormat format;
    } cases[] = {
        {{0xFF, 0xD8, 0xFF, 0xE0}, ImageFormat::Jpeg},
        {{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, ImageFormat::Png},
        {{'I', 'I', 0x2A, 0}, ImageFormat::Tiff},
        {{'M', 'M', 0, 0x2A}, ImageFormat::Tiff},
        {{0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0, 'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'},
         ImageFormat::Heif},
        {{0, 0, 0, 0x14, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 0, 0, 'm', 'i', 'f', '1'}, ImageFormat::Heif},
        {{0, 0, 0, 0x14, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 0, 0, 'm', 'p', '4', '1'}, ImageFormat::Unknown},
        {{0xFF, 0xD8}, ImageFormat::Unknown},
        {{}, ImageFormat::Unknown},
    };
    // The two-byte and empty heads must give Unknown, so detection has to mind the length before
    // it reads.
    for (const auto& c : cases) EXPECT_EQ(detect_format(c.head), c.format);
}

}  // namespace
}  // namespace folio_harbor::image_io
