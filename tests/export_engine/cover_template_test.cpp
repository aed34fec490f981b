// Cover templates as the cover editor gets them: Photoshop files read through our own reader
// of their flattened picture (every layout it reads, and the damaged files it refuses), and
// the loader's sizes, data address and refusals with their codes.

#include "export_engine/cover_template.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export_engine/psd/merged_reader.hpp"
#include "export_engine/psd/packbits.hpp"
#include "export_engine/psd/writer.hpp"
#include "image_io/decode.hpp"
#include "image_io/fixtures.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"
#include "text/base64.hpp"

namespace folio_harbor::export_engine::cover_template {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Appends the low `bytes` bytes of the value, highest first: 1005 in two bytes becomes 0x03 0xED.
void put(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A Photoshop file as another program writes it: planes of width × height samples (one or two
// bytes each, big-endian), raw or PackBits, an optional ICC resource and a layer count.
struct PsdFile {
    // Version 2 is the large format: some of its section and row lengths take more bytes than in
    // version 1, as bytes() shows.
    std::uint16_t version = 1;
    std::uint32_t width = 2;
    std::uint32_t height = 1;
    std::uint16_t depth = 8;
    std::uint16_t mode = 3;
    // One whole plane per channel. With PackBits each must hold height rows of width × depth / 8
    // bytes, because bytes() slices rows out of it. Raw planes are appended as they are, so a test
    // may give them any size, even none.
    std::vector<Bytes> planes;
    bool packbits = false;
    Bytes icc;
    // A negative count tells the reader that the first channel after the colours is the
    // transparency of the flattened picture. No layer records are written whatever the number is.
    std::int16_t layer_count = 0;
    std::uint16_t channels = 0;  // 0: the number of planes

    // Writes the sections in the order of the format: a header of 26 bytes, the colour mode data,
    // the image resources, the layers and last the flattened picture. The damage tests compute
    // byte positions from this layout, so a change here moves their targets.
    [[nodiscard]] Bytes bytes() const {
        const int large = version == 2 ? 8 : 4;
        Bytes out{'8', 'B', 'P', 'S'};
        put(out, version, 2);
        out.insert(out.end(), 6, 0);
        put(out, channels ? channels : planes.size(), 2);
        put(out, height, 4);
        put(out, width, 4);
        put(out, depth, 2);
        put(out, mode, 2);
        put(out, 0, 4);  // colour mode data
        Bytes resources;
        // One resource ahead of the profile, with an odd name and odd data, as padding shows.
        for (const std::uint8_t c : {'8', 'B', 'I', 'M'}) resources.push_back(c);
        put(resources, 1005, 2);
        // The name is a length byte and one character, two bytes together, so it is already even
        // and needs no padding.
        resources.insert(resources.end(), {1, 'x'});
        // The length says 3 but four bytes follow: the padding byte is not counted, and a reader
        // that does not skip it would look for the next resource one byte too early.
        put(resources, 3, 4);
        resources.insert(resources.end(), {1, 2, 3, 0});
        if (!icc.empty()) {
            for (const std::uint8_t c : {'8', 'B', 'I', 'M'}) resources.push_back(c);
            put(resources, 1039, 2);
            resources.insert(resources.end(), {0, 0});
            put(resources, icc.size(), 4);
            resources.insert(resources.end(), icc.begin(), icc.end());
            // As above, the padding of an odd profile is left out of the length written before it.
            if (icc.size() % 2) resources.push_back(0);
        }
        put(out, resources.size(), 4);
        out.insert(out.end(), resources.begin(), resources.end());
        Bytes layers;
        // The inner length of 2 covers the layer count alone. With its own 4 or 8 bytes the whole
        // section is 6 or 10 bytes long, which is the outer length written below.
        put(layers, 2, large);
        put(layers, static_cast<std::uint16_t>(layer_count), 2);
        put(out, layers.size(), large);
        out.insert(out.end(), layers.begin(), layers.end());
        put(out, packbits ? 1 : 0, 2);
        // Bytes in one row of one plane: two samples of 16 bits take 4.
        const std::size_t row = std::size_t(width) * depth / 8;
        if (!packbits) {
            for (const auto& plane : planes) out.insert(out.end(), plane.begin(), plane.end());
            return out;
        }
        // The lengths of all rows stand ahead of the first coded row, so every row is coded before
        // anything is written. Rows go plane by plane, from top to bottom in each.
        std::vector<Bytes> codes;
        for (const auto& plane : planes)
            for (std::uint32_t y = 0; y < height; ++y) {
                Bytes code;
                psd::encode_row(std::span(plane).subspan(y * row, row), code);
                codes.push_back(code);
            }
        // A coded row's length takes 2 bytes, or 4 in the large format.
        for (const auto& code : codes) put(out, code.size(), version == 2 ? 4 : 2);
        for (const auto& code : codes) out.insert(out.end(), code.begin(), code.end());
        return out;
    }
};

// The four RGBA bytes at column x of row y. Pixels are stored row by row without gaps, and the
// position must lie inside the picture, as it is not checked here.
Bytes pixel(const image_io::RgbaImage& image, std::size_t x, std::size_t y) {
    const auto* p = image.pixels.data() + (y * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(PsdMergedImage, ReadsEveryLayoutItKnows) {
    // One plane per channel with two samples each, so the first pixel takes the first value of
    // every plane: 10, 20, 30. The colours must come back as stored beside an alpha of 0 or 128,
    // that is, not multiplied by it. The 16-bit sample 0x8080 is 128 × 257 and so gives exactly
    // 128.
    const Bytes r{10, 200}, g{20, 100}, b{30, 0}, a{0, 128};
    const struct {
        const char* name;
        PsdFile file;
        Bytes first, second;
    } cases[] = {
        {"rgb raw", {.planes = {r, g, b}}, {10, 20, 30, 255}, {200, 100, 0, 255}},
        {"rgb packbits", {.planes = {r, g, b}, .packbits = true}, {10, 20, 30, 255}, {200, 100, 0, 255}},
        {"large format", {.version = 2, .planes = {r, g, b}, .packbits = true}, {10, 20, 30, 255}, {200, 100, 0, 255}},
        // The channel after the colours is transparency only when the layer count says so.
        {"rgb with merged alpha", {.planes = {r, g, b, a}, .layer_count = -1}, {10, 20, 30, 0}, {200, 100, 0, 128}},
        {"rgb with a spot channel", {.planes = {r, g, b, a}, .layer_count = 1}, {10, 20, 30, 255}, {200, 100, 0, 255}},
        {"grey 16 bits",
         {.depth = 16, .mode = 1, .planes = {{0x00, 0x00, 0x80, 0x80}}},
         {0, 0, 0, 255},
         {128, 128, 128, 255}},
        {"grey with alpha",
         {.mode = 1, .planes = {{255, 7}, a}, .packbits = true, .layer_count = -2},
         {255, 255, 255, 0},
         {7, 7, 7, 128}},
    };
    for (const auto& c : cases) {
        const auto image = psd::read_merged_image(c.file.bytes());
        ASSERT_TRUE(image) << c.name << ": " << image.error();
        ASSERT_EQ(image->width, 2U) << c.name;
        ASSERT_EQ(image->height, 1U) << c.name;
        EXPECT_EQ(pixel(*image, 0, 0), c.first) << c.name;
        EXPECT_EQ(pixel(*image, 1, 0), c.second) << c.name;
    }
}

TEST(PsdMergedImage, CmykGoesThroughTheFilesProfile) {
    const fs::path profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    if (!fs::exists(profile)) GTEST_SKIP() << "no CMYK profile on this machine";
    // Stored inverted: 255 is no ink. The first pixel has none, the second full black.
    PsdFile file{.mode = 4, .planes = {{255, 255}, {255, 255}, {255, 255}, {255, 0}, {255, 64}}, .layer_count = -1};
    // The profile travels inside the file as a resource, and the reader has to find it after the
    // unrelated one that bytes() puts first.
    file.icc = image_io::fixtures::read_bytes(profile);
    const auto image = psd::read_merged_image(file.bytes());
    ASSERT_TRUE(image) << image.error();
    const Bytes paper = pixel(*image, 0, 0);
    const Bytes black = pixel(*image, 1, 0);
    // The exact colours depend on the profile, so the limits are loose: paper is nearly white, and
    // black ink alone is dark without being zero.
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(paper[c], 235) << c;
        EXPECT_LT(black[c], 70) << c;
    }
    EXPECT_EQ(paper[3], 255);
    // The transparency is not inverted as the inks are: the stored 64 comes back as 64.
    EXPECT_EQ(black[3], 64);

    // The same file without its profile is refused, rather than shown in guessed colours.
    file.icc.clear();
    const auto without = psd::read_merged_image(file.bytes());
    ASSERT_FALSE(without);
    EXPECT_EQ(without.error(), "a CMYK picture without a colour profile cannot be shown");
}

TEST(PsdMergedImage, RefusesDamagedAndForeignFilesWithTheirReason) {
    const Bytes r{10, 200}, g{20, 100}, b{30, 0};
    const PsdFile good{.planes = {r, g, b}, .packbits = true};
    // Each row holds two different bytes, coded as one count byte and the two values. The file
    // therefore ends with three row lengths of 2 bytes and three codes of 3 bytes, and `table` is
    // where those 15 bytes begin.
    Bytes short_row = good.bytes();
    // The first row's length (right after the compression field) made 1: shorter than any coding.
    const std::size_t table = short_row.size() - 3 * 2 - 3 * 3;
    short_row[table] = 0;
    short_row[table + 1] = 1;
    Bytes overrun = good.bytes();
    // Skipping the three lengths lands on the count byte of the first code. In PackBits a count
    // byte of 3 announces four literal bytes, while this row has only two.
    overrun[table + 2 * 3] = 0x03;  // the first row's literal says four bytes for a row of two
    Bytes cut = PsdFile{.planes = {r, g, b}}.bytes();
    cut.pop_back();
    Bytes long_section = good.bytes();
    // The resources' length starts at byte 30, after the header and the empty colour mode section.
    // It was 16, and a third byte of 0x7F makes it 32,528, in a file of less than a hundred bytes.
    long_section[26 + 4 + 2] = 0x7F;  // the resources' length past the end of the file
    // Every refusal has its own text, so a case also shows which check spoke first. The cases with
    // empty planes hold no picture data and are still refused for their size, so the size is
    // judged before the data. A version 2 file may have sides of 60,000, but not that many pixels
    // in all.
    const struct {
        const char* name;
        Bytes file;
        std::string reason;
    } cases[] = {
        {"empty", {}, "not a Photoshop file"},
        {"other format", Bytes{'G', 'I', 'F', '8', '9', 'a'}, "not a Photoshop file"},
        {"header cut", Bytes{'8', 'B', 'P', 'S', 0, 1}, "the file header is cut short"},
        {"version 3", PsdFile{.version = 3, .planes = {r, g, b}}.bytes(), "file version 3 is not supported"},
        {"32 bits", PsdFile{.depth = 32, .planes = {r, g, b}}.bytes(), "bit depth 32 is not supported"},
        {"indexed", PsdFile{.mode = 2, .planes = {r}}.bytes(), "colour mode 2 is not supported"},
        {"rgb with one channel", PsdFile{.planes = {r}}.bytes(), "colour mode 3 needs 3 channels, the file has 1"},
        {"no width", PsdFile{.width = 0, .planes = {{}, {}, {}}}.bytes(), "picture size 0 x 1 is out of range"},
        {"too wide", PsdFile{.width = 30'001, .planes = {{}, {}, {}}}.bytes(),
         "picture size 30001 x 1 is out of range"},
        {"too many pixels", PsdFile{.version = 2, .width = 60'000, .height = 60'000, .planes = {{}, {}, {}}}.bytes(),
         "picture of 60000 x 60000 pixels is too large"},
        {"section past the end", long_section, "a section is longer than the file"},
        {"raw data cut", cut, "the picture data is cut short"},
        {"row shorter than its coding", short_row, "a coded row is shorter than its row"},
        {"row that runs over", overrun, "row 0 is damaged"},
    };
    for (const auto& c : cases) {
        const auto image = psd::read_merged_image(c.file);
        ASSERT_FALSE(image) << c.name;
        EXPECT_EQ(image.error(), c.reason) << c.name;
    }
}

TEST(PsdMergedImage, ReadsBackTheCompositeOfOurOwnLayeredFiles) {
    test_support::ScratchDir dir;
    psd::PsdDocument doc;
    doc.width = 37;
    doc.height = 5;
    // The three channels differ in kind: red changes at each pixel (36 × 7 = 252 still fits a
    // byte), green is one value along a row, and blue is 20 zeros followed by 17 times 255.
    for (std::uint32_t y = 0; y < doc.height; ++y)
        for (std::uint32_t x = 0; x < doc.width; ++x)
            doc.composite.insert(doc.composite.end(),
                                 {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 50),
                                  static_cast<std::uint8_t>(x < 20 ? 0 : 255)});
    const fs::path file = dir.path() / "spread.psd";
    ASSERT_TRUE(psd::write_psd_file(file, doc));
    const auto image = psd::read_merged_image(image_io::fixtures::read_bytes(file));
    ASSERT_TRUE(image) << image.error();
    ASSERT_EQ(image->width, doc.width);
    ASSERT_EQ(image->height, doc.height);
    // The composite has three bytes per pixel and the picture read back has four, hence the two
    // strides. Nothing is scaled or converted, so the values must be equal, with an opaque alpha
    // added.
    for (std::size_t i = 0; i < std::size_t(doc.width) * doc.height; ++i) {
        ASSERT_EQ(image->pixels[i * 4], doc.composite[i * 3]) << i;
        ASSERT_EQ(image->pixels[i * 4 + 1], doc.composite[i * 3 + 1]) << i;
        ASSERT_EQ(image->pixels[i * 4 + 2], doc.composite[i * 3 + 2]) << i;
        ASSERT_EQ(image->pixels[i * 4 + 3], 255) << i;
    }
}

// Files written by another program (ImageMagick): the flattened picture we read equals the one
// it reads back, within a level; its CMYK file, converted through the profile it embedded,
// keeps red above blue at the top of a red-to-blue gradient.
TEST(PsdMergedImage, ReadsTheFilesAnotherProgramWrites) {
    const std::string convert = "/usr/bin/convert";
    if (!fs::exists(convert)) GTEST_SKIP() << "ImageMagick is not installed";
    test_support::ScratchDir dir;
    // The coded picture is 300 pixels of one colour per row. A PackBits run covers at most 128
    // bytes, so each row needs several runs, and the reader must go on until the row is full.
    const struct {
        const char* name;
        std::vector<std::string> make;
    } cases[] = {
        {"rgb.psd", {"-size", "9x7", "gradient:red-blue"}},
        {"grey.psd", {"-size", "9x7", "gradient:white-black", "-colorspace", "Gray"}},
        {"deep.psd", {"-size", "9x7", "gradient:red-blue", "-depth", "16"}},
        {"coded.psd", {"-size", "300x7", "xc:#336699", "-compress", "RLE"}},
    };
    for (const auto& c : cases) {
        const std::string file = dir.path(c.name);
        auto args = c.make;
        args.push_back(file);
        ASSERT_EQ(test_support::run_process(convert, args, {"PATH=/usr/bin"}).exit_status, 0) << c.name;
        // "[0]" picks the first image of the file, which is the flattened one. "rgba:-" sends bare
        // RGBA bytes to the standard output, in the same layout as our pixels.
        const auto theirs =
            test_support::run_process(convert, {file + "[0]", "-depth", "8", "rgba:-"}, {"PATH=/usr/bin"});
        ASSERT_EQ(theirs.exit_status, 0) << c.name << theirs.err;
        const auto ours = psd::read_merged_image(image_io::fixtures::read_bytes(file));
        ASSERT_TRUE(ours) << c.name << ": " << ours.error();
        // The loop below uses one index for both buffers, so their sizes have to agree first.
        ASSERT_EQ(ours->pixels.size(), theirs.out.size()) << c.name;
        // The program's output is held as char, which may be signed: without the cast a byte of
        // 200 could read as -56. One level of difference is allowed for rounding, as when 16 bits
        // are brought down to 8.
        for (std::size_t i = 0; i < theirs.out.size(); ++i)
            ASSERT_LE(std::abs(int(ours->pixels[i]) - int(static_cast<std::uint8_t>(theirs.out[i]))), 1)
                << c.name << " byte " << i;
    }
    // Its transparent file keeps the colours apart from the transparency (ImageMagick's own
    // reading mattes them, so only ours is checked): red throughout, opaque at the top,
    // transparent at the bottom.
    const std::string alpha = dir.path("alpha.psd");
    ASSERT_EQ(
        test_support::run_process(convert, {"-size", "9x7", "gradient:red-none", alpha}, {"PATH=/usr/bin"}).exit_status,
        0);
    const auto faded = psd::read_merged_image(image_io::fixtures::read_bytes(alpha));
    ASSERT_TRUE(faded) << faded.error();
    EXPECT_EQ(pixel(*faded, 0, 0), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(pixel(*faded, 0, 6)[3], 0);
    // Row 3 is the middle of rows 0 to 6, so its alpha is about 255 / 2 = 127.5, which may be
    // rounded either way.
    EXPECT_NEAR(pixel(*faded, 0, 3)[3], 128, 1);
    EXPECT_EQ(pixel(*faded, 0, 3)[0], 255);

    const fs::path profile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    // Returns instead of skipping, so that the checks above still count as a passed test on a
    // machine without the profile.
    if (!fs::exists(profile)) return;
    const std::string cmyk = dir.path("cmyk.psd");
    ASSERT_EQ(
        test_support::run_process(
            convert, {"-size", "9x7", "gradient:red-blue", "-colorspace", "CMYK", "-profile", profile.string(), cmyk},
            {"PATH=/usr/bin"})
            .exit_status,
        0);
    const auto image = psd::read_merged_image(image_io::fixtures::read_bytes(cmyk));
    ASSERT_TRUE(image) << image.error();
    const Bytes top = pixel(*image, 4, 0);
    // The margin of 100 asks only for a clearly red pixel, because the exact colour depends on the
    // conversion to CMYK and back.
    EXPECT_GT(top[0], top[2] + 100);
    EXPECT_EQ(top[3], 255);
}

// The PNG inside a data address: its header's size.
std::pair<std::uint32_t, std::uint32_t> data_url_size(const std::string& url) {
    const std::string prefix = "data:image/png;base64,";
    // The checks here are EXPECTs because ASSERT needs a function that returns nothing. After a
    // failed decode or header the result is 0 x 0, which matches no expected size, so the caller's
    // check fails too and names the case.
    EXPECT_EQ(url.rfind(prefix, 0), 0U);
    const auto png = text::decode_base64(url.substr(prefix.size()));
    EXPECT_TRUE(png);
    if (!png) return {};
    const auto header =
        image_io::read_header(std::span(reinterpret_cast<const std::uint8_t*>(png->data()), png->size()));
    EXPECT_TRUE(header);
    if (!header || header->format != image_io::ImageFormat::Png) return {};
    return {header->width, header->height};
}

TEST(CoverTemplate, PicturesComeBackAtTheOverlaySizeWithTheFilesSize) {
    test_support::ScratchDir dir;
    using image_io::fixtures::split;
    image_io::fixtures::write_png(dir.path() / "wide.png", split(4800, 1200, {255, 0, 0}, {0, 0, 255}));
    // Exactly 2,400 px wide, so it must keep its size, and its extension is in capitals.
    image_io::fixtures::write_png(dir.path() / "fits.PNG", split(2400, 100, {255, 0, 0}, {0, 0, 255}));
    image_io::fixtures::write_png(dir.path() / "thin.png", split(10'000, 2, {255, 0, 0}, {0, 0, 255}));
    // A JPEG named as a PNG is read by its content, at a reduced DCT scale that still covers 2,400 px.
    image_io::fixtures::write_jpeg(dir.path() / "jpeg.png", split(5000, 3000, {255, 0, 0}, {0, 0, 255}));
    std::vector<std::uint16_t> rgb(60 * 40 * 3, 40'000);
    image_io::fixtures::write_tiff16(dir.path() / "deep.tif", 60, 40, rgb);
    image_io::fixtures::write_bytes(
        dir.path() / "layers.psd",
        PsdFile{
            .width = 3000, .height = 2, .planes = {Bytes(6000, 9), Bytes(6000, 8), Bytes(6000, 7)}, .packbits = true}
            .bytes());
    // Widths above 2,400 come down to it and the height follows: 1200 × 2400 / 4800 = 600. The
    // thin picture would get 2 × 2400 / 10,000 = 0.48 and is held at 1 px, and the Photoshop
    // file's 1.6 becomes 2. A smaller picture is not enlarged. The source size stays that of the
    // file, also for the JPEG decoded at a reduced scale.
    const struct {
        const char* name;
        std::uint32_t width, height, source_width, source_height;
    } cases[] = {
        {"wide.png", 2400, 600, 4800, 1200},  {"fits.PNG", 2400, 100, 2400, 100}, {"thin.png", 2400, 1, 10'000, 2},
        {"jpeg.png", 2400, 1440, 5000, 3000}, {"deep.tif", 60, 40, 60, 40},       {"layers.psd", 2400, 2, 3000, 2},
    };
    for (const auto& c : cases) {
        const auto loaded = load_cover_template(dir.path() / c.name);
        ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().reply_text();
        EXPECT_EQ(loaded->width_px, c.width) << c.name;
        EXPECT_EQ(loaded->height_px, c.height) << c.name;
        EXPECT_EQ(loaded->source_width_px, c.source_width) << c.name;
        EXPECT_EQ(loaded->source_height_px, c.source_height) << c.name;
        // The size is also read from the PNG itself, so the reported fields cannot differ from the
        // picture that is sent.
        EXPECT_EQ(data_url_size(loaded->data_url), std::make_pair(c.width, c.height)) << c.name;
    }
    // Colours survive the scaling: the left of the wide picture is red, the right blue.
    const auto wide = load_cover_template(dir.path() / "wide.png");
    // 22 is the length of "data:image/png;base64,".
    const auto png = text::decode_base64(wide->data_url.substr(22));
    const auto decoded =
        image_io::decode_native(std::span(reinterpret_cast<const std::uint8_t*>(png->data()), png->size()));
    ASSERT_TRUE(decoded);
    const auto& px = decoded->image.bytes;
    EXPECT_EQ(Bytes(px.begin(), px.begin() + 4), (Bytes{255, 0, 0, 255}));
    // The last pixel of the first row, at index 2399. Both pixels checked are far from the seam
    // between the colours, where scaling may mix them.
    EXPECT_EQ(Bytes(px.begin() + 2399 * 4, px.begin() + 2400 * 4), (Bytes{0, 0, 255, 255}));
}

TEST(CoverTemplate, RefusalsCarryTheirCodeAndText) {
    test_support::ScratchDir dir;
    // This file and the next hold a good PNG and are refused for their names alone: ".png" is a
    // name without an extension, and gif is not an accepted one.
    image_io::fixtures::write_png(dir.path() / ".png", image_io::fixtures::split(4, 4, {1, 2, 3}, {1, 2, 3}));
    image_io::fixtures::write_png(dir.path() / "a.gif", image_io::fixtures::split(4, 4, {1, 2, 3}, {1, 2, 3}));
    // These two have accepted extensions and begin like their formats, so they pass the check of
    // the name and fail in decoding.
    image_io::fixtures::write_bytes(dir.path() / "damaged.png", Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    image_io::fixtures::write_bytes(dir.path() / "damaged.psd", Bytes{'8', 'B', 'P', 'S'});
    {
        // One byte over the limit, as a sparse file: refused before anything is read.
        const int fd = ::open((dir.path() / "huge.tif").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        // Sets the length without writing any data, so the file takes almost no space on the disk
        // however high the limit is.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMaxFileBytes + 1)), 0);
        ::close(fd);
    }
    // The code stands before the first colon and the text for people after it. The reason at the
    // end comes from whichever step failed: the system for the missing file, the Photoshop reader
    // for the damaged one.
    const struct {
        const char* name;
        std::string reply;
    } cases[] = {
        {".png", "cover_template_unsupported: cover template format is not supported: "},
        {"a.gif", "cover_template_unsupported: cover template format is not supported: gif"},
        {"huge.tif", "cover_template_too_large: cover template file is too large"},
        {"missing.png", "cover_template_decode: cover template could not be read: No such file or directory"},
        {"damaged.png",
         "cover_template_decode: cover template could not be read: the file is not a picture this "
         "program reads"},
        {"damaged.psd", "cover_template_decode: cover template could not be read: the file header is cut short"},
    };
    for (const auto& c : cases) {
        const auto loaded = load_cover_template(dir.path() / c.name);
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error().reply_text(), c.reply) << c.name;
    }
}

// The extension is what follows the last dot of the file name, in lower case and without the dot.
// It is empty when the only dot leads the name, when nothing follows the dot, for a path ending in
// a slash, and when the extension is not plain text, as with the byte 0xFF.
TEST(CoverTemplate, ExtensionsAsTheLoaderSeesThem) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"/a/b/Cover.PSD", "psd"}, {"/a/b/x.tar.TIFF", "tiff"}, {"/a/b/.png", ""}, {"/a/b/noext", ""},
        {"/a/b/..", ""},           {"/a/b/dir/", ""},           {"/a/b/x.", ""},   {"/a/b/x.\xff", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(template_extension(c.path), c.extension) << c.path;
}

}  // namespace
}  // namespace folio_harbor::export_engine::cover_template
