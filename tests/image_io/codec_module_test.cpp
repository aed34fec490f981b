#include "image_io/codec_module.hpp"

#include <cstdlib>

#include <gtest/gtest.h>

#include "image_io/decode.hpp"
#include "image_io/fixtures.hpp"
#include "image_io/metadata.hpp"
#include "image_io/metadata_module.hpp"
#include "image_io/probe.hpp"
#include "image_io/raw.hpp"
#include "image_io/resample.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::image_io {
namespace {

using fixtures::Rgba;

TEST(CodecModuleTest, OpensBesideTheProgramAndDecodesHeifStraightToRgb) {
    const auto table = codec_table();
    ASSERT_TRUE(table.has_value()) << table.error();
    test_support::ScratchDir dir;
    // From a JPEG, so that the HEIC has no alpha plane.
    fixtures::write_jpeg(dir / "a.jpg", fixtures::split(64, 32, Rgba{200, 30, 40}, Rgba{10, 180, 60}));
    const auto made = test_support::run_process("/usr/bin/heif-enc",
                                                {"-q", "90", "-o", (dir / "a.heic").string(), (dir / "a.jpg").string()},
                                                {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    const auto bytes = fixtures::read_bytes(dir / "a.heic");
    const auto rgb = decode_native(bytes, {.opaque_rgb = true});
    ASSERT_TRUE(rgb.has_value());
    EXPECT_EQ(rgb->image.layout, color::PixelLayout::Rgb8);
    ASSERT_EQ(rgb->image.bytes.size(), 64u * 32 * 3);
    const auto rgba = decode_native(bytes);
    ASSERT_TRUE(rgba.has_value());
    ASSERT_EQ(rgba->image.layout, color::PixelLayout::Rgba8);
    // The same pixels either way, alpha aside.
    for (std::size_t i = 0; i < 64u * 32; ++i)
        for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(rgb->image.bytes[i * 3 + c], rgba->image.bytes[i * 4 + c]) << i;
}

// A missing module fails only the HEIF and RAW work, with its name in the error; JPEG, PNG
// and the resampler (on its scalar kernels) go on. Run in a child process: the module is
// looked up once per process, so the child is a fresh start of the test binary.
TEST(CodecModuleTest, AMissingModuleFailsOnlyTheWorkThatNeedsItAndNamesIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test_support::ScratchDir dir;
    const auto picture = fixtures::split(64, 32, Rgba{200, 30, 40}, Rgba{10, 180, 60});
    fixtures::write_heic(dir / "a.heic", picture);
    fixtures::write_jpeg(dir / "a.jpg", picture);
    const auto empty = dir / "no-modules";
    std::filesystem::create_directories(empty);
    const auto check = [&] {
        ::setenv("CORVANE_MODULE_DIR", empty.c_str(), 1);
        const auto heic = fixtures::read_bytes(dir / "a.heic");
        const auto header = read_header(heic);
        if (header || header.error() != DecodeFailure::CodecUnavailable) std::exit(10);
        const auto decoded = decode_native(heic);
        if (decoded || decoded.error() != DecodeFailure::CodecUnavailable) std::exit(11);
        const std::string reason = codec_unavailable_reason();
        if (reason.find((empty / "corvane-codecs.so").string()) == std::string::npos ||
            reason.find("could not be opened") == std::string::npos)
            std::exit(12);
        // The command-level error carries the same text.
        const auto thumbnail = probe_and_generate_thumbnail(dir / "a.heic", dir / "t.jpg", 360);
        if (thumbnail || thumbnail.error() != reason) std::exit(13);
        if (raw::read_size(heic)) std::exit(14);
        const auto jpeg = decode_native(fixtures::read_bytes(dir / "a.jpg"));
        if (!jpeg || jpeg->image.width != 64) std::exit(15);
        const auto small = resize_rgba(RgbaView{jpeg->image.bytes.data(), 64, 32, std::size_t(64) * 4}, 16, 8,
                                       ResampleKernels::Dispatch);
        const auto scalar = resize_rgba(RgbaView{jpeg->image.bytes.data(), 64, 32, std::size_t(64) * 4}, 16, 8,
                                        ResampleKernels::Scalar);
        if (small != scalar) std::exit(16);
        if (!probe_and_generate_thumbnail(dir / "a.jpg", dir / "j.jpg", 16)) std::exit(17);
        std::exit(0);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "corvane-codecs.so could not be opened");
}

TEST(MetadataModuleTest, OpensBesideTheProgram) {
    const auto table = metadata_table();
    ASSERT_TRUE(table.has_value()) << table.error();
    test_support::ScratchDir dir;
    fixtures::write_jpeg(dir / "a.jpg", fixtures::split(64, 32, Rgba{200, 30, 40}, Rgba{10, 180, 60}));
    const auto jpeg = fixtures::read_bytes(dir / "a.jpg");
    const auto rotated = metadata::jpeg_with_orientation(jpeg, 6);
    ASSERT_TRUE(rotated.has_value()) << rotated.error();
    const auto facts = metadata::read_facts(*rotated);
    ASSERT_TRUE(facts.has_value());
    EXPECT_EQ(facts->orientation, 6);
}

// Exiv2 lives in a module too: without it a photo reads as having no tags, the writers fail
// with the module's name, and decoding goes on.
TEST(MetadataModuleTest, AMissingModuleFailsTheWritersWithItsNameAndReadsNoTags) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test_support::ScratchDir dir;
    fixtures::write_jpeg(dir / "a.jpg", fixtures::split(64, 32, Rgba{200, 30, 40}, Rgba{10, 180, 60}));
    const auto jpeg = fixtures::read_bytes(dir / "a.jpg");
    const auto empty = dir / "no-modules";
    std::filesystem::create_directories(empty);
    const auto check = [&] {
        ::setenv("CORVANE_MODULE_DIR", empty.c_str(), 1);
        // A fresh process: the module is looked up once.
        if (metadata::read_facts(jpeg).has_value()) std::exit(10);
        if (metadata::embedded_xmp_values(jpeg).has_value()) std::exit(11);
        const auto written = metadata::jpeg_without_gps(jpeg);
        if (written || written.error().find((empty / "corvane-metadata.so").string()) == std::string::npos)
            std::exit(12);
        const auto decoded = decode_native(jpeg);
        if (!decoded || decoded->image.width != 64) std::exit(13);
        std::exit(0);
    };
    EXPECT_EXIT(check(), ::testing::ExitedWithCode(0), "corvane-metadata.so could not be opened");
}

}  // namespace
}  // namespace folio_harbor::image_io
