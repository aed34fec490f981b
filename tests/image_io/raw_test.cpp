/*
 * Writes a small DNG with libtiff and checks what the raw readers and the developer make of it.
 * SetUp writes the file before each test, so the test bodies only read it. One test reads the
 * size, orientation and embedded preview from the bytes, then asks CgImage for the same preview
 * turned and as stored. The other renders the DNG to JPEG, saves it beside the source and decodes
 * it again. Unequal sides and a two-coloured preview make a missing or wrong turn visible in sizes
 * and pixels.
 */
#include "image_io/raw.hpp"

#include <tiffio.h>

#include <gtest/gtest.h>

#include "image_io/culling_image.hpp"
#include "image_io/develop.hpp"
#include "image_io/fixtures.hpp"
#include "image_io/probe.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::image_io {
namespace {

// A minimal DNG: IFD0 holds a 64 × 48 RGB preview (left half red, right half blue) with
// orientation 8; its one SubIFD the 128 × 96 Bayer data of a flat grey.
void write_dng(const std::filesystem::path& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // A fatal assertion returns from this function alone, so the function has to be void. Since
    // SetUp calls it, the failure also keeps the test body from running.
    ASSERT_NE(tiff, nullptr);
    const std::uint8_t version[4] = {1, 4, 0, 0};
    const std::uint8_t backward[4] = {1, 1, 0, 0};
    const float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float neutral[3] = {1, 1, 1};
    toff_t sub_ifd = 0;
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 64);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 48);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, 8);
    TIFFSetField(tiff, TIFFTAG_MAKE, "Corvane");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Test DNG");
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, backward);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Corvane Test DNG");
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    // A SubIFD count of 1 makes libtiff store the next directory written as a child of this one
    // and fill in its offset, so the zero is a placeholder. The Bayer directory must therefore
    // come straight after the preview.
    TIFFSetField(tiff, TIFFTAG_SUBIFD, 1, &sub_ifd);
    std::vector<std::uint8_t> row(64 * 3);
    for (int x = 0; x < 64; ++x) {
        row[x * 3] = x < 32 ? 230 : 10;
        row[x * 3 + 1] = 10;
        row[x * 3 + 2] = x < 32 ? 10 : 230;
    }
    for (std::uint32_t y = 0; y < 48; ++y) TIFFWriteScanline(tiff, row.data(), y, 0);
    // Closes the preview's directory and starts an empty one: no tag carries over, so the Bayer
    // part sets all of its own. It sets no orientation, which leaves the 8 in IFD0 as the only one
    // in the file.
    ASSERT_TRUE(TIFFWriteDirectory(tiff));

    const std::uint16_t dims[2] = {2, 2};
    const std::uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 128);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 96);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, 32803);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, dims);
    TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, pattern);
    // The element type has to match the 16 bits per sample: libtiff takes 128 × 2 = 256 bytes from
    // this buffer for each scanline.
    std::vector<std::uint16_t> raw_row(128, 20000);
    for (std::uint32_t y = 0; y < 96; ++y) TIFFWriteScanline(tiff, raw_row.data(), y, 0);
    ASSERT_TRUE(TIFFWriteDirectory(tiff));
    TIFFClose(tiff);
}

class RawTest : public ::testing::Test {
protected:
    void SetUp() override { write_dng(dng); }
    test_support::ScratchDir dir;
    // Must stay below dir: members are initialised in the order of declaration, and this path is
    // built from dir.
    std::filesystem::path dng = dir / "frame.dng";
};

TEST_F(RawTest, TheEmbeddedPreviewComesUprightWhenAsked) {
    const auto bytes = fixtures::read_bytes(dng);
    const auto size = raw::read_size(bytes);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->orientation, 8);
    const auto preview = raw::embedded_preview(bytes);
    ASSERT_TRUE(preview.has_value());
    // The raw reader leaves the pixels as stored, 64 wide, and hands the orientation over beside
    // them for the caller to apply.
    EXPECT_EQ(preview->image.width, 64u);
    EXPECT_EQ(preview->orientation, 8);

    // Orientation 8 turns anticlockwise: the stored left (red) half ends at the bottom.
    const auto upright = CgImage::embedded_preview(dng, 64, Orientation::Upright);
    ASSERT_TRUE(upright.has_value());
    EXPECT_EQ(upright->width(), 48u);
    EXPECT_EQ(upright->height(), 64u);
    const auto view = upright->view();
    // Four bytes a pixel, rows stride bytes apart. Column 24 is the middle of 48; rows 60 and 4
    // lie far from the colour border at row 32, so blending there cannot disturb the check.
    EXPECT_GT(view.pixels[(60 * view.stride) + 24 * 4], 180);     // bottom: red
    EXPECT_GT(view.pixels[(4 * view.stride) + 24 * 4 + 2], 180);  // top: blue
    const auto stored = CgImage::embedded_preview(dng, 64, Orientation::AsStored);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->width(), 64u);
}

TEST_F(RawTest, DevelopedCopiesAreUprightAndTaggedOne) {
    const auto jpeg = develop::render_jpeg(develop::DevelopSource(dng), develop::SizeLimit::On, 60,
                                           metadata::GpsPolicy::Remove, 0.85);
    ASSERT_TRUE(jpeg.has_value()) << jpeg.error();
    fixtures::write_bytes(dir / "out.jpg", *jpeg);
    const auto decoded = decode_image_with_profile(dir / "out.jpg");
    ASSERT_TRUE(decoded.has_value());
    // The turn is already in the pixels, so the tag must say 1, or a viewer would turn the picture
    // a second time.
    EXPECT_EQ(decoded->orientation, 1);
    EXPECT_EQ(std::max(decoded->width, decoded->height), 60u);
    EXPECT_GT(decoded->height, decoded->width);
    // pixel_size gives the sides of the Bayer data in stored order: not the preview's 64 × 48, and
    // not swapped to 96 × 128.
    EXPECT_EQ(develop::pixel_size(develop::DevelopSource(dng)), (std::pair<std::int32_t, std::int32_t>{128, 96}));
}

}  // namespace
}  // namespace folio_harbor::image_io
