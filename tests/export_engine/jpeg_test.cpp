// Print JPEG files as the lab gets them: the marker order with and without metadata and
// profile, the JFIF density, pixels that decode back at their size, the quality range, and
// a missing folder that leaves nothing behind.

#include "export_engine/jpeg.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include "color/profiles.hpp"
#include "image_io/decode.hpp"
#include "platform/fs/target_path.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::export_engine::jpeg {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Raster raster(std::uint32_t w, std::uint32_t h, std::uint32_t dpi) {
    Raster r{Bytes(std::size_t(w) * h * 4), w, h, dpi};
    for (std::size_t i = 0; i < r.pixels.size(); i += 4) {
        r.pixels[i] = std::uint8_t(i / 4 % 251);
        r.pixels[i + 1] = 40;
        r.pixels[i + 2] = 200;
        r.pixels[i + 3] = i % 8 == 0 ? 255 : 0;  // half the pixels clear: white after flattening
    }
    return r;
}

// Marker bytes (and, for APPn, the first bytes of the identifier) up to SOS.
std::vector<std::string> markers(const Bytes& jpeg) {
    std::vector<std::string> out;
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        const std::uint8_t m = jpeg[pos + 1];
        const std::size_t length = std::size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        std::string name = fmt::format("{:02X}", m);
        if (m >= 0xE0 && m <= 0xEF)
            name += ":" + std::string(jpeg.begin() + std::ptrdiff_t(pos + 4), jpeg.begin() + std::ptrdiff_t(pos + 8));
        out.push_back(name);
        if (m == 0xDA) break;
        pos += 2 + length;
    }
    return out;
}

Bytes read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(in), {}};
}

color::OutputPipeline pipeline_with(color::IccHandling handling) {
    color::OutputColorSpec spec;
    spec.handling = handling;
    auto made = color::OutputPipeline::create(color::BuiltInProfile::srgb, spec, color::profiles::ProfileStore({}));
    EXPECT_TRUE(made.has_value());
    return std::move(*made);
}

TEST(PrintJpeg, MarkerOrderDensityAndPixels) {
    const test_support::ScratchDir dir;
    JpegExportOptions options;
    options.metadata = {"Anna Weber", "© 2026 Anna Weber"};
    Raster r = raster(64, 40, 300);
    const auto pipeline = pipeline_with(color::IccHandling::convert_embed);
    const auto summary = write_raster_jpeg(r, dir.path() / "spread.jpg", options, pipeline);
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    const Bytes file = read_all(dir.path() / "spread.jpg");
    EXPECT_EQ(summary->bytes, file.size());
    EXPECT_EQ(summary->width_px, 64u);
    EXPECT_EQ(summary->dpi, 300u);
    EXPECT_FALSE(summary->watermarked);
    EXPECT_EQ(markers(file), (std::vector<std::string>{"E1:Exif", "E1:http", "E2:ICC_", "E0:JFIF", "C0", "DB", "DB",
                                                       "C4", "C4", "C4", "C4", "DA"}));
    // JFIF 1.01, dots per inch, 300 both ways: right after the ICC segment.
    const auto jfif = std::search(file.begin(), file.end(), std::begin("JFIF"), std::end("JFIF"));
    ASSERT_NE(jfif, file.end());
    EXPECT_EQ(Bytes(jfif + 5, jfif + 12), (Bytes{1, 1, 1, 0x01, 0x2C, 0x01, 0x2C}));
    const auto decoded = image_io::decode_native(file, image_io::DecodeOptions{});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->image.width, 64u);
    EXPECT_EQ(decoded->image.height, 40u);
    EXPECT_TRUE(decoded->icc.has_value());
    // A clear pixel came out white.
    const std::size_t bpp = decoded->image.bytes.size() / (64 * 40);
    EXPECT_GE(decoded->image.bytes[bpp * 1], 245);

    // Without metadata and with the handling that does not embed: SOI, then the JFIF header.
    Raster plain = raster(16, 16, 150);
    const auto bare = write_raster_jpeg(plain, dir.path() / "plain.jpg", JpegExportOptions{},
                                        pipeline_with(color::IccHandling::convert_no_embed));
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(markers(read_all(dir.path() / "plain.jpg")).front(), "E0:JFIF");

    // The file is a document: 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "plain.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(PrintJpeg, RefusalsLeaveNoFile) {
    const test_support::ScratchDir dir;
    const auto pipeline = pipeline_with(color::IccHandling::convert_embed);
    for (const int quality : {89, 99}) {
        Raster r = raster(8, 8, 300);
        JpegExportOptions options;
        options.quality = std::uint8_t(quality);
        const auto refused = write_raster_jpeg(r, dir.path() / "q.jpg", options, pipeline);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error().code(), "invalid_quality");
    }
    for (const int quality : {90, 98}) {
        Raster r = raster(8, 8, 300);
        JpegExportOptions options;
        options.quality = std::uint8_t(quality);
        EXPECT_TRUE(write_raster_jpeg(r, dir.path() / "q.jpg", options, pipeline).has_value()) << quality;
    }
    fs::remove(dir.path() / "q.jpg");
    Raster r = raster(8, 8, 300);
    const auto missing = write_raster_jpeg(r, dir.path() / "gone" / "a.jpg", JpegExportOptions{}, pipeline);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(),
              "I/O error: output directory does not exist: " + (dir.path() / "gone").string());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);

    // dpi and quality ranges as every JPEG export checks them.
    struct Case {
        std::uint32_t dpi;
        std::uint8_t quality;
        const char* code;
    };
    for (const Case& c : std::vector<Case>{{149, 95, "invalid_dpi"},
                                           {601, 95, "invalid_dpi"},
                                           {150, 95, ""},
                                           {600, 98, ""},
                                           {300, 89, "invalid_quality"}}) {
        JpegExportOptions options;
        options.dpi = c.dpi;
        options.quality = c.quality;
        const auto checked = check_options(options);
        EXPECT_EQ(checked ? std::string() : std::string(checked.error().code()), c.code) << c.dpi;
    }
}

// A target whose folder the path guard holds is written into that folder, whatever its path
// names now: a folder swapped for a link after the check does not move the file.
TEST(PrintJpeg, AHeldFolderIsWhereTheFileLands) {
    const test_support::ScratchDir dir;
    fs::create_directories(dir.path() / "checked");
    fs::create_directories(dir.path() / "elsewhere");
    const int folder = ::open((dir.path() / "checked").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // After the check, the checked folder's name is made a link to another one.
    fs::rename(dir.path() / "checked", dir.path() / "moved");
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "checked");
    Raster r = raster(8, 8, 300);
    const fs::path named = dir.path() / "checked" / "spread.jpg";
    const auto written = write_raster_jpeg(r, OutputTarget{named, folder, "spread.jpg"}, JpegExportOptions{},
                                           pipeline_with(color::IccHandling::convert_embed));
    ::close(folder);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(written->path, named.string());
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "moved" / "spread.jpg"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere"));
}

// The id of a process that has ended (reaped, so no process holds it).
pid_t ended_process() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// An export killed before its rename leaves a hidden temporary of its target; the next export
// of that target removes it. A running writer's temporary and other targets' files stay.
TEST(PrintJpeg, TheNextExportRemovesAKilledExportsTemporary) {
    const test_support::ScratchDir dir;
    const pid_t gone = ended_process();
    const std::string long_name = std::string(300, 'a').substr(0, 251) + ".jpg";
    struct Case {
        std::string target;
        std::string leftover;
        bool removed;
    } cases[] = {
        {"spread.jpg", fmt::format(".spread.jpg.tmp-{}-3", gone), true},
        {"spread.jpg", fmt::format(".spread.jpg.tmp-{}-0", ::getppid()), false},  // its writer runs
        {"spread.jpg", fmt::format(".other.jpg.tmp-{}-0", gone), false},          // another target
        {"spread.jpg", fmt::format(".spread.jpg.tmp-{}-x", gone), false},         // not the pattern
        {long_name, platform::fs::name_within_limit(long_name, fmt::format(".tmp-{}-7", gone), 9).insert(0, "."), true},
    };
    for (const bool held : {false, true}) {
        for (const Case& c : cases) {
            const std::string leftover = dir.file(c.leftover, std::string(4096, 't'));
            const fs::path target = dir.path() / c.target;
            const int folder = held ? ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
            const OutputTarget output = held ? OutputTarget{target, folder, c.target} : OutputTarget{target};
            Raster r = raster(8, 8, 300);
            const auto written =
                write_raster_jpeg(r, output, JpegExportOptions{}, pipeline_with(color::IccHandling::convert_embed));
            if (folder >= 0) ::close(folder);
            ASSERT_TRUE(written.has_value()) << written.error().message();
            EXPECT_EQ(fs::exists(leftover), !c.removed) << c.leftover << (held ? " (held folder)" : "");
            EXPECT_TRUE(fs::is_regular_file(target));
            fs::remove(leftover);
        }
    }
}

TEST(PrintJpeg, OptionsReadFromObjectOrArray) {
    const auto empty = json::read_from_text<JpegExportOptions>("{}");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->dpi, 300u);
    EXPECT_EQ(empty->quality, 95);
    EXPECT_FALSE(empty->watermark.has_value());
    const auto array = json::read_from_text<JpegExportOptions>(R"([600, null, 90])");
    ASSERT_TRUE(array.has_value());
    EXPECT_EQ(array->dpi, 600u);
    EXPECT_EQ(array->quality, 90);
    EXPECT_FALSE(json::read_from_text<JpegExportOptions>(R"([300,null,95,{},{},null,1])").has_value());
    EXPECT_FALSE(json::read_from_text<JpegExportOptions>(R"({"dpi":300.5})").has_value());
    const auto twice = json::read_from_text<JpegExportOptions>(R"({"dpi":300,"dpi":301})");
    ASSERT_FALSE(twice.has_value());
    EXPECT_NE(twice.error().message().find("duplicate field `dpi`"), std::string::npos);
}

}  // namespace
}  // namespace folio_harbor::export_engine::jpeg
