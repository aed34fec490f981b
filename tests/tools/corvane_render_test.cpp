// corvane-render end to end: the real binary on album and asset files written by the test,
// its one line of JSON, its exit status and the PNG it leaves.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "domain/album/album.hpp"
#include "domain/album/create_album.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace {

using namespace folio_harbor;

// Runs the built corvane-render program on an album and an asset list written to a scratch folder,
// then checks its JSON line, its exit status and the pixel size of the PNG. The fixture writes
// both inputs before each test and puts their paths in front of the options, so a test passes just
// the options and the output path. Sizes follow from millimetres / 25.4 * dpi, rounded to the
// nearest pixel.
const std::string kRender = std::string(CORVANE_BINARY_DIR) + "/bin/corvane-render";

// Width and height from the IHDR chunk of a PNG file.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::filesystem::path& file) {
    // The size sits at fixed places: 8 signature bytes, 4 of chunk length and 4 of chunk type come
    // first, so width starts at byte 16 and height at byte 20.
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> head(24);
    in.read(reinterpret_cast<char*>(head.data()), 24);
    const auto be = [&](int at) {
        // Big-endian: 00 00 1B F5 gives 7157. The casts come before the shifts because an unsigned
        // char would be promoted to a signed int.
        return std::uint32_t(head[at]) << 24 | std::uint32_t(head[at + 1]) << 16 | std::uint32_t(head[at + 2]) << 8 |
               head[at + 3];
    };
    return {be(16), be(20)};
}

class CorvaneRender : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.file("album.json", domain::album::write_album_compact(domain::album::get_default_album()));
        dir_.file("assets.json", R"({"p1": {"path": "/nowhere/p1.jpg", "exifOrientation": 6}})");
    }
    test_support::ProcessOutput run(std::vector<std::string> args) {
        args.insert(args.begin(), {dir_.path("album.json"), dir_.path("assets.json")});
        return test_support::run_process(kRender, args, {});
    }
    test_support::ScratchDir dir_;
};

TEST_F(CorvaneRender, DefaultAlbumSpreadAtPrintResolution) {
    // The frame reaches 3 mm past a 600 x 300 mm spread on each side: 606 mm at 300 dpi is 7157.5,
    // written as 7157, and 306 mm is 3614.2, written as 3614.
    const auto r = run({"--spread", "0", "--dpi", "300", dir_.path("s.png")});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(
        r.out,
        "{\"widthPx\":7157,\"heightPx\":3614,\"frame\":{\"xMm\":-3,\"yMm\":-3,\"widthMm\":606,\"heightMm\":306}}\n");
    EXPECT_EQ(png_size(dir_ / "s.png"), (std::pair<std::uint32_t, std::uint32_t>{7157, 3614}));
}

TEST_F(CorvaneRender, PagesRegionsAndRefusals) {
    // The right page starts at 300 mm, so its frame starts at 297; 306 mm at 100 dpi is 1204.7,
    // hence 1205.
    const auto page = run({"--page", "2", "right", "--dpi", "100", dir_.path("p.png")});
    EXPECT_EQ(
        page.out,
        "{\"widthPx\":1205,\"heightPx\":1205,\"frame\":{\"xMm\":297,\"yMm\":-3,\"widthMm\":306,\"heightMm\":306}}\n");
    EXPECT_EQ(png_size(dir_ / "p.png"), (std::pair<std::uint32_t, std::uint32_t>{1205, 1205}));
    // The last two region numbers are width and height: 254 mm and 25.4 mm at 100 dpi give 1000 x
    // 100 pixels.
    const auto region = run({"--region", "10,20,254,25.4", "--spread", "1", "--dpi", "100", dir_.path("r.png")});
    EXPECT_EQ(region.exit_status, 0) << region.out;
    EXPECT_EQ(png_size(dir_ / "r.png"), (std::pair<std::uint32_t, std::uint32_t>{1000, 100}));

    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case refused[] = {
        {{"--spread", "10", "--dpi", "100", dir_.path("x.png")}, "{\"err\":\"spread index 10 is out of range\"}\n"},
        {{"--cover", "--dpi", "100", dir_.path("x.png")}, "{\"err\":\"cover is not defined\"}\n"},
        {{"--spread", "0", "--dpi", "0", dir_.path("x.png")}, "{\"err\":\"--dpi takes a positive whole number\"}\n"},
        {{"--spread", "0", "--dpi", "20", "--watermark", R"({"opacity":0.5})", dir_.path("x.png")},
         "{\"err\":\"missing field `text` at line 1 column 15\"}\n"},
    };
    for (const Case& c : refused) {
        const auto r = run(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.exit_status, 1);
    }
    // The four refused runs share this output path, so one look covers them.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "x.png"));

    const auto marked =
        run({"--spread", "0", "--dpi", "20", "--watermark", R"({"text":"Studio","tiled":true})", dir_.path("w.png")});
    EXPECT_EQ(marked.exit_status, 0) << marked.out;
    EXPECT_EQ(png_size(dir_ / "w.png"), (std::pair<std::uint32_t, std::uint32_t>{477, 241}));
}

}  // namespace
