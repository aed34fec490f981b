/*
 * Checks the picture type behind photo culling: JPEG bytes go in, and colour pictures, crops, grey
 * bitmaps, reduced sizes or a re-encoded JPEG come out. Many tests compare two routes to the same
 * pixels, such as a region against the whole decode, or a reduced decode that is then fitted
 * against the thumbnail, so a change to one route has to keep the other in step. Unusable input is
 * expected to give an empty result. The last tests read previews and capture tags from files whose
 * metadata exiftool has just written.
 */
#include "image_io/culling_image.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "image_io/capture.hpp"
#include "image_io/fixtures.hpp"
#include "image_io/probe.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::image_io {
namespace {

using fixtures::Rgba;

// Each test gets its own folder with a 600 × 400 frame, near white on the left and black from
// column 300 on. The bytes are read once in SetUp, so a test that later rewrites frame.jpg on disk
// does not change them.
class CullingImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixtures::write_jpeg(dir / "frame.jpg", fixtures::split(600, 400, Rgba{250, 250, 250}, Rgba{0, 0, 0}));
        bytes = fixtures::read_bytes(dir / "frame.jpg");
    }
    test_support::ScratchDir dir;
    std::vector<std::uint8_t> bytes;
};

TEST_F(CullingImageTest, CropBoundsAndSharedPixels) {
    const auto image = CgImage::decode_jpeg(bytes, DecodeTiming::Now);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width(), 600u);
    // A crop must be non-empty and lie wholly inside the picture; it is refused, not cut to fit.
    // From column 500 a width of 100 ends exactly at 600 and passes, while 101 does not.
    struct Case {
        CropRect rect;
        bool ok;
    } cases[] = {{{500, 0, 100, 400}, true}, {{500, 0, 101, 400}, false}, {{500, 0, 0, 400}, false},
                 {{0, 300, 600, 100}, true}, {{0, 300, 600, 101}, false}, {{0, 0, 1, 0}, false}};
    for (const auto& c : cases) EXPECT_EQ(image->crop(c.rect).has_value(), c.ok);
    // A crop of the right (black) half reads the original's pixels.
    const auto right = image->crop({300, 0, 300, 400});
    ASSERT_TRUE(right.has_value());
    // At 4 bytes a pixel the crop starts 1200 bytes into the first row of the same buffer. Equal
    // pointers prove that nothing was copied.
    EXPECT_EQ(right->view().pixels, image->view().pixels + 300 * 4);
    const auto gray = right->to_gray(30, 40);
    ASSERT_TRUE(gray.has_value());
    EXPECT_LT(gray->pixels[0], 10);
}

TEST_F(CullingImageTest, GreyBitmapsHaveTheAskedSizeAndLuma) {
    const auto image = CgImage::decode_jpeg(bytes, DecodeTiming::Deferred);
    ASSERT_TRUE(image.has_value());
    EXPECT_FALSE(image->to_gray(0, 50).has_value());
    const auto gray = image->to_gray(100, 50);
    ASSERT_TRUE(gray.has_value());
    EXPECT_EQ(gray->width, 100u);
    EXPECT_EQ(gray->height, 50u);
    // A row may be longer than the picture is wide, so pixels are addressed through bytes_per_row,
    // never through the width.
    EXPECT_GE(gray->bytes_per_row, 100u);
    EXPECT_EQ(gray->pixels.size(), gray->bytes_per_row * 50);
    // The 600 columns shrink to 100, which puts the edge at column 50. Columns 10 and 90 on the
    // middle row stay clear of the blur that JPEG and scaling leave around it.
    EXPECT_GT(gray->pixels[25 * gray->bytes_per_row + 10], 240);
    EXPECT_LT(gray->pixels[25 * gray->bytes_per_row + 90], 10);
}

TEST_F(CullingImageTest, AGreyBitmapAtTheCropsOwnSizeReadsItsRowsThroughTheWholePicture) {
    // The crop's rows are 600 pixels apart in the picture it shares: 10 white columns, then
    // black, on every row.
    const auto image = CgImage::decode_jpeg(bytes, DecodeTiming::Now);
    ASSERT_TRUE(image.has_value());
    // The crop covers picture columns 290 to 329, so the edge at 300 falls on its own column 10.
    const auto crop = image->crop({290, 100, 40, 200});
    ASSERT_TRUE(crop.has_value());
    const auto gray = crop->to_gray(40, 200);
    ASSERT_TRUE(gray.has_value());
    ASSERT_EQ(gray->pixels.size(), gray->bytes_per_row * 200);
    // Row 0 would pass even with a wrong row step. If rows were stepped by the crop's 40 pixels,
    // row 1 would start at picture column 330 and its column 3 would be black instead of white.
    for (const std::size_t y : {0u, 1u, 117u, 199u}) {
        EXPECT_GT(gray->pixels[y * gray->bytes_per_row + 3], 240) << y;
        EXPECT_LT(gray->pixels[y * gray->bytes_per_row + 30], 10) << y;
    }
    // The same as the whole picture's grey at its own size over that rectangle.
    const auto whole = image->to_gray(600, 400);
    ASSERT_TRUE(whole.has_value());
    // Columns 9 and 10 are picture columns 299 and 300, the two sides of the edge, where an offset
    // of one pixel shows most clearly.
    for (const std::size_t y : {0u, 150u, 199u})
        for (const std::size_t x : {0u, 9u, 10u, 39u})
            EXPECT_EQ(gray->pixels[y * gray->bytes_per_row + x],
                      whole->pixels[(y + 100) * whole->bytes_per_row + x + 290])
                << x << "," << y;
}

TEST(CullingImage, TheGreyOfEveryColourIsItsRoundedLuma) {
    // Every red and green level beside a spread of blues and alphas, the alphas premultiplied
    // onto black: each grey level is the Rec. 709 luma rounded half away from zero.
    RgbaImage image{256, 256, std::vector<std::uint8_t>(256 * 256 * 4)};
    for (std::size_t y = 0; y < 256; ++y)
        for (std::size_t x = 0; x < 256; ++x) {
            // Column and row serve as red and green, which gives all 65,536 pairs of them. Where x
            // + y divides by 5 the alpha varies too; the other pixels are opaque.
            std::uint8_t* p = &image.pixels[(y * 256 + x) * 4];
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y);
            p[2] = std::uint8_t((x * 7 + y * 13) % 256);
            p[3] = (x + y) % 5 == 0 ? std::uint8_t((x * 3 + y) % 256) : 255;
        }
    const auto picture = CgImage::from_rgba(image);
    ASSERT_TRUE(picture.has_value());
    // The bitmap is asked for at the picture's own size, so each grey pixel comes from one colour
    // pixel and can be checked exactly.
    const auto gray = picture->to_gray(256, 256);
    ASSERT_TRUE(gray.has_value());
    std::size_t wrong = 0;
    for (std::size_t y = 0; y < 256; ++y)
        for (std::size_t x = 0; x < 256; ++x) {
            const std::uint8_t* p = &image.pixels[(y * 256 + x) * 4];
            // Premultiplying onto black scales the luma by alpha / 255. At x = 100, y = 0 the
            // pixel is (100, 0, 188) with alpha 44: the luma 34.83 becomes 6.01, so grey 6 is
            // expected.
            const double luma = (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) * p[3] / 255.0;
            if (gray->pixels[y * gray->bytes_per_row + x] != std::lround(std::min(luma, 255.0))) ++wrong;
        }
    EXPECT_EQ(wrong, 0u);
    // White stays white.
    image.pixels.assign(image.pixels.size(), 255);
    const auto white = CgImage::from_rgba(image)->to_gray(256, 256);
    EXPECT_EQ(white->pixels[0], 255);
}

TEST_F(CullingImageTest, AJpegDecodedStraightToGreyMatchesTheColourDecodesLuma) {
    // Skin and a neutral grey: the JPEG's own luma agrees with the grey of the colour decode
    // within a few levels (saturated colours differ more: other weights of the channels).
    fixtures::write_jpeg(dir / "colour.jpg", fixtures::split(64, 48, Rgba{200, 150, 120}, Rgba{90, 90, 90}));
    const auto colour = fixtures::read_bytes(dir / "colour.jpg");
    const auto luma = CgImage::decode_jpeg_gray(colour);
    ASSERT_TRUE(luma.has_value());
    EXPECT_EQ(luma->width, 64u);
    EXPECT_EQ(luma->height, 48u);
    ASSERT_EQ(luma->pixels.size(), luma->bytes_per_row * 48);
    const auto grey = CgImage::decode_jpeg(colour, DecodeTiming::Now)->to_gray(64, 48);
    // Columns 5 and 58 lie well inside the two halves. For the skin tone the Rec. 709 weights give
    // about 158 and the JPEG's own about 162, which is why 4 levels are allowed; for the neutral
    // grey the weights make no difference.
    for (const std::size_t x : {5u, 58u})
        EXPECT_NEAR(int(luma->pixels[24 * luma->bytes_per_row + x]), int(grey->pixels[24 * grey->bytes_per_row + x]), 4)
            << x;
    // Damaged, cut short, or not a JPEG at all: nothing.
    const std::vector<std::uint8_t> cut(colour.begin(), colour.begin() + std::ptrdiff_t(colour.size() / 2));
    EXPECT_FALSE(CgImage::decode_jpeg_gray(cut).has_value());
    EXPECT_FALSE(CgImage::decode_jpeg_gray(std::vector<std::uint8_t>(100, 0x41)).has_value());
    EXPECT_FALSE(CgImage::decode_jpeg_gray({}).has_value());
}

// A picture whose every pixel differs from its neighbours, of a size that is no multiple of
// the JPEG blocks: a region read a pixel off shows.
RgbaImage textured(std::uint32_t width, std::uint32_t height) {
    RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* p = &image.pixels[(y * width + x) * 4];
            // One step right adds 7 to red and one step down adds 3, before the wrap at 251, so a
            // shift either way changes the value. Blue alone would not do: it stays the same over
            // patches 5 pixels wide and 3 high.
            p[0] = std::uint8_t((x * 7 + y * 3) % 251);
            p[1] = std::uint8_t((x * x + y * 11) % 241);
            p[2] = std::uint8_t(((x / 5) ^ (y / 3)) * 13 % 256);
            p[3] = 255;
        }
    return image;
}

TEST_F(CullingImageTest, ARegionDecodeHoldsTheWholeDecodesPixelsOfItsRectangle) {
    fixtures::write_jpeg(dir / "t.jpg", textured(611, 403), {}, 90);
    // jpegtran rearranges the stored coefficients without encoding them again, so p.jpg holds the
    // same picture as t.jpg in progressive form and the same cases apply to both.
    const std::string command =
        "jpegtran -progressive -outfile '" + (dir / "p.jpg").string() + "' '" + (dir / "t.jpg").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    struct Case {
        CropRect rect;
        bool ok;
    } cases[] = {
        {{100, 50, 200, 120}, true},   // inside, off the block grid
        {{0, 0, 17, 9}, true},         // the first rows and columns
        {{590, 390, 21, 13}, true},    // the last ones
        {{500, 300, 400, 400}, true},  // past the edges: cut to the picture
        {{0, 0, 611, 403}, true},      // all of it
        {{611, 10, 5, 5}, false},      // right of the picture
        {{10, 403, 5, 5}, false},      // below it
        {{10, 10, 0, 5}, false},       // empty
    };
    for (const char* name : {"t.jpg", "p.jpg"}) {
        const auto file = fixtures::read_bytes(dir / name);
        const auto whole = CgImage::decode_jpeg_gray(file);
        ASSERT_TRUE(whole.has_value());
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << name << " " << c.rect.x << "," << c.rect.y << " " << c.rect.width << "x" << c.rect.height);
            // The callback is given the full size and returns the rectangle wanted, so a caller
            // can choose a region without knowing the dimensions beforehand.
            const auto region = CgImage::decode_jpeg_gray_region(file, [&](std::size_t w, std::size_t h) {
                EXPECT_EQ(w, 611u);
                EXPECT_EQ(h, 403u);
                return c.rect;
            });
            ASSERT_EQ(region.has_value(), c.ok);
            if (!region) continue;
            EXPECT_EQ(region->full_width, 611u);
            EXPECT_EQ(region->full_height, 403u);
            // The expected edges are cut to the picture as the decoder must cut them: for {500,
            // 300, 400, 400} the right edge is 611 rather than 900 and the bottom 403 rather than
            // 700.
            const std::size_t right = std::min<std::size_t>(c.rect.x + c.rect.width, 611);
            const std::size_t bottom = std::min<std::size_t>(c.rect.y + c.rect.height, 403);
            const GrayBitmap& b = region->bitmap;
            // Rows must match the request exactly, but the bitmap may start left of the asked
            // column and run past the right one. Callers therefore have to place pixels by
            // region->left and not by the x they asked for.
            ASSERT_LE(region->left, c.rect.x);
            ASSERT_EQ(region->top, c.rect.y);
            ASSERT_GE(region->left + b.width, right);
            ASSERT_EQ(region->top + b.height, bottom);
            ASSERT_LE(region->left + b.width, 611u);
            int differing = 0;
            // The extra columns are compared as well, each at its place in the whole picture.
            for (std::size_t y = 0; y < b.height; ++y)
                for (std::size_t x = 0; x < b.width; ++x)
                    differing += b.pixels[y * b.bytes_per_row + x] !=
                                 whole->pixels[(region->top + y) * whole->bytes_per_row + region->left + x];
            EXPECT_EQ(differing, 0);
        }
    }
    // Data that ends before the region's last row gives nothing; rows above the cut still read.
    const auto file = fixtures::read_bytes(dir / "t.jpg");
    // The first half of the file still holds the top 40 rows, while the bottom 20 lie beyond the
    // cut. The decoder thus has to judge a region by the rows it needs, not by whether the file is
    // complete.
    const std::vector<std::uint8_t> cut(file.begin(), file.begin() + std::ptrdiff_t(file.size() / 2));
    const auto bottom_rows = [](std::size_t w, std::size_t h) { return CropRect{0, h - 20, w, 20}; };
    EXPECT_FALSE(CgImage::decode_jpeg_gray_region(cut, bottom_rows).has_value());
    EXPECT_TRUE(CgImage::decode_jpeg_gray_region(cut, [](std::size_t, std::size_t) {
                    return CropRect{0, 0, 40, 40};
                }).has_value());
    EXPECT_FALSE(CgImage::decode_jpeg_gray_region(std::vector<std::uint8_t>(100, 0x41), bottom_rows).has_value());
}

TEST_F(CullingImageTest, AReducedDecodeFittedIsTheThumbnail) {
    fixtures::write_jpeg(dir / "t.jpg", textured(600, 400), {}, 90);
    const auto file = fixtures::read_bytes(dir / "t.jpg");
    // The smallest eighth of the size whose long edge reaches the asked one: 2/8 reaches 150,
    // 160 takes 3/8; larger than the picture, the full size.
    for (auto [asked, width] : {std::pair{150, 150u}, {160, 225u}, {599, 600u}, {5000, 600u}}) {
        SCOPED_TRACE(asked);
        const auto reduced = CgImage::jpeg_reduced(file, asked);
        ASSERT_TRUE(reduced.has_value());
        // For 599 the step below, 7/8, gives 525 and falls short, so the full 600 is used. The
        // reduced picture may be larger than asked; fitted() brings it down to the final size.
        EXPECT_EQ(reduced->width(), width);
        const auto fitted = reduced->fitted(asked);
        const auto thumbnail = CgImage::jpeg_thumbnail(file, asked);
        ASSERT_TRUE(fitted.has_value() && thumbnail.has_value());
        ASSERT_EQ(fitted->width(), thumbnail->width());
        ASSERT_EQ(fitted->height(), thumbnail->height());
        // The two pictures may have different strides, so they are compared row by row over the
        // visible width * 4 bytes, leaving out anything after it.
        const RgbaView a = fitted->view(), b = thumbnail->view();
        int differing = 0;
        for (std::size_t y = 0; y < a.height; ++y)
            differing += std::memcmp(a.pixels + y * a.stride, b.pixels + y * b.stride, a.width * 4) != 0;
        EXPECT_EQ(differing, 0);
    }
    const auto image = CgImage::jpeg_reduced(file, 600);
    ASSERT_TRUE(image.has_value());
    const auto same = image->fitted(900);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->view().pixels, image->view().pixels) << "never enlarged, never copied";
    // The long edge is the crop's own: 400 high becomes 200, and the width follows from 300 to
    // 150.
    const auto half = image->crop({0, 0, 300, 400})->fitted(200);
    ASSERT_TRUE(half.has_value());
    EXPECT_EQ(half->width(), 150u);
    EXPECT_EQ(half->height(), 200u);
    EXPECT_FALSE(image->fitted(0).has_value());
    EXPECT_FALSE(CgImage::jpeg_reduced(file, 0).has_value());
    EXPECT_FALSE(CgImage::jpeg_reduced(std::vector<std::uint8_t>(100, 0x41), 100).has_value());
}

TEST_F(CullingImageTest, ThumbnailsAreNeverEnlargedAndBadBytesGiveNothing) {
    const auto small = CgImage::jpeg_thumbnail(bytes, 150);
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->width(), 150u);
    EXPECT_EQ(small->height(), 100u);
    const auto same = CgImage::jpeg_thumbnail(bytes, 4000);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->width(), 600u);
    const std::vector<std::uint8_t> junk(100, 0x41);
    EXPECT_FALSE(CgImage::decode_jpeg(junk, DecodeTiming::Now).has_value());
    EXPECT_FALSE(CgImage::jpeg_thumbnail(junk, 100).has_value());
}

// Entropy-coded data the decoder cannot follow is a damaged picture, whichever decoder reads
// it; bytes the camera left before the end marker are not.
TEST_F(CullingImageTest, ADamagedJpegGivesNothingLikeACutOneAndPaddingBeforeTheEndIsRead) {
    fixtures::write_jpeg(dir / "textured.jpg", textured(640, 480), {}, 90);
    const auto good = fixtures::read_bytes(dir / "textured.jpg");
    const auto damaged = fixtures::damage_entropy_data(good);
    // These two checks make sure that the damage changed the bytes without shortening the file;
    // otherwise the case would repeat the good file or the cut one.
    ASSERT_EQ(damaged.size(), good.size());
    ASSERT_NE(damaged, good);
    // The last two bytes are the end marker FF D9. They are taken off, eight zero bytes are added,
    // and the marker is put back, so the padding sits between the picture data and the end.
    std::vector<std::uint8_t> padded(good.begin(), good.end() - 2);
    padded.insert(padded.end(), {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xD9});
    const auto whole_region = [](std::size_t w, std::size_t h) { return CropRect{0, 0, w, h}; };
    const auto top_rows = [](std::size_t w, std::size_t) { return CropRect{0, 0, w, 16}; };
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* bytes;
        bool reads;
    } cases[] = {{"good", &good, true}, {"damaged", &damaged, false}, {"padded", &padded, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CgImage::decode_jpeg(*c.bytes, DecodeTiming::Now).has_value(), c.reads);
        EXPECT_EQ(CgImage::jpeg_thumbnail(*c.bytes, 160).has_value(), c.reads);
        EXPECT_EQ(CgImage::jpeg_reduced(*c.bytes, 200).has_value(), c.reads);
        EXPECT_EQ(CgImage::decode_jpeg_gray(*c.bytes).has_value(), c.reads);
        EXPECT_EQ(CgImage::decode_jpeg_gray_region(*c.bytes, whole_region).has_value(), c.reads);
    }
    // The rows above the damage are whole: a region that ends there still reads.
    EXPECT_TRUE(CgImage::decode_jpeg_gray_region(damaged, top_rows).has_value());
}

TEST_F(CullingImageTest, EncodeWritesTheClampedOrientation) {
    const auto image = CgImage::jpeg_thumbnail(bytes, 60);
    ASSERT_TRUE(image.has_value());
    // EXIF orientations run from 1 to 8, so 0 is raised to 1 and 12 lowered to 8.
    for (auto [given, written] : {std::pair{0, 1}, {6, 6}, {12, 8}}) {
        SCOPED_TRACE(given);
        const auto jpeg = encode_jpeg(*image, std::uint8_t(given), 0.85);
        ASSERT_TRUE(jpeg.has_value());
        fixtures::write_bytes(dir / "e.jpg", *jpeg);
        const auto decoded = decode_image_with_profile(dir / "e.jpg");
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->orientation, written);
        // The width stays 60 even for orientation 6, a quarter turn: the decode reports the tag
        // and leaves the pixels as stored.
        EXPECT_EQ(decoded->width, 60u);
    }
}

TEST_F(CullingImageTest, EmbeddedPreviewOfAnOrdinaryImageTurnsOnlyWhenAsked) {
    // The # makes exiftool take 6 as the raw tag value instead of a description. As 6 is a quarter
    // turn, the stored 300 × 200 preview becomes 200 × 300 when upright; the limit of 300 applies
    // to the long edge either way.
    fixtures::exiftool(dir / "frame.jpg", {"-Orientation#=6"});
    const auto upright = CgImage::embedded_preview(dir / "frame.jpg", 300, Orientation::Upright);
    const auto stored = CgImage::embedded_preview(dir / "frame.jpg", 300, Orientation::AsStored);
    ASSERT_TRUE(upright.has_value() && stored.has_value());
    EXPECT_EQ(upright->width(), 200u);
    EXPECT_EQ(upright->height(), 300u);
    EXPECT_EQ(stored->width(), 300u);
    EXPECT_FALSE(CgImage::embedded_preview(dir / "missing.cr2", 300, Orientation::Upright).has_value());
}

TEST_F(CullingImageTest, CaptureProperties) {
    // The values are awkward on purpose: blanks around the date and the model are trimmed, a
    // serial number of blanks alone and an ISO of 0 count as missing, and the fraction stays text
    // so that 07 keeps its zero. Orientation 9 reads as 1, unlike in encode_jpeg, which clamps to
    // the nearest end.
    fixtures::exiftool(dir / "frame.jpg", {"-DateTimeOriginal= 2024:01:02 03:04:05 ", "-SubSecTimeOriginal=07",
                                           "-SerialNumber=   ", "-Model=  Body X ", "-OwnerName=Ann", "-ISO=0",
                                           "-FocalLengthIn35mmFormat=50", "-Orientation#=9"});
    const auto properties = capture::read_capture_properties(dir / "frame.jpg");
    ASSERT_TRUE(properties.has_value());
    EXPECT_EQ(properties->date_time_original, "2024:01:02 03:04:05");
    EXPECT_EQ(properties->subsec_time_original, "07");
    EXPECT_EQ(properties->body_serial_number, std::nullopt);
    EXPECT_EQ(properties->camera_model, "Body X");
    EXPECT_EQ(properties->owner_name, "Ann");
    EXPECT_EQ(properties->iso, std::nullopt);
    EXPECT_EQ(properties->focal_length_35mm, 50u);
    EXPECT_EQ(properties->orientation, 1);

    // The same file with valid values: 8, the top of the range, must come through unchanged, and
    // the new ISO replaces the missing one.
    fixtures::exiftool(dir / "frame.jpg", {"-ISO=200", "-Orientation#=8"});
    const auto again = capture::read_capture_properties(dir / "frame.jpg");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->iso, 200u);
    EXPECT_EQ(again->orientation, 8);
    EXPECT_FALSE(capture::read_capture_properties(dir / "missing.jpg").has_value());
}

}  // namespace
}  // namespace folio_harbor::image_io
