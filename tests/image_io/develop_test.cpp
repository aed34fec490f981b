/*
 * Renders, strips and resizes a tagged camera-like JPEG and checks the pixels and metadata that
 * come out. SetUp builds the 600x400 file with orientation 6 and a location, and keeps both its
 * path and its bytes, since DevelopSource accepts either. Results that are JPEG bytes are written
 * back to the scratch directory, where the decoder and exiftool read them. Unusable input is
 * expected to come back as an error text or an empty optional.
 */
#include "image_io/develop.hpp"

#include <gtest/gtest.h>

#include "image_io/fixtures.hpp"
#include "image_io/probe.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::image_io::develop {
namespace {

using fixtures::Rgba;
using metadata::GpsPolicy;

class DevelopTest : public ::testing::Test {
protected:
    void SetUp() override {
        source = dir / "camera.jpg";
        fixtures::write_jpeg(source, fixtures::split(600, 400, Rgba{230, 10, 10}, Rgba{10, 10, 230}));
        // Orientation and location go into both Exif and XMP, so code that updates or removes just
        // one of the two copies fails the tests.
        fixtures::exiftool(source, {"-Orientation#=6", "-XMP-tiff:Orientation#=6", "-Make=Maker", "-Model=Body",
                                    "-GPSLatitude=47.5", "-GPSLatitudeRef=N", "-GPSLongitude=8.5", "-GPSLongitudeRef=E",
                                    "-XMP-exif:GPSLatitude=47.5N", "-XMP-exif:GPSLongitude=8.5E"});
        // Read after exiftool has run, so the bytes carry the same tags as the file.
        bytes = fixtures::read_bytes(source);
    }

    std::filesystem::path written(const std::vector<std::uint8_t>& jpeg, const char* name) {
        const auto path = dir / name;
        fixtures::write_bytes(path, jpeg);
        return path;
    }

    // With -n exiftool prints raw numbers, so an orientation compares as 6 and not as a phrase;
    // the line end it adds is cut off.
    std::string tag(const std::filesystem::path& file, const char* name) {
        auto text = fixtures::exiftool_read(file, {"-s3", "-n", name});
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // A group or tag name containing GPS is enough, which covers the Exif and XMP copies in one
    // search.
    bool has_location(const std::filesystem::path& file) {
        return fixtures::exiftool_read(file, {"-a", "-G", "-s", "-gps:all", "-xmp:all"}).find("GPS") !=
               std::string::npos;
    }

    test_support::ScratchDir dir;
    std::filesystem::path source;
    std::vector<std::uint8_t> bytes;
};

TEST_F(DevelopTest, RenderAtAndBelowTheLimit) {
    // The picture is turned only when it is resized: 600x400 limited to 300 becomes 300x200, then
    // upright 200x300 with orientation 1. The other rows keep the stored size and the tag.
    struct Case {
        const char* name;
        SizeLimit limit;
        std::int32_t max;
        std::uint32_t width, height;
        const char* orientation;
    } cases[] = {
        {"max above the long edge", SizeLimit::On, 1000, 600, 400, "6"},
        {"max equal to the long edge", SizeLimit::On, 600, 600, 400, "6"},
        {"limit off", SizeLimit::Off, 300, 600, 400, "6"},
        {"downscaled", SizeLimit::On, 300, 200, 300, "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto jpeg = render_jpeg(DevelopSource(source), c.limit, c.max, GpsPolicy::Remove, 0.9);
        ASSERT_TRUE(jpeg.has_value()) << jpeg.error();
        const auto file = written(*jpeg, "out.jpg");
        const auto decoded = decode_image_with_profile(file);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, c.width);
        EXPECT_EQ(decoded->height, c.height);
        // A leftover 6 in either copy could make a viewer turn the upright picture a second time.
        EXPECT_EQ(tag(file, "-EXIF:Orientation"), c.orientation);
        EXPECT_EQ(tag(file, "-XMP-tiff:Orientation"), c.orientation);
        EXPECT_EQ(tag(file, "-Make"), "Maker");
        EXPECT_FALSE(has_location(file));
    }
    // The downscaled copy is upright: the stored left (red) half is now on top.
    const auto small =
        render_jpeg(DevelopSource(std::span<const std::uint8_t>(bytes)), SizeLimit::On, 300, GpsPolicy::Keep, 0.9);
    ASSERT_TRUE(small.has_value());
    const auto decoded = decode_image_rgba(written(*small, "small.jpg"));
    ASSERT_TRUE(decoded.has_value());
    // Row 20, column 100 of the 200x300 result is well above the seam at row 150; a turn the wrong
    // way would put blue there.
    EXPECT_GT(decoded->pixels[(20 * 200 + 100) * 4], 200);
    EXPECT_TRUE(has_location(dir / "small.jpg"));
}

TEST_F(DevelopTest, WithoutGpsKeepsThePixelsAndTheRest) {
    const auto stripped = without_gps(bytes);
    ASSERT_TRUE(stripped.has_value()) << stripped.error();
    const auto file = written(*stripped, "stripped.jpg");
    EXPECT_FALSE(has_location(file));
    EXPECT_EQ(tag(file, "-Model"), "Body");
    EXPECT_EQ(tag(file, "-EXIF:Orientation"), "6");
    // Identical pixels show that the picture was not compressed again, which would be likely to
    // shift some values.
    EXPECT_EQ(decode_image_with_profile(file)->pixels, decode_image_with_profile(source)->pixels);

    const std::vector<std::uint8_t> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    EXPECT_EQ(without_gps(text).error(), "unreadable image");
    EXPECT_EQ(without_gps({}).error(), "unreadable image");
}

TEST_F(DevelopTest, OpaqueSrgbPixelsAndSizes) {
    auto transparent = fixtures::split(30, 20, Rgba{10, 200, 10, 0}, Rgba{200, 10, 10, 128});
    fixtures::write_png(dir / "t.png", transparent);
    // The limit of 4000 is above the long edge of 30, so the picture must not be enlarged.
    const auto rgba = srgb_rgba(DevelopSource(dir / "t.png"), 4000);
    ASSERT_TRUE(rgba.has_value()) << rgba.error();
    EXPECT_EQ(rgba->width, 30u);
    EXPECT_EQ(rgba->height, 20u);
    for (std::size_t i = 3; i < rgba->pixels.size(); i += 4) ASSERT_EQ(rgba->pixels[i], 255);
    // Scaling to 60 gives 60x40, and orientation 6 then makes it 40x60.
    const auto upright = srgb_rgba(DevelopSource(source), 60);
    ASSERT_TRUE(upright.has_value());
    EXPECT_EQ(upright->width, 40u);
    EXPECT_EQ(upright->height, 60u);

    // The size is the stored one, without swapping the sides for orientation 6.
    EXPECT_EQ(pixel_size(DevelopSource(source)), (std::pair<std::int32_t, std::int32_t>{600, 400}));
    const std::vector<std::uint8_t> empty;
    EXPECT_EQ(pixel_size(DevelopSource(std::span<const std::uint8_t>(empty))), std::nullopt);
    EXPECT_EQ(
        render_jpeg(DevelopSource(std::span<const std::uint8_t>(empty)), SizeLimit::On, 10, GpsPolicy::Remove, 0.8)
            .error(),
        "unreadable image");
    // An empty path has its own error text, distinct from that for bytes which hold no image.
    EXPECT_EQ(render_jpeg(DevelopSource(std::filesystem::path()), SizeLimit::On, 10, GpsPolicy::Remove, 0.8).error(),
              "file url");
}

}  // namespace
}  // namespace folio_harbor::image_io::develop
