// Photo decoding for renders: the decoder chosen by the file name, orientation, channels,
// the pixel cap checked before allocation, error texts naming the file, the pixel rectangle
// of a crop and the region resize (which cuts a window around the box and must give the
// result of the whole photo).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "image_io/fixtures.hpp"
#include "image_io/resample.hpp"
#include "rasterizer/decode.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::rasterizer_decode_test {
namespace {

using namespace rasterizer;
using image_io::RgbaImage;
namespace fixtures = image_io::fixtures;

// 4 x 2 pixels: red, green / blue, white columns; every pixel distinct by its place.
RgbaImage corners() {
    RgbaImage image{4, 2, std::vector<std::uint8_t>(4 * 2 * 4)};
    // Pixel i is (30i, 255 - 30i, 7i). The largest value, 30 * 7 = 210, still fits a byte, so
    // nothing wraps and no two pixels are alike.
    for (std::uint32_t i = 0; i < 8; ++i) {
        image.pixels[i * 4] = std::uint8_t(i * 30);
        image.pixels[i * 4 + 1] = std::uint8_t(255 - i * 30);
        image.pixels[i * 4 + 2] = std::uint8_t(i * 7);
        image.pixels[i * 4 + 3] = 255;
    }
    return image;
}

// Steps by the photo's own channel count, so it reads RGB and RGBA alike and leaves alpha out. The
// index counts full rows, so the photo must hold all of its columns.
std::vector<int> rgb(const DecodedPhoto& photo, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &photo.pixels()[(std::size_t(y) * photo.width() + x) * photo.channels()];
    return {p[0], p[1], p[2]};
}

TEST(DecodePhoto, DecoderChosenByTheFileName) {
    const std::pair<const char*, bool> cases[] = {
        {"IMG_0001.HEIC", true}, {"a/b/x.heif", true}, {"x.AvIf", true},  {"photo.heic.jpg", false}, {".heic", false},
        {"x.jpg", false},        {"noext", false},     {"dir/..", false}, {"x.heics", false},        {"x.", false},
    };
    for (const auto& [name, platform] : cases) EXPECT_EQ(uses_platform_decoder(name), platform) << name;
}

TEST(DecodePhoto, OrientationTurnsThePictureUpright) {
    test_support::ScratchDir dir;
    fixtures::write_png(dir / "c.png", corners());
    // Orientation 1 leaves the stored order alone, so this decode serves as the reference for all
    // the turned ones.
    const auto stored = decode_photo(dir / "c.png", 1);
    ASSERT_TRUE(stored.has_value()) << stored.error().message();
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return rgb(*stored, x, y); };
    struct Case {
        std::uint8_t orientation;
        std::uint32_t width, height;
        // Where stored pixel (0, 0) and (3, 1) land.
        std::pair<std::uint32_t, std::uint32_t> first, last;
    };
    // Values outside 1 to 8, here 0 and 9, act like 1. From 5 on, width and height change places.
    // For 6, a quarter turn clockwise, the stored top left pixel lands at the top right, (1, 0),
    // and the stored bottom right at the bottom left, (0, 3). Two opposite corners together with
    // the size are enough to tell the eight orientations apart.
    const Case cases[] = {
        {1, 4, 2, {0, 0}, {3, 1}}, {0, 4, 2, {0, 0}, {3, 1}}, {9, 4, 2, {0, 0}, {3, 1}}, {2, 4, 2, {3, 0}, {0, 1}},
        {3, 4, 2, {3, 1}, {0, 0}}, {4, 4, 2, {0, 1}, {3, 0}}, {5, 2, 4, {0, 0}, {1, 3}}, {6, 2, 4, {1, 0}, {0, 3}},
        {7, 2, 4, {1, 3}, {0, 0}}, {8, 2, 4, {0, 3}, {1, 0}},
    };
    for (const Case& c : cases) {
        const auto turned = decode_photo(dir / "c.png", c.orientation);
        ASSERT_TRUE(turned.has_value());
        EXPECT_EQ(turned->width(), c.width) << int(c.orientation);
        EXPECT_EQ(turned->height(), c.height) << int(c.orientation);
        EXPECT_EQ(rgb(*turned, c.first.first, c.first.second), at(0, 0)) << int(c.orientation);
        EXPECT_EQ(rgb(*turned, c.last.first, c.last.second), at(3, 1)) << int(c.orientation);
    }
}

// Results have three or four channels of 8 bits, whatever the file holds: grey is spread over
// three channels, 16-bit samples are reduced, and alpha appears for the file with a half
// transparent side. JPEG is lossy, so its colours would not survive an exact comparison.
TEST(DecodePhoto, ChannelsFollowTheFile) {
    test_support::ScratchDir dir;
    fixtures::write_png(dir / "grey.png", fixtures::split(8, 4, {40, 40, 40}, {200, 200, 200}), 8, true);
    fixtures::write_png(dir / "alpha.png", fixtures::split(8, 4, {255, 0, 0, 128}, {0, 0, 255, 255}));
    fixtures::write_png(dir / "deep.png", fixtures::split(8, 4, {255, 0, 0}, {0, 0, 255}), 16);
    fixtures::write_jpeg(dir / "photo.jpg", fixtures::split(16, 8, {255, 0, 0}, {0, 0, 255}));
    const auto grey = decode_photo(dir / "grey.png", 1);
    ASSERT_TRUE(grey.has_value());
    EXPECT_FALSE(grey->has_alpha());
    EXPECT_EQ(grey->pixels().size(), 8u * 4 * 3);
    EXPECT_EQ(rgb(*grey, 7, 0), (std::vector<int>{200, 200, 200}));
    const auto alpha = decode_photo(dir / "alpha.png", 1);
    ASSERT_TRUE(alpha.has_value());
    EXPECT_TRUE(alpha->has_alpha());
    EXPECT_EQ(alpha->pixels()[3], 128);
    const auto deep = decode_photo(dir / "deep.png", 1);
    ASSERT_TRUE(deep.has_value());
    EXPECT_FALSE(deep->has_alpha());
    EXPECT_EQ(rgb(*deep, 0, 0), (std::vector<int>{255, 0, 0}));
    const auto jpeg = decode_photo(dir / "photo.jpg", 1);
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_FALSE(jpeg->has_alpha());
    EXPECT_EQ(jpeg->width(), 16u);
}

TEST(DecodePhoto, HeifAlwaysComesAsRgba) {
    test_support::ScratchDir dir;
    fixtures::write_heic(dir / "p.heic", fixtures::split(64, 32, {255, 0, 0}, {0, 0, 255}));
    // Orientation 6 would turn 64 x 32 into 32 x 64 if it were applied. The picture is opaque, yet
    // the result still has an alpha channel.
    const auto photo = decode_photo(dir / "p.heic", 6);
    ASSERT_TRUE(photo.has_value()) << photo.error().message();
    EXPECT_TRUE(photo->has_alpha());
    // The decoder's pixels are upright already; the orientation is not applied again.
    EXPECT_EQ(photo->width(), 64u);
    EXPECT_EQ(photo->height(), 32u);
}

TEST(DecodePhoto, FailuresNameTheFile) {
    test_support::ScratchDir dir;
    // The name promises a JPEG but the content is plain text, so the failure comes from reading
    // the content.
    const std::string text = dir.file("notes.jpg", "not a picture at all");
    const auto not_image = decode_photo(text, 1);
    ASSERT_FALSE(not_image.has_value());
    EXPECT_EQ(not_image.error().kind(), RasterizeError::Kind::ImageDecode);
    EXPECT_TRUE(not_image.error().message().starts_with("image decode failed for " + text + ": "))
        << not_image.error().message();

    const auto missing = decode_photo(dir / "gone.png", 1);
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().message().starts_with("image decode failed for " + (dir / "gone.png").string()));

    // The header's size is refused before any pixel memory is asked for.
    fixtures::write_bytes(dir / "bomb.png", fixtures::png_header_only(65'536, 2));
    const auto bomb = decode_photo(dir / "bomb.png", 1);
    ASSERT_FALSE(bomb.has_value());
    EXPECT_EQ(bomb.error().kind(), RasterizeError::Kind::ImageDecode);
    fixtures::write_bytes(dir / "wide.png", fixtures::png_header_only(30'000, 20'000));
    EXPECT_EQ(decode_photo(dir / "wide.png", 1).error().kind(), RasterizeError::Kind::ImageDecode);
}

// Unlike decode_photo, the decode for copying hands back the embedded profile and keeps 16-bit
// samples at full depth.
TEST(DecodePhoto, CopyKeepsDepthAndProfile) {
    test_support::ScratchDir dir;
    const auto icc = fixtures::srgb_icc();
    fixtures::write_jpeg(dir / "tagged.jpg", fixtures::split(16, 8, {255, 0, 0}, {0, 0, 255}), icc);
    fixtures::write_png(dir / "deep.png", fixtures::split(8, 4, {255, 0, 0}, {0, 0, 255}), 16);
    // This has to run before exiftool writes an orientation into the same file further down.
    // Orientation 6 turns 16 x 8 into 8 x 16.
    const auto tagged = decode_photo_for_copy(dir / "tagged.jpg", 6);
    ASSERT_TRUE(tagged.has_value()) << tagged.error().message();
    ASSERT_TRUE(tagged->icc_profile.has_value());
    EXPECT_EQ(*tagged->icc_profile, icc);
    EXPECT_EQ(tagged->image.width, 8u);  // turned by the orientation given
    const auto deep = decode_photo_for_copy(dir / "deep.png", 0);
    ASSERT_TRUE(deep.has_value());
    EXPECT_EQ(deep->image.layout, color::PixelLayout::Rgba16);
    EXPECT_FALSE(deep->icc_profile.has_value());

    // 0 and 1 take the file's own orientation.
    fixtures::exiftool(dir / "tagged.jpg", {"-Orientation#=8"});
    EXPECT_EQ(decode_photo_for_copy(dir / "tagged.jpg", 0)->image.width, 8u);
    EXPECT_EQ(decode_photo_for_copy(dir / "tagged.jpg", 1)->image.width, 8u);
    // 9 does not fall back to the file's tag: the picture stays as stored, 16 wide.
    EXPECT_EQ(decode_photo_for_copy(dir / "tagged.jpg", 9)->image.width, 16u);
}

TEST(DecodedPhotoRecord, WithChannelsChecksTheBuffer) {
    // An empty buffer is the right size for 0 x 3, so only the check for zero dimensions can
    // refuse this.
    EXPECT_EQ(DecodedPhoto::with_channels(0, 3, {}, false).error().message(),
              "invalid geometry: decoded image has zero dimensions");
    // 2 x 2 pixels with alpha need 2 * 2 * 4 = 16 bytes; without alpha the 12 bytes below are
    // exact.
    EXPECT_EQ(DecodedPhoto::with_channels(2, 2, std::vector<std::uint8_t>(15), true).error().message(),
              "invalid geometry: decoded image buffer is 15 bytes, expected 16");
    EXPECT_TRUE(DecodedPhoto::with_channels(2, 2, std::vector<std::uint8_t>(12), false).has_value());
}

// The input is in fractions of the photo and the result in whole pixels, never smaller than 1 x 1
// and never past an edge.
TEST(DecodedPhotoRecord, SourceRectStaysInsideThePhoto) {
    const auto photo = *DecodedPhoto::with_channels(100, 50, std::vector<std::uint8_t>(100 * 50 * 3), false);
    struct Case {
        double x, y, w, h;
        PixelRect want;
    };
    // On 100 x 50, x = 0.99 starts at column 99, so the full width asked for shrinks to 1. A start
    // of -1 moves to 0, and y = 2 moves to the last row, 49. Halves round up: 0.005 * 100 = 0.5
    // becomes 1. NaN in every field gives the single pixel at the origin.
    const Case cases[] = {
        {0, 0, 0, 0, {0, 0, 1, 1}},
        {0.99, 0, 1, 1, {99, 0, 1, 50}},
        {-1, 2, 1, 1, {0, 49, 100, 1}},
        {0.25, 0.5, 0.5, 0.5, {25, 25, 50, 25}},
        {0.005, 0.01, 0.3, 0.3, {1, 1, 30, 15}},
        {NAN, NAN, NAN, NAN, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(photo.source_rect(c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y << "," << c.w << "," << c.h;
    }
}

// A photo of smooth, position-dependent colours, RGB or RGBA.
DecodedPhoto gradient_photo(std::uint32_t w, std::uint32_t h, bool alpha) {
    const std::uint32_t ch = alpha ? 4 : 3;
    std::vector<std::uint8_t> pixels(std::size_t(w) * h * ch);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // The row offset is computed in size_t, so large sizes do not overflow 32 bits.
            std::uint8_t* p = &pixels[(std::size_t(y) * w + x) * ch];
            p[0] = std::uint8_t((x * 7 + y * 3) % 256);
            p[1] = std::uint8_t((x * x + y) % 256);
            p[2] = std::uint8_t((y * 11) % 256);
            // Alpha runs from 128 to 255, so no pixel is fully transparent and each colour keeps
            // some weight when resampled.
            if (alpha) p[3] = std::uint8_t(128 + (x + y) % 128);
        }
    }
    // The result is taken without a check because the buffer was sized from the same w, h and
    // channel count. Both sizes must be above zero, or with_channels refuses.
    return *DecodedPhoto::with_channels(w, h, std::move(pixels), alpha);
}

// resize_region must give, byte for byte, what the general resampler gives for the same box on the
// whole photo. Any window it cuts therefore has to include the neighbours that the filter reads
// around the box.
TEST(ResizeRegion, MatchesTheResamplerOnTheWholePhoto) {
    for (const bool alpha : {false, true}) {
        const DecodedPhoto photo = gradient_photo(120, 90, alpha);
        std::vector<std::uint8_t> rgba(120 * 90 * 4);
        for (std::size_t i = 0; i < 120 * 90; ++i) {
            // The resampler takes RGBA, so RGB photos are widened with an alpha of 255.
            for (std::uint32_t c = 0; c < 3; ++c) rgba[i * 4 + c] = photo.pixels()[i * photo.channels() + c];
            rgba[i * 4 + 3] = alpha ? photo.pixels()[i * 4 + 3] : 255;
        }
        // A view onto rgba with rows of 480 bytes; the buffer has to stay alive and unchanged
        // while the cases run.
        const image_io::RgbaView whole{rgba.data(), 120, 90, 120 * 4};
        struct Case {
            CropBox box;
            std::uint32_t w, h;
        };
        // The fractional start of 30.5, 20.25 puts the box between pixels. The last box ends
        // exactly at 120 x 90, where the filter finds no neighbours beyond the edge.
        const Case cases[] = {
            {{30.5, 20.25, 40, 30}, 13, 9},   // reduced
            {{30.5, 20.25, 40, 30}, 97, 71},  // enlarged
            {{0, 0, 120, 90}, 37, 29},        // the whole photo
            {{100, 70, 20, 20}, 50, 50},      // against the far corner
        };
        for (const Case& c : cases) {
            const auto got = resize_region(photo, c.box, c.w, c.h);
            ASSERT_TRUE(got.has_value()) << got.error().message();
            const auto want =
                image_io::resize_rgba(whole, {c.box.left, c.box.top, c.box.width, c.box.height}, c.w, c.h);
            EXPECT_EQ(*got, want) << "box at " << c.box.left << "," << c.box.top << " to " << c.w << "x" << c.h
                                  << (alpha ? " with alpha" : "");
        }
    }
}

TEST(ResizeRegion, SizesAndRefusals) {
    const DecodedPhoto photo = gradient_photo(10, 10, false);
    // A target of 0 x 0 is raised to one pixel. The output is RGBA even for a photo without alpha,
    // hence 4 bytes ending in 255.
    const auto one = resize_region(photo, {0, 0, 10, 10}, 0, 0);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->size(), 4u);
    EXPECT_EQ((*one)[3], 255);
    // The photo is 10 x 10. A start at 11 is outside, while 5 + 6 = 11 has a valid start but runs
    // one column too far, which gives a different message.
    const std::pair<CropBox, const char*> refused[] = {
        {{-1, 0, 5, 5}, "Position of the crop box is out of the image boundaries"},
        {{11, 0, 1, 1}, "Position of the crop box is out of the image boundaries"},
        {{5, 5, 6, 1}, "Size of the crop box is out of the image boundaries"},
        {{0, 0, -2, 3}, "Width or height of the crop box is less than zero"},
    };
    for (const auto& [box, reason] : refused) {
        const auto r = resize_region(photo, box, 4, 4);
        ASSERT_FALSE(r.has_value()) << reason;
        EXPECT_EQ(r.error().message(), std::string("invalid geometry: Source cropping option is invalid: ") + reason);
    }
}

// A photo with detail everywhere (grain over gradients), so that a decode that differs at
// the edge of its columns would show in the resampled crop.
RgbaImage grainy(std::uint32_t w, std::uint32_t h) {
    RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 255)};
    // A fixed seed gives the same grain on every run. It must not be 0, because the shifts and
    // XORs below would then yield 0 forever.
    std::uint32_t state = 0x9E3779B9U;
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        const std::uint32_t x = std::uint32_t(i % w), y = std::uint32_t(i / w);
        // The sum may pass 255 near the right edge, where the cast wraps it to a dark value: 254 +
        // 31 = 285 becomes 29. That adds to the detail.
        image.pixels[i * 4] = std::uint8_t(x * 255 / w + (state & 31));
        image.pixels[i * 4 + 1] = std::uint8_t(y * 200 / h + (state >> 8 & 31));
        // Tiles of 7 x 5 pixels alternate between 0 and 120, with grain of up to 63 on top, so
        // blue stays at 183 or less.
        image.pixels[i * 4 + 2] = std::uint8_t((x / 7 + y / 5) % 2 * 120 + (state >> 16 & 63));
    }
    return image;
}

// An upright JPEG decoded as the columns its crops show resamples to exactly the pixels of
// a decode of every column, reduced or not, baseline, progressive or grey; a turned one is
// decoded whole.
TEST(DecodePhoto, SomeColumnsResampleAsEveryColumnDoes) {
    const test_support::ScratchDir dir;
    fixtures::write_jpeg(dir.path("p.jpg"), grainy(640, 400));
    // jpegtran rewrites the stored coefficients without decoding to pixels, so both variants
    // derive from p.jpg with no second lossy step. The tool has to be installed, or the test stops
    // here.
    for (const auto& [name, option] : {std::pair{"progressive.jpg", "-progressive"}, {"grey.jpg", "-grayscale"}}) {
        const std::string command =
            "jpegtran " + std::string(option) + " -outfile '" + dir.path(name) + "' '" + dir.path("p.jpg") + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    struct Case {
        double left, right;  // the columns the crops show
        double need_width;   // pixels of the whole photo needed
        std::uint32_t out_w, out_h;
    };
    const Case cases[] = {
        {0.3, 0.7, 640, 256, 400},    // the middle at full size
        {0.3, 0.7, 300, 100, 180},    // reduced to 3/8 or 4/8
        {0.0, 0.35, 200, 60, 120},    // against the left edge, reduced
        {0.62, 1.0, 640, 300, 500},   // against the right edge, enlarged
        {0.41, 0.47, 1280, 90, 800},  // a narrow strip, enlarged
    };
    for (const char* file : {"p.jpg", "progressive.jpg", "grey.jpg"}) {
        for (const Case& c : cases) {
            // The height follows the 640 x 400 shape: a width of 300 needs 187.5 rows. Only the
            // column range differs between the two requests, so any difference in the results
            // comes from it.
            const DecodeNeed some{c.need_width, c.need_width * 400 / 640, c.left, c.right};
            const DecodeNeed every{c.need_width, c.need_width * 400 / 640, 0, 1};
            auto held = decode_photo(dir.path(file), 1, some);
            auto whole = decode_photo(dir.path(file), 1, every);
            ASSERT_TRUE(held && whole) << file << " " << c.left;
            // Width and height describe the whole photo at its decoded scale even when only some
            // columns are held, so fractions mean the same in both.
            EXPECT_EQ(held->width(), whole->width());
            EXPECT_EQ(held->height(), whole->height());
            EXPECT_TRUE(whole->whole());
            // The held window must really be narrower. The 64 leaves room for columns decoded
            // beside those asked for: at 640 wide, 0.3 to 0.7 allows fewer than 320.
            EXPECT_LT(held->window_width(), whole->width() * (c.right - c.left) + 64) << c.left;
            // Both photos have the same size, so this one rectangle serves for both. At 640 x 400,
            // 0.3 to 0.7 becomes column 192 with a width of 256.
            const PixelRect r = held->source_rect(c.left, 0.1, c.right - c.left, 0.8);
            const CropBox box{double(r.x), double(r.y), double(r.width), double(r.height)};
            const auto from_held = resize_region(*held, box, c.out_w, c.out_h);
            const auto from_whole = resize_region(*whole, box, c.out_w, c.out_h);
            // Reports the error of whichever resize failed; the message is evaluated only on
            // failure.
            ASSERT_TRUE(from_held && from_whole) << (from_held ? from_whole : from_held).error().message();
            // The bytes must be identical, with no tolerance. A window that cut off neighbours
            // needed by the filter would show at its left or right edge.
            EXPECT_TRUE(*from_held == *from_whole)
                << file << " " << c.left << ".." << c.right << " for " << c.need_width;
        }
    }
    // Turned by its orientation, the stored columns are not the upright ones.
    auto turned = decode_photo(dir.path("p.jpg"), 6, DecodeNeed{200, 320, 0.3, 0.7});
    ASSERT_TRUE(turned);
    EXPECT_TRUE(turned->whole());
}

TEST(DecodedPhotoRecord, HeldColumnsAreChecked) {
    // The arguments are the photo's width and height, then the first held column and the number of
    // held columns. 6 + 5 = 11 exceeds 10, while 30 bytes would be right for 5 x 2 RGB, so only
    // the position is at fault.
    EXPECT_EQ(DecodedPhoto::with_window(10, 2, 6, 5, std::vector<std::uint8_t>(30), false).error().message(),
              "invalid geometry: decoded columns lie outside the image");
    // Columns 6 to 9 fit, but 4 x 2 x 3 makes 24 bytes.
    EXPECT_EQ(DecodedPhoto::with_window(10, 2, 6, 4, std::vector<std::uint8_t>(30), false).error().message(),
              "invalid geometry: decoded image buffer is 30 bytes, expected 24");
    // Holds columns 4 to 7 of ten.
    const DecodedPhoto photo = *DecodedPhoto::with_window(10, 2, 4, 4, std::vector<std::uint8_t>(24, 9), false);
    EXPECT_FALSE(photo.whole());
    // A box that covers exactly the held columns is accepted.
    EXPECT_TRUE(resize_region(photo, {4, 0, 4, 2}, 2, 1).has_value());
    // Both boxes lie inside the 10 x 2 photo, so the general bounds checks let them through. The
    // first starts one column before the window, the second ends one column after it, and each
    // must be refused because those pixels are not held.
    for (const CropBox box : {CropBox{3, 0, 2, 2}, CropBox{5, 0, 4, 2}}) {
        const auto r = resize_region(photo, box, 2, 1);
        ASSERT_FALSE(r.has_value()) << box.left;
        EXPECT_EQ(r.error().message(),
                  "invalid geometry: Source cropping option is invalid: the crop box lies outside the decoded columns");
    }
}

}  // namespace
}  // namespace folio_harbor::rasterizer_decode_test
