// The print PDF: the document's fixed objects and boxes, pages from scopes and modes, image
// objects, progress, cancellation and the atomic write, checked with qpdf and poppler.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include <zlib.h>

#include "color/flatten.hpp"
#include "domain/spread/element.hpp"
#include "export_engine/pdf/document.hpp"
#include "export_engine/pdf/layers.hpp"
#include "image_io/fixtures.hpp"
#include "json/parse.hpp"
#include "platform/fs/faulty_file_system.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::export_engine::pdf {
namespace {

using domain::album::Album;
using domain::album::Spread;

// Handed to each tool that run starts, so that the texts matched below do not depend on a user's
// locale or path. The UTF-8 locale matters for names such as Leë.
const std::vector<std::string> kEnvironment{"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};

// Elements are built through the album's own JSON reader, so they pass its checks as loaded ones
// do. The text must read: EXPECT records a failure but lets the code go on to the value.
domain::album::SpreadElement element(std::string_view json_text) {
    auto value = json::parse(json_text);
    EXPECT_TRUE(value) << json_text;
    auto read = domain::album::read_element_from_value(*value);
    EXPECT_TRUE(read) << (read ? "" : read.error().message());
    return *read;
}

// The id names the photo asset and, behind img-, the element, so two photos of one id also share
// an element id. z goes into the JSON as a bare number. The doubled braces are how fmt writes a
// single one.
domain::album::SpreadElement photo(std::string_view id, std::string_view z, std::string_view blend = "normal") {
    return element(fmt::format(
        R"({{"kind":"image","id":"img-{}","xMm":10,"yMm":10,"widthMm":40,"heightMm":30,"rotationDeg":0,"zIndex":{},)"
        R"("locked":false,"opacity":1,"photoId":"{}","crop":{{"x":0,"y":0,"width":1,"height":1}},"fitMode":"fill",)"
        R"("sourceWidthPx":40,"sourceHeightPx":30,"blendMode":"{}"}})",
        id, z, id, blend));
}

// Spreads of two 100 × 80 mm pages with 3 mm of bleed; the first has only a right page.
Album album_of(std::size_t spreads) {
    Album album;
    album.settings.name = "Wedding & Co";
    album.settings.background_color = "#FFFFFF";
    // The PDF's trim inset comes from these values and not from the rects below, which use 3 mm on
    // all sides: the box test finds the trim 5 mm in at the left and right and 3 mm at the top and
    // bottom.
    album.settings.bleed = {3, 3, 5};
    for (std::size_t i = 0; i < spreads; ++i) {
        Spread spread;
        spread.id = fmt::format("s{}", i);
        spread.geometry_mm.single_page_width_mm = 100;
        spread.geometry_mm.single_page_height_mm = 80;
        // Coordinates start at the trim corner, so the bleed begins at -3: two pages of 100 mm and
        // 3 mm at either end make 206, and 80 + 3 + 3 make 86.
        spread.geometry_mm.spread_bleed_rect_mm = {-3, -3, 206, 86};
        spread.geometry_mm.spread_trim_rect_mm = {0, 0, 200, 80};
        spread.background = domain::album::SolidBackground{"#FFFFFF"};
        // The first spread lacks its left page, so in page mode n spreads give 2n - 1 pages, and
        // two spreads give three.
        if (i > 0) spread.left_page.emplace();
        spread.right_page.emplace();
        album.spreads.push_back(spread);
    }
    return album;
}

// A renderer that paints each layer a flat colour: opaque for the base, a small square for
// a raster range; it records what it was asked for.
class FlatLayers final : public LayerRenderer {
public:
    explicit FlatLayers(std::uint32_t dpi) : dpi_(dpi) {}
    std::expected<LayerRaster, ExportError> render(const PageDef& page, OpRange range) const override {
        // Recorded before anything can fail, so calls also counts the render that sets the cancel
        // flag or returns an error.
        calls.push_back(range);
        // The flag goes up in the middle of a page while the render itself can still succeed; the
        // writer has to notice it on its own afterwards. cancel must point to a flag whenever
        // cancel_on_call is set.
        if (cancel_on_call && calls.size() == *cancel_on_call) cancel->store(true);
        if (fail_with) return std::unexpected(*fail_with);
        const std::uint32_t w = rasterizer::px(page.rect_mm.width_mm, dpi_);
        const std::uint32_t h = rasterizer::px(page.rect_mm.height_mm, dpi_);
        LayerRaster raster{std::vector<std::uint8_t>(std::size_t{w} * h * 4, 0), w, h, page.rect_mm};
        // A page with no range or a range from operation 0 is the bottom layer and opaque. A later
        // range paints just ten by ten half-transparent pixels, columns 10 to 19 and rows 5 to 14,
        // and leaves the rest transparent.
        const bool base = !range || range->first == 0;
        for (std::uint32_t y = 0; y < h; ++y) {
            for (std::uint32_t x = 0; x < w; ++x) {
                std::uint8_t* p = &raster.rgba[(std::size_t{y} * w + x) * 4];
                if (base) {
                    p[0] = 200, p[1] = 180, p[2] = 40, p[3] = 255;
                } else if (x >= 10 && x < 20 && y >= 5 && y < 15) {
                    p[0] = 10, p[1] = 20, p[2] = 250, p[3] = 128;
                }
            }
        }
        return raster;
    }
    mutable std::vector<OpRange> calls;
    std::optional<ExportError> fail_with;
    std::optional<std::size_t> cancel_on_call;
    std::atomic<bool>* cancel = nullptr;

private:
    std::uint32_t dpi_;
};

// Returns standard output alone; the error output shows up just in the message of a failed check.
// qpdf ends with 0 when it has neither errors nor warnings, so a plain --check call here also
// fails on a warning.
std::string run(const std::string& program, const std::vector<std::string>& args, int expected_status = 0) {
    const auto out = test_support::run_process(program, args, kEnvironment);
    EXPECT_EQ(out.exit_status, expected_status) << program << ": " << out.out << out.err;
    return out.out;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

json::Value qpdf_json(const std::string& file) {
    auto parsed = json::parse(run("/usr/bin/qpdf", {"--json=2", "--json-key=qpdf", file}));
    EXPECT_TRUE(parsed);
    return parsed ? *parsed : json::Value();
}

// In qpdf's JSON the qpdf entry is an array of two: a header, then the objects by name, so object
// 8 is under obj:8 0 R. The pointer leads into doc, which must outlive it, and is null when the
// file has no such object, which a test uses to find the end of the numbering.
const json::Value* object(const json::Value& doc, int number) {
    const json::Value* objects = &(*doc.as_object()->find("qpdf")->as_array())[1];
    return objects->as_object()->find(fmt::format("obj:{} 0 R", number));
}

TEST(PdfLayers, PlanKeepsTheStackingOrder) {
    using domain::album::BlendMode;
    // An operation for a text is a pointer to its element, so the expected layers hold the same
    // addresses and the two elements must stay alive through the loop.
    const domain::album::TextElement text_a{}, text_b{};
    const rasterizer::OpSummary image = rasterizer::ImageSummary{};
    const rasterizer::OpSummary multiply = rasterizer::ImageSummary{BlendMode::Multiply};
    const rasterizer::OpSummary a = &text_a, b = &text_b;
    // Ranges are half open and count texts too. In image, a, image, b, multiply the base covers
    // operations 0 and 1, up to the first picture above a text; a is laid over it live; the range
    // 2 to 4 paints the image and passes over b, which follows live; then multiply gets 4 to 5 on
    // its own. Above the base, a change of blend mode starts a new layer.
    const struct {
        std::vector<rasterizer::OpSummary> ops;
        std::vector<PdfLayer> layers;
    } cases[] = {
        {{}, {layer::Base{0}}},
        {{image, image}, {layer::Base{2}}},
        {{a}, {layer::Base{1}, layer::Text{&text_a}}},
        {{image, a, image}, {layer::Base{2}, layer::Text{&text_a}, layer::Raster{BlendMode::Normal, 2, 3}}},
        {{image, a, multiply, image},
         {layer::Base{2}, layer::Text{&text_a}, layer::Raster{BlendMode::Multiply, 2, 3},
          layer::Raster{BlendMode::Normal, 3, 4}}},
        {{image, a, b}, {layer::Base{3}, layer::Text{&text_a}, layer::Text{&text_b}}},
        {{image, a, image, b, multiply},
         {layer::Base{2}, layer::Text{&text_a}, layer::Raster{BlendMode::Normal, 2, 4}, layer::Text{&text_b},
          layer::Raster{BlendMode::Multiply, 4, 5}}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(plan_layers(cases[i].ops), cases[i].layers) << i;
}

TEST(PdfLayers, ImagesAreCroppedFlattenedAndCompressed) {
    std::vector<std::uint8_t> rgba(10 * 10 * 4, 0);
    // A fully transparent layer is no error but an empty result: the outer value is there, the
    // inner one is not.
    EXPECT_FALSE(*layer_image(rgba, 10, 10, 254, 0, 0, nullptr));
    rgba[(3 * 10 + 4) * 4 + 3] = 9;
    rgba[(5 * 10 + 6) * 4 + 3] = 255;
    // The two visible pixels, at column 4, row 3 and column 6, row 5, span a crop of 3 by 3; an
    // alpha of 9 counts as visible. At 254 dpi a pixel is 0.1 mm, so the crop starts 0.4 mm past
    // -1 and 0.3 mm past 2 and is 0.3 mm wide.
    auto image = layer_image(rgba, 10, 10, 254, -1, 2, nullptr);
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->width_px, 3U);
    EXPECT_EQ((*image)->height_px, 3U);
    EXPECT_DOUBLE_EQ((*image)->x, -1 + 0.4);
    EXPECT_DOUBLE_EQ((*image)->y, 2 + 0.3);
    EXPECT_DOUBLE_EQ((*image)->width, 0.3);
    // Rounded down: (1·128 + 255·127) / 255 is 127.5.
    std::vector<std::uint8_t> flattened{128, 0, 0, 128, 1, 2, 3, 255, 9, 9, 9, 0, 1, 1, 1, 128};
    // Each four bytes become three, so the vector shrinks. The first red value is (128·128 +
    // 255·127) / 255 = 191.25, kept as 191, and a pixel of alpha 0 turns white whatever its
    // colour.
    color::flatten_over_white_rounding_down_in_place(flattened);
    EXPECT_EQ(flattened, (std::vector<std::uint8_t>{191, 127, 127, 1, 2, 3, 255, 255, 255, 127, 127, 127}));
    // The first two pairs of arguments are opposite corners, not a corner and a size. Mark 0 runs
    // from the first corner outwards to a smaller x, mark 7 from the second one on past 50.
    EXPECT_EQ(crop_mark_segments(23.5F, 23.5F, 100, 50, kCropMarkLength)[0],
              (Segment{23.5F, 23.5F, 23.5F - kCropMarkLength, 23.5F}));
    EXPECT_EQ(crop_mark_segments(23.5F, 23.5F, 100, 50, kCropMarkLength)[7],
              (Segment{100, 50, 100, 50 + kCropMarkLength}));
}

// size is the most the caller expects. The buffer has one byte more, so a stream one byte too long
// still unpacks and shows up in the comparison, while a longer one fails with a buffer error.
// length goes in as the capacity and comes back as the bytes written.
std::vector<std::uint8_t> inflate(const BytePieces& pieces, std::size_t size) {
    const std::vector<std::uint8_t> stream = pieces.joined();
    std::vector<std::uint8_t> out(size + 1);
    uLongf length = out.size();
    EXPECT_EQ(uncompress(out.data(), &length, stream.data(), stream.size()), Z_OK);
    out.resize(length);
    return out;
}

// PNG's filters undone for rows of 8-bit RGB, as a PDF reader does under /Predictor 15.
std::vector<std::uint8_t> unfiltered(const std::vector<std::uint8_t>& rows, std::size_t width) {
    const std::size_t row_bytes = width * 3;
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> above(row_bytes, 0);
    for (std::size_t at = 0; at + row_bytes + 1 <= rows.size(); at += row_bytes + 1) {
        const std::uint8_t type = rows[at];
        std::vector<std::uint8_t> row(rows.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                      rows.begin() + static_cast<std::ptrdiff_t>(at + 1 + row_bytes));
        for (std::size_t i = 0; i < row_bytes; ++i) {
            // a is the left neighbour, b the one above and c the one above left. They are three
            // bytes apart, one for each colour of a pixel, and count as 0 before the row's start.
            // row[i - 3] is already restored, since the loop writes back from left to right.
            const int a = i >= 3 ? row[i - 3] : 0, b = above[i], c = i >= 3 ? above[i - 3] : 0;
            // Paeth's choice: of the three, the neighbour nearest to a + b - c. With a 10, b 20
            // and c 12 the estimate is 18, the distances are 8, 2 and 6, and b is taken. Ties go
            // to a, then b, as the filter demands.
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predicted = type == 1   ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                  : type == 4 ? (pa <= pb && pa <= pc ? a
                                                 : pb <= pc           ? b
                                                                      : c)
                                              : 0;
            // The sum wraps at 256 when it is cut to a byte, as the filter's subtraction did.
            row[i] = static_cast<std::uint8_t>(row[i] + predicted);
        }
        out.insert(out.end(), row.begin(), row.end());
        // Moved only after its bytes went into out; the next row is predicted from these restored
        // values, not from the filtered ones.
        above = std::move(row);
    }
    return out;
}

// A pixel of the test layers' pattern at (x, y): it changes along both axes, and
// none is fully transparent.
void paint_test_pixel(std::uint8_t* p, std::uint32_t x, std::uint32_t y) {
    p[0] = static_cast<std::uint8_t>(x * 7 + y);
    p[1] = static_cast<std::uint8_t>(y * 3);
    p[2] = static_cast<std::uint8_t>(x ^ y);
    // Runs from 1 to 255: x + y = 254 gives 255 and 255 gives 1 again. No 0 occurs, so the crop
    // depends just on where the tests paint.
    p[3] = static_cast<std::uint8_t>(1 + (x + y) % 255);
}

// A layer larger than the compressors' band still reads back as its crop, sample for sample.
TEST(PdfLayers, ALargeLayerReadsBackAsItsCrop) {
    // Painted are columns 5 to 2588 and rows 7 to 2096, so the crop has 2600 - 16 = 2584 columns
    // and 2100 - 10 = 2090 rows.
    const std::uint32_t width = 2600, height = 2100;
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4, 0);
    std::vector<std::uint8_t> colour, alpha;
    for (std::uint32_t y = 7; y < height - 3; ++y) {
        for (std::uint32_t x = 5; x < width - 11; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
            paint_test_pixel(p, x, y);
            // The expected samples are gathered as painted, row by row. They have to come back
            // unchanged, so colours are stored neither multiplied by alpha nor flattened over
            // white.
            colour.insert(colour.end(), p, p + 3);
            alpha.push_back(p[3]);
        }
    }
    auto image = layer_image(rgba, width, height, 300, 0, 0, nullptr);
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->width_px, width - 16);
    EXPECT_EQ((*image)->height_px, height - 10);
    const std::vector<std::uint8_t> rows = inflate((*image)->colour, colour.size() + height);
    EXPECT_EQ(rows.size(), colour.size() + (height - 10));  // a filter type byte a row
    EXPECT_TRUE(unfiltered(rows, width - 16) == colour);
    EXPECT_TRUE(inflate((*image)->alpha, alpha.size()) == alpha);
}

// Rows streamed in strips of any height, with transparent rows above, between and below the
// visible ones, read back as the rows from the first visible one to the last, in the columns
// given; an empty stream is no image.
TEST(PdfLayers, AStreamedLayerKeepsTheRowsBetweenItsFirstAndLastVisibleOnes) {
    const std::uint32_t width = 700, height = 1300, left = 40, columns = 600;
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4, 0);
    std::vector<std::uint8_t> colour, alpha;
    for (std::uint32_t y = 100; y < 1250; ++y) {
        const bool blank = y >= 400 && y < 900;  // a gap longer than a compressor band
        for (std::uint32_t x = left; x < left + columns; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
            // The first four columns given stay transparent but are kept: the stream's columns are
            // fixed when it is made, and just rows are trimmed.
            if (!blank && x > left + 3) {
                paint_test_pixel(p, x, y);
            }
            // Runs for unpainted pixels too, which go in as zeros, because the blank rows 400 to
            // 899 lie between visible ones and stay in the image.
            colour.insert(colour.end(), p, p + 3);
            alpha.push_back(p[3]);
        }
    }
    // The strip height must not show in the result. 37 does not divide 1300, so after 35 strips a
    // last one of 5 rows follows; a strip of height rows hands over everything at once.
    for (const std::uint32_t strip : {1U, 37U, 512U, height}) {
        SCOPED_TRACE(strip);
        LayerImageStream stream(left, columns, nullptr);
        for (std::uint32_t top = 0; top < height; top += strip) {
            const std::uint32_t rows = std::min(strip, height - top);
            // Strips hold full rows of 700 pixels; the stream picks its 600 columns out itself, so
            // it needs the row width and the strip's top row.
            ASSERT_TRUE(stream.add(std::span(rgba).subspan(std::size_t{top} * width * 4, std::size_t{rows} * width * 4),
                                   width, top, rows));
        }
        auto image = stream.finish(254, 1, 2);
        ASSERT_TRUE(image && *image);
        EXPECT_EQ((*image)->width_px, columns);
        EXPECT_EQ((*image)->height_px, 1150U);
        // At 254 dpi, 10 pixels are 1 mm: column 40 lies 4 mm and the first visible row, 100, lies
        // 10 mm from the given corner.
        EXPECT_DOUBLE_EQ((*image)->x, 1 + 4.0);
        EXPECT_DOUBLE_EQ((*image)->y, 2 + 10.0);
        const std::vector<std::uint8_t> rows = inflate((*image)->colour, colour.size() + 1150);
        EXPECT_TRUE(unfiltered(rows, columns) == colour);
        EXPECT_TRUE(inflate((*image)->alpha, alpha.size()) == alpha);
    }
    LayerImageStream empty(0, width, nullptr);
    ASSERT_TRUE(empty.add(std::span(rgba).first(std::size_t{width} * 50 * 4), width, 0, 50));
    EXPECT_FALSE(*empty.finish(254, 0, 0));
    LayerImageStream wide(200, width, nullptr);
    // Columns 200 to 899 reach past a row of 700 pixels, so the strip is refused rather than read
    // into the next row.
    EXPECT_FALSE(wide.add(rgba, width, 0, height));
}

TEST(PdfExportOptions, DefaultsArrayFormAndRefusals) {
    auto empty = json::read_from_text<PdfExportOptions>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, PdfExportOptions{});
    EXPECT_EQ(empty->dpi, 300U);
    EXPECT_EQ(empty->image_quality, 95);
    EXPECT_TRUE(empty->crop_marks);
    EXPECT_EQ(empty->sharpening, domain::album::OutputSharpening{});
    // The array form gives the fields in a fixed order, from dpi to the logo. The sharpening
    // object names just its medium, and the strength comes out as Standard without being given.
    auto array = json::read_from_text<PdfExportOptions>(
        R"([200,90,{"text":"P"},"page",true,false,{"medium":"glossy"},{"creator":"A"},["/l.png"]])");
    ASSERT_TRUE(array) << array.error().message();
    EXPECT_EQ(array->dpi, 200U);
    EXPECT_EQ(array->watermark->text, "P");
    EXPECT_EQ(array->mode, LabSpreadMode::Page);
    EXPECT_TRUE(array->include_cover);
    EXPECT_FALSE(array->crop_marks);
    EXPECT_EQ(array->sharpening.strength, domain::album::SharpenStrength::Standard);
    EXPECT_EQ(array->logo_watermark->image_path, "/l.png");
    // Refused in turn: a tenth array item, a repeated key, a negative dpi, a quality of 256, an
    // unknown mode and a value that is neither object nor array.
    for (std::string_view bad : {R"([300,95,null,"spread",false,true,{},{},null,1])", R"({"dpi":300,"dpi":200})",
                                 R"({"dpi":-1})", R"({"imageQuality":256})", R"({"mode":"book"})", "true"}) {
        EXPECT_FALSE(json::read_from_text<PdfExportOptions>(bad)) << bad;
    }
    EXPECT_EQ(json::read_from_text<PdfExportOptions>("true").error().message().find(
                  "expected struct PdfExportOptions") != std::string::npos,
              true);
    EXPECT_EQ(json::write_compact(PdfExportSummary{"/o/a.pdf", 3, 1234, 300, "page", true}),
              R"({"path":"/o/a.pdf","pages":3,"bytes":1234,"dpi":300,"mode":"page","watermarked":true})");
}

TEST(PdfDocument, PagesFromScopeAndMode) {
    Album album = album_of(3);
    album.cover.emplace();
    album.cover->mode = domain::album::CoverMode::FrontPanel;
    album.cover->bleed_mm = 4;
    PdfExportOptions options;
    options.mode = LabSpreadMode::Page;
    options.include_cover = true;
    // Spread 0 gives its right page, spread 2 both of its pages, and the cover comes last, after
    // the spreads: 1 + 2 + 1 = 4.
    const auto pages = scoped_pages(album, {0, 2}, options);
    ASSERT_EQ(pages.size(), 4U);  // the first spread has only its right page
    EXPECT_EQ(pages[0].side, domain::album::PageSide::Right);
    // A single page carries 3 mm past its edge on all four sides, at the fold as well: the right
    // page starts at 100 - 3 = 97 and is 100 + 6 = 106 wide.
    EXPECT_EQ(pages[0].rect_mm, (rasterizer::CanvasFrame{97, -3, 106, 86}));
    EXPECT_EQ(pages[1].rect_mm, (rasterizer::CanvasFrame{-3, -3, 106, 86}));
    EXPECT_EQ(pages[3].kind, PageKind::Cover);
    options.mode = LabSpreadMode::Spread;
    options.include_cover = false;
    // Index 7 is past the last spread and is left out without an error.
    EXPECT_EQ(scoped_pages(album, {0, 1, 2, 7}, options).size(), 3U);
}

class PdfFile : public ::testing::Test {
protected:
    std::expected<PdfExportSummary, ExportError> write(const Album& album, const PdfExportOptions& options,
                                                       const FlatLayers& layers, const std::vector<PageDef>& pages,
                                                       std::atomic<bool>* cancel = nullptr) {
        const ProgressSink sink = [this](const ExportProgress& p) { progress.push_back(p); };
        const BuildContext context{album, options, layers, sink, cancel, nullptr};
        return write_pdf_file(context, pages, PdfTarget{target()});
    }
    // The out folder is not made here. Each test creates it first, since the writer refuses a
    // folder that does not exist.
    std::string target() const { return dir.path("out/album.pdf"); }

    test_support::ScratchDir dir;
    std::vector<ExportProgress> progress;
};

TEST_F(PdfFile, TheDocumentHasItsFixedObjectsBoxesAndOutputIntent) {
    dir.folder("out");
    Album album = album_of(2);
    album.spreads[1].elements.push_back(photo("p1", "0"));
    PdfExportOptions options;
    options.dpi = 150;
    options.metadata = {" Ann\tLeë ", ""};
    const FlatLayers layers(options.dpi);
    const auto pages = scoped_pages(album, {0, 1}, options);
    auto summary = write(album, options, layers, pages);
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_EQ(summary->pages, 2U);
    EXPECT_EQ(summary->bytes, std::filesystem::file_size(target()));
    EXPECT_EQ(summary->mode, "spread");
    EXPECT_FALSE(summary->watermarked);
    // The finished PDF alone is left in the folder, with no temporary file beside it.
    EXPECT_EQ(names_in(dir.path() / "out"), std::vector<std::string>{"album.pdf"});

    run("/usr/bin/qpdf", {"--check", target()});
    // pdfinfo's columns, each run of blanks as one.
    const std::string info =
        std::regex_replace(run("/usr/bin/pdfinfo", {"-box", target()}), std::regex(" +"), std::string(" "));
    EXPECT_NE(info.find("Title: Wedding & Co"), std::string::npos) << info;
    EXPECT_NE(info.find("Author: AnnLeë"), std::string::npos) << info;
    EXPECT_NE(info.find("Producer: Corvane"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages: 2"), std::string::npos) << info;
    EXPECT_NE(info.find("PDF version: 1.7"), std::string::npos) << info;
    // 206 × 86 mm: W = 583.937 and H = 243.780 points, 18 points of margin all round; the
    // trim inset 5 mm at the sides and 3 mm at the bottom and top.
    EXPECT_NE(info.find("MediaBox: 0.00 0.00 619.94 279.78"), std::string::npos) << info;
    EXPECT_NE(info.find("BleedBox: 18.00 18.00 601.94 261.78"), std::string::npos) << info;
    // 5 mm are 14.173 points and 3 mm are 8.504: 18 + 14.173 = 32.17, 601.937 - 14.173 = 587.76,
    // 18 + 8.504 = 26.50 and 261.780 - 8.504 = 253.28.
    EXPECT_NE(info.find("TrimBox: 32.17 26.50 587.76 253.28"), std::string::npos) << info;

    // Object numbers are part of what is checked. 1 is the catalog, 2 the page tree, 3 the colour
    // profile and 5 the metadata; pages start at 6 when there are no fonts. An object added early
    // in the writer shifts the numbers after it and breaks these lines.
    const json::Value doc = qpdf_json(target());
    const std::string catalog = json::write_compact(*object(doc, 1));
    EXPECT_NE(catalog.find(R"("/Type":"/Catalog")"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find(R"("/Metadata":"5 0 R")"), std::string::npos);
    EXPECT_NE(catalog.find(R"("/S":"/GTS_PDFX")"), std::string::npos);
    EXPECT_NE(catalog.find(R"("/OutputConditionIdentifier":"u:sRGB IEC61966-2.1")"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find(R"("/Info":"u:Corvane sRGB output intent")"), std::string::npos);
    EXPECT_NE(catalog.find(R"("/DestOutputProfile":"3 0 R")"), std::string::npos);
    EXPECT_NE(json::write_compact(*object(doc, 2)).find(R"("/Kids":["6 0 R","9 0 R"])"), std::string::npos)
        << json::write_compact(*object(doc, 2));
    EXPECT_NE(json::write_compact(*object(doc, 3)).find(R"("/N":3)"), std::string::npos);
    // Without text: page 6, content 7, its base image 8; the next page from 9.
    const std::string page = json::write_compact(*object(doc, 6));
    EXPECT_NE(page.find(R"("/Contents":"7 0 R")"), std::string::npos) << page;
    EXPECT_NE(page.find(R"("/XObject":{"/Im1":"8 0 R"})"), std::string::npos) << page;
    EXPECT_NE(page.find(R"("/CsOut":["/ICCBased","3 0 R"])"), std::string::npos) << page;
    const std::string image = json::write_compact(*object(doc, 8));
    EXPECT_NE(image.find(R"("/Filter":"/DCTDecode")"), std::string::npos) << image;
    EXPECT_NE(image.find(R"("/Width":1217)"), std::string::npos) << image;  // 206 mm at 150 dpi
    // 86 mm at 150 dpi are 507.87 pixels, made 508; the 1216.54 of the width become 1217.
    EXPECT_NE(image.find(R"("/Height":508)"), std::string::npos) << image;
    // Two pages of three objects use 6 to 11, so 12 must be free.
    EXPECT_EQ(object(doc, 12), nullptr);

    // A page that takes long has its latest record sent again, so a slow build hears repeats;
    // the distinct records are the three steps.
    progress.erase(std::unique(progress.begin(), progress.end()), progress.end());
    ASSERT_EQ(progress.size(), 3U);
    EXPECT_EQ(progress[0], ExportProgress::make(0, 2, "pdf", "Preparing 2 Spread(s)"));
    EXPECT_EQ(progress[2], ExportProgress::make(2, 2, "pdf", "Spread 2/2"));
}

TEST_F(PdfFile, AFailureOrACancelLeavesNoTemporaryFileAndTheOldTargetUntouched) {
    // A file is already there, so the test can tell whether a failed export touched the target
    // before its end.
    dir.file("out/album.pdf", "old content");
    const Album album = album_of(3);
    PdfExportOptions options;
    options.dpi = 150;
    const auto pages = scoped_pages(album, {0, 1, 2}, options);

    FlatLayers failing(options.dpi);
    failing.fail_with = ExportError::rasterize(rasterizer::RasterizeError::missing_asset("p1"));
    auto failed = write(album, options, failing, pages);
    ASSERT_FALSE(failed);
    EXPECT_EQ(error_string(failed.error()), "missing_asset: rasterization failed: photo asset is not available: p1");

    std::atomic<bool> cancel{false};
    FlatLayers cancelling(options.dpi);
    cancelling.cancel = &cancel;
    cancelling.cancel_on_call = 2;  // during the second page
    auto cancelled = write(album, options, cancelling, pages, &cancel);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(error_string(cancelled.error()), "cancelled: export was cancelled");
    EXPECT_EQ(cancelling.calls.size(), 2U);  // the third page was never rendered

    // A cancel after the last page, before the rename.
    cancel = false;
    // cancel_on_call is compared with the number of recorded calls, so the list must be empty
    // before the renderer is used again; otherwise call 3 would be the first page instead of the
    // last.
    cancelling.calls.clear();
    cancelling.cancel_on_call = 3;
    // With three pages, the flag goes up during the last one. No further page start can catch it,
    // so the writer has to look once more before it renames the file.
    EXPECT_FALSE(write(album, options, cancelling, pages, &cancel));

    EXPECT_EQ(names_in(dir.path() / "out"), std::vector<std::string>{"album.pdf"});
    std::ifstream old(target());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old content");

    // The disk fills up: in the middle of the file, and at its last write.
    const FlatLayers layers(options.dpi);
    const BuildContext context{album, options, layers, nullptr, nullptr, nullptr};
    // Short writes spread the file over many write calls.
    platform::fs::test_support::FaultyFileSystem counting;
    counting.max_write = 4096;
    // A run that succeeds, to learn where the writes fall. The same album gives the same calls, so
    // a position found here means the same write in the failing runs.
    ASSERT_TRUE(write_pdf_file(context, pages, PdfTarget{dir.path("out/counted.pdf")}, &counting));
    std::vector<std::size_t> writes;
    // Positions in the list of all calls, not just of writes, because fail_at is set to one of
    // them.
    for (std::size_t i = 0; i < counting.calls.size(); ++i)
        if (counting.calls[i].operation == "write") writes.push_back(i);
    ASSERT_GE(writes.size(), 2U);
    std::filesystem::remove(dir.path("out/counted.pdf"));
    for (const std::size_t at : {writes[writes.size() / 2], writes.back()}) {
        platform::fs::test_support::FaultyFileSystem full;
        full.max_write = 4096;
        full.fail_at = at;
        full.failure = std::error_code(ENOSPC, std::generic_category());
        auto failed_write = write_pdf_file(context, pages, PdfTarget{target()}, &full);
        ASSERT_FALSE(failed_write) << at;
        EXPECT_EQ(error_string(failed_write.error()), "io_error: I/O error: No space left on device (os error 28)");
        EXPECT_EQ(full.open_descriptors(), 0U);
    }
    EXPECT_EQ(names_in(dir.path() / "out"), std::vector<std::string>{"album.pdf"});
    std::ifstream still_old(target());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(still_old), {}), "old content");

    // failing would answer with missing_asset if it were asked to render. The error names the
    // folder instead, so the folder is checked before the first page.
    auto missing = write_pdf_file(BuildContext{album, options, failing, nullptr, nullptr, nullptr}, pages,
                                  PdfTarget{dir.path("nowhere/album.pdf")});
    ASSERT_FALSE(missing);
    EXPECT_EQ(error_string(missing.error()),
              "io_error: I/O error: output directory does not exist: " + dir.path("nowhere"));

    // Nothing of the failures stays in the way of the next export.
    ASSERT_TRUE(write_pdf_file(context, pages, PdfTarget{target()}));
    run("/usr/bin/qpdf", {"--check", target()});
}

TEST(PdfExport, OptionsAreCheckedBeforeAnythingIsRendered) {
    const test_support::ScratchDir dir;
    const Album album = album_of(1);
    const preflight::assets::AssetIndex none;
    // Each value lies one step outside its range; 150, 600, 90 and 98 themselves are allowed.
    const struct {
        std::uint32_t dpi;
        std::uint8_t quality;
        std::string_view error;
    } cases[] = {
        {149, 95, "invalid_dpi: invalid DPI 149 (allowed 150..=600)"},
        {601, 95, "invalid_dpi: invalid DPI 601 (allowed 150..=600)"},
        {300, 89, "invalid_quality: invalid JPEG quality 89 (allowed 90..=98)"},
        {300, 99, "invalid_quality: invalid JPEG quality 99 (allowed 90..=98)"},
    };
    for (const auto& c : cases) {
        PdfExportOptions options;
        options.dpi = c.dpi;
        options.image_quality = c.quality;
        auto r = export_pdf_scoped_with_progress_and_color(album, PdfTarget{dir.path("a.pdf")}, options, none,
                                                           std::nullopt, nullptr, nullptr, nullptr);
        ASSERT_FALSE(r);
        EXPECT_EQ(error_string(r.error()), c.error);
    }
    auto empty = export_pdf_scoped_with_progress_and_color(album_of(0), PdfTarget{dir.path("a.pdf")}, {}, none,
                                                           std::nullopt, nullptr, nullptr, nullptr);
    EXPECT_EQ(error_string(empty.error()), "invalid_scope: invalid export scope: the album has no spreads to export");
    // The writer's own preflight: a photo no source knows blocks the export.
    Album missing = album_of(1);
    // The index is empty, so this photo has no source, and the export stops at its own preflight.
    missing.spreads[0].elements.push_back(photo("gone", "0"));
    auto blocked = export_pdf_scoped_with_progress_and_color(missing, PdfTarget{dir.path("a.pdf")}, {}, none,
                                                             std::nullopt, nullptr, nullptr, nullptr);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(error_string(blocked.error()).rfind("preflight_blocked: preflight blocked the export: ", 0), 0U)
        << blocked.error().message();
    EXPECT_NE(blocked.error().message().find("preflight.missing_file"), std::string::npos) << blocked.error().message();
    EXPECT_FALSE(std::filesystem::exists(dir.path("a.pdf")));
}

// content is placed into the JSON as it is, so a line break must come as backslash n and a quote
// already escaped. extra_style follows the last style field and therefore has to begin with a
// comma.
domain::album::SpreadElement text(std::string_view id, std::string_view content, std::string_view z, int y_mm,
                                  std::string_view extra_style = "") {
    return element(fmt::format(
        R"({{"kind":"text","id":"{}","xMm":20,"yMm":{},"widthMm":150,"heightMm":20,"rotationDeg":0,"zIndex":{},)"
        R"("locked":false,"opacity":1,"content":"{}","style":{{"fontFamilyId":"inter","fontSizePt":18,)"
        R"("lineHeight":1.2,"letterSpacingEm":0,"align":"left","colorHex":"#202020","weight":400,"italic":false,)"
        R"("underline":false{}}}}})",
        id, y_mm, z, content, extra_style));
}

TEST(PdfExport, TextStaysLiveTextInSubsetFonts) {
    const test_support::ScratchDir dir;
    image_io::fixtures::write_png(dir.path("p1.png"), image_io::fixtures::split(40, 30, {255, 0, 0}, {0, 0, 255}));
    Album album = album_of(1);
    auto& elements = album.spreads[0].elements;
    elements.push_back(photo("p1", "0"));
    elements.push_back(text("t1", "Hello Garden", "1", 45));
    elements.push_back(photo("p1", "2"));  // above the first text: a raster layer of its own
    // The style now names weight twice, 400 from the template and 700 from here. The later one
    // counts, which gives the file its second font.
    elements.push_back(text("t2", "Bold words", "3", 5, R"(,"weight":700)"));
    const preflight::assets::AssetIndex index(
        std::vector<preflight::assets::ExportAsset>{{"p1", dir.path("p1.png"), 40, 30, 1, false}});
    PdfExportOptions options;
    options.dpi = 150;
    auto summary = export_pdf_scoped_with_progress_and_color(album, PdfTarget{dir.path("text.pdf")}, options, index,
                                                             std::nullopt, nullptr, nullptr, nullptr);
    ASSERT_TRUE(summary) << summary.error().message();
    const std::string file = dir.path("text.pdf");
    run("/usr/bin/qpdf", {"--check", file});
    // The last three columns matched below say that the font is embedded, is a subset and has a
    // map to Unicode, the map that copying and searching text rely on.
    const std::string fonts = run("/usr/bin/pdffonts", {file});
    // Two fonts (regular and bold), each a subset with a six-letter tag, embedded.
    EXPECT_TRUE(
        std::regex_search(fonts, std::regex(R"(\n[A-Z]{6}\+Inter[^\n]* CID TrueType +Identity-H +yes yes yes)")))
        << fonts;
    // pdffonts prints two heading lines before its rows, so four line ends are two fonts.
    EXPECT_EQ(std::ranges::count(fonts, '\n'), 2 + 2) << fonts;
    const std::string words = run("/usr/bin/pdftotext", {file, "-"});
    EXPECT_NE(words.find("Hello Garden"), std::string::npos) << words;
    EXPECT_NE(words.find("Bold words"), std::string::npos) << words;
    // Fonts take objects 6 to 15, so the page is 16 and its content 17.
    const json::Value doc = qpdf_json(file);
    EXPECT_NE(json::write_compact(*object(doc, 2)).find(R"("/Kids":["16 0 R"])"), std::string::npos);
    const std::string page = json::write_compact(*object(doc, 16));
    EXPECT_NE(page.find(R"("/Font":{"/F1":"6 0 R","/F2":"11 0 R"})"), std::string::npos) << page;
    // The base image and the raster layer above the first text with its soft mask.
    EXPECT_NE(page.find(R"("/XObject":{"/Im1":"18 0 R","/Im2":"19 0 R"})"), std::string::npos) << page;
    EXPECT_NE(json::write_compact(*object(doc, 19)).find(R"("/SMask":"20 0 R")"), std::string::npos);
}

// Copied text reads as typed: a ligature stands for all its letters, and a cluster drawn with
// several glyphs (a letter and a combining mark the font has no single glyph for) reads once.
TEST(PdfExport, CopiedTextReadsAsTypedThroughLigaturesAndClusters) {
    const test_support::ScratchDir dir;
    Album album = album_of(1);
    const std::string typed = "office affine fifty; q\u0301 and e\u0301";
    auto words_element = text("t1", "office affine fifty; q\\u0301 and e\\u0301", "0", 30);
    std::get<domain::album::TextElement>(words_element).style.font_family_id = "eb-garamond";
    album.spreads[0].elements.push_back(words_element);
    PdfExportOptions options;
    options.dpi = 150;
    const std::string file = dir.path("words.pdf");
    auto summary = export_pdf_scoped_with_progress_and_color(
        album, PdfTarget{file}, options, preflight::assets::AssetIndex{}, std::nullopt, nullptr, nullptr, nullptr);
    ASSERT_TRUE(summary) << summary.error().message();
    run("/usr/bin/qpdf", {"--check", file});
    // QDF form unpacks the content streams, so the drawing operators can be searched as text.
    run("/usr/bin/qpdf", {"--qdf", "--object-streams=disable", file, dir.path("words.qdf")});
    std::ifstream in(dir.path("words.qdf"), std::ios::binary);
    const std::string qdf{std::istreambuf_iterator<char>(in), {}};
    // The font did join letters: fewer glyphs drawn than letters typed.
    const std::regex shown("> Tj\n");
    const auto drawn = std::distance(std::sregex_iterator(qdf.begin(), qdf.end(), shown), std::sregex_iterator());
    // typed has 30 characters with its spaces and both marks. One show operator is counted for
    // each glyph, so a single joined ffi, one glyph for three letters, already brings the number
    // under it.
    EXPECT_LT(drawn, 30);
    // The letter with its mark is one span that reads as the two characters typed.
    EXPECT_TRUE(std::regex_search(
        qdf, std::regex("/Span << /ActualText <FEFF00710301> >> BDC\n([^\n]*\n){4}EMC\n", std::regex::icase)));
    // pdftotext ends a page with line ends and a form feed, which are not part of the text.
    std::string words = run("/usr/bin/pdftotext", {file, "-"});
    while (!words.empty() && (words.back() == '\n' || words.back() == '\f')) words.pop_back();
    // typed holds e and U+0301 as two characters, so the copy must return that pair and not a
    // composed é.
    EXPECT_EQ(words, typed);
}

// Characters the font lacks are drawn with its .notdef glyph, which stands for no text: the
// text layer never claims one of them for another ("张张" for "张伟").
TEST(PdfExport, MissingGlyphsReadAsNoTextAndTheRestAsTyped) {
    const test_support::ScratchDir dir;
    Album album = album_of(1);
    album.spreads[0].elements.push_back(text("t1", "\u5f20\u4f1f & \u674e\u5a1c met Anna", "0", 30));
    PdfExportOptions options;
    options.dpi = 150;
    const std::string file = dir.path("names.pdf");
    auto summary = export_pdf_scoped_with_progress_and_color(
        album, PdfTarget{file}, options, preflight::assets::AssetIndex{}, std::nullopt, nullptr, nullptr, nullptr);
    ASSERT_TRUE(summary) << summary.error().message();
    run("/usr/bin/qpdf", {"--check", file});
    const std::string words = run("/usr/bin/pdftotext", {file, "-"});
    for (const char* missing : {"\u5f20", "\u4f1f", "\u674e", "\u5a1c"})
        EXPECT_EQ(words.find(missing), std::string::npos) << words;
    // The ampersand stands between two runs of missing characters and must still come through, so
    // a gap does not swallow its neighbours.
    EXPECT_NE(words.find("&"), std::string::npos) << words;
    EXPECT_NE(words.find("met Anna"), std::string::npos) << words;
}

TEST(PdfExport, RealRendersOfPhotosAndALogoMakeAValidFile) {
    const test_support::ScratchDir dir;
    image_io::fixtures::write_png(dir.path("p1.png"), image_io::fixtures::split(40, 30, {255, 0, 0}, {0, 0, 255}));
    image_io::fixtures::write_png(dir.path("logo.png"),
                                  image_io::fixtures::split(20, 10, {0, 0, 0, 200}, {0, 0, 0, 200}));
    Album album = album_of(2);
    album.spreads[0].elements.push_back(photo("p1", "0"));
    // With no text below it, the multiply photo is painted into the base and makes no picture of
    // its own.
    album.spreads[1].elements.push_back(photo("p1", "0", "multiply"));
    const preflight::assets::AssetIndex index(
        std::vector<preflight::assets::ExportAsset>{{"p1", dir.path("p1.png"), 40, 30, 1, false}});
    PdfExportOptions options;
    options.dpi = 150;
    options.logo_watermark = watermark_logo::LogoWatermark{dir.path("logo.png")};
    options.mode = LabSpreadMode::Page;
    std::vector<ExportProgress> progress;
    auto summary = export_pdf_scoped_with_progress_and_color(
        album, PdfTarget{dir.path("book.pdf")}, options, index, ExportScope(scope::All{}),
        [&](const ExportProgress& p) { progress.push_back(p); }, nullptr, nullptr);
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_EQ(summary->pages, 3U);
    EXPECT_EQ(summary->mode, "page");
    EXPECT_EQ(progress.back().label, "Page 3/3");
    run("/usr/bin/qpdf", {"--check", dir.path("book.pdf")});
    const std::string images = run("/usr/bin/pdfimages", {"-list", dir.path("book.pdf")});
    // One base JPEG per page (the logo burned in), 106 × 86 mm at 150 dpi.
    EXPECT_EQ(std::ranges::count(images, '\n'), 2 + 3) << images;
    // 106 mm at 150 dpi are 625.98 pixels, listed as 626. A logo kept apart would add rows to the
    // listing.
    EXPECT_NE(images.find("626   508  icc"), std::string::npos) << images;
}

// An underlined text of two lines gets one bar under each line (the empty line between
// them none), 2 points below the baseline and 0.08 of the font size thick, in one group.
TEST(PdfExport, UnderlinedTextGetsABarUnderEachLine) {
    const test_support::ScratchDir dir;
    const auto content_of = [&](bool underline, const std::string& name) {
        Album album = album_of(1);
        auto element = text("t1", "Vows\\n\\nRings", "0", 30);
        std::get<domain::album::TextElement>(element).style.underline = underline;
        album.spreads[0].elements.push_back(element);
        PdfExportOptions options;
        options.dpi = 150;
        auto summary = export_pdf_scoped_with_progress_and_color(album, PdfTarget{dir.path(name + ".pdf")}, options,
                                                                 preflight::assets::AssetIndex{},
                                                                 ExportScope(scope::All{}), nullptr, nullptr, nullptr);
        EXPECT_TRUE(summary) << summary.error().message();
        run("/usr/bin/qpdf", {"--check", dir.path(name + ".pdf")});
        run("/usr/bin/qpdf", {"--qdf", "--object-streams=disable", dir.path(name + ".pdf"), dir.path(name + ".qdf")});
        std::ifstream in(dir.path(name + ".qdf"), std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    const std::string plain = content_of(false, "plain");
    const std::string lined = content_of(true, "lined");
    const auto bars = [](const std::string& pdf) {
        // The height in the pattern is 18 points · 0.08 = 1.44, which tells a bar from other
        // rectangles; the export without underline must have no match.
        const std::regex bar(R"([-0-9.]+ [-0-9.]+ [0-9.]+ 1\.44 re\n)");
        return std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), bar), std::sregex_iterator());
    };
    EXPECT_EQ(bars(plain), 0);
    EXPECT_EQ(bars(lined), 2);
    EXPECT_NE(lined.find(" re\nf\nQ\n"), std::string::npos);
}

// The tiled text watermark is in the pictures: burned into the page picture when that is the
// page's top layer, else laid over the page's live text as a picture of its own. The single
// mark is live text over every page, at its opacity, white over a dark page and near-black
// over a bright one.
TEST(PdfExport, TextWatermarksAreDrawnOverEveryPage) {
    const test_support::ScratchDir dir;
    Album album = album_of(3);
    album.spreads[1].elements.push_back(text("t1", "Vows", "0", 30));
    album.spreads[2].background = domain::album::SolidBackground{"#101010"};
    const preflight::assets::AssetIndex index;
    const auto export_with = [&](const std::string& name, std::optional<Watermark> watermark) {
        PdfExportOptions options;
        options.dpi = 150;
        options.watermark = std::move(watermark);
        auto summary = export_pdf_scoped_with_progress_and_color(album, PdfTarget{dir.path(name)}, options, index,
                                                                 ExportScope(scope::All{}), nullptr, nullptr, nullptr);
        EXPECT_TRUE(summary) << summary.error().message();
        run("/usr/bin/qpdf", {"--check", dir.path(name)});
        return summary ? summary->watermarked : false;
    };
    const auto page_text = [&](const std::string& name, int page) {
        const std::string number = std::to_string(page);
        // In content order: the turned mark's letters are not one word in the reading layout.
        return run("/usr/bin/pdftotext", {"-raw", "-f", number, "-l", number, dir.path(name), "-"});
    };
    // Without an output name pdftoppm writes the picture to standard output, so two renders are
    // compared byte for byte as strings.
    const auto render = [&](const std::string& name, int page) {
        const std::string number = std::to_string(page);
        return run("/usr/bin/pdftoppm", {"-f", number, "-l", number, "-r", "20", "-gray", dir.path(name)});
    };
    EXPECT_FALSE(export_with("plain.pdf", std::nullopt));
    const std::string plain = run("/usr/bin/pdfimages", {"-list", dir.path("plain.pdf")});
    EXPECT_EQ(std::ranges::count(plain, '\n'), 2 + 3) << plain;

    EXPECT_TRUE(export_with("tiled.pdf", Watermark{"PROOF", 0.5F, true}));
    // Pages 1 and 3 (no text): still one picture each, but not the plain one. Page 2 (text on
    // top): its picture plus the mark with its soft mask.
    const std::string images = run("/usr/bin/pdfimages", {"-list", dir.path("tiled.pdf")});
    // Three base pictures, the mark over page 2 and its soft mask, which is listed as a row of its
    // own, make 5.
    EXPECT_EQ(std::ranges::count(images, '\n'), 2 + 5) << images;
    EXPECT_NE(images.find("smask"), std::string::npos) << images;
    EXPECT_NE(render("tiled.pdf", 1), render("plain.pdf", 1));
    EXPECT_EQ(page_text("tiled.pdf", 1).find("PROOF"), std::string::npos);

    // The last argument switches from tiles to a single mark. The picture listing must then equal
    // the plain one to the letter, object numbers and sizes included, so the mark may not disturb
    // how the pages' pictures are made.
    EXPECT_TRUE(export_with("single.pdf", Watermark{"PROOF COPY", 0.5F, false}));
    // No picture of its own, the pages' pictures untouched: the mark is text on every page.
    EXPECT_EQ(run("/usr/bin/pdfimages", {"-list", dir.path("single.pdf")}), plain);
    for (const int page : {1, 2, 3}) {
        EXPECT_NE(page_text("single.pdf", page).find("PROOF COPY"), std::string::npos) << page;
        EXPECT_NE(render("single.pdf", page), render("plain.pdf", page)) << page;
    }
    EXPECT_NE(page_text("single.pdf", 2).find("Vows"), std::string::npos);
    const std::string fonts = run("/usr/bin/pdffonts", {dir.path("single.pdf")});
    EXPECT_TRUE(
        std::regex_search(fonts, std::regex(R"(\n[A-Z]{6}\+Inter[^\n]* CID TrueType +Identity-H +yes yes yes)")))
        << fonts;
    run("/usr/bin/qpdf", {"--qdf", "--object-streams=disable", dir.path("single.pdf"), dir.path("single.qdf")});
    std::ifstream in(dir.path("single.qdf"), std::ios::binary);
    const std::string qdf{std::istreambuf_iterator<char>(in), {}};
    // Half opacity through a graphics state; near-black on the two white pages, white on the
    // dark one.
    EXPECT_NE(qdf.find("/ca 0.5"), std::string::npos);
    // The patterns tie the graphics state to the colour set right after it, so the 2 and the 1
    // below add up to one mark on each of the three pages.
    const auto count = [&](const std::string& pattern) {
        const std::regex expression(pattern);
        return std::distance(std::sregex_iterator(qdf.begin(), qdf.end(), expression), std::sregex_iterator());
    };
    EXPECT_EQ(count(R"(/GS1 gs\n/CsOut cs\n0\.10196\d* 0\.10196\d* 0\.10196\d* scn)"), 2);
    EXPECT_EQ(count(R"(/GS1 gs\n/CsOut cs\n1 1 1 scn)"), 1);
}

// A photo above a text becomes a layer with a soft mask, large enough to pass through the
// compressors in several bands; exporting the same album twice gives the same file.
TEST(PdfExport, TwoExportsOfOneAlbumAreTheSameBytes) {
    const test_support::ScratchDir dir;
    image_io::fixtures::write_png(dir.path("p1.png"), image_io::fixtures::split(60, 40, {250, 20, 0}, {0, 90, 255}));
    Album album = album_of(2);
    album.spreads[1].elements.push_back(photo("p1", "0"));
    album.spreads[1].elements.push_back(text("t1", "Vows", "1", 40));
    domain::album::SpreadElement above = photo("p1", "2");
    auto& image = std::get<domain::album::ImageElement>(above);
    image.id = "img-above";
    // At 300 dpi, 150 by 70 mm are 1771.65 by 826.77 pixels; the layer is listed below as 1771 by
    // 826.
    image.x_mm = 30, image.width_mm = 150, image.height_mm = 70;
    album.spreads[1].elements.push_back(above);
    const preflight::assets::AssetIndex index(
        std::vector<preflight::assets::ExportAsset>{{"p1", dir.path("p1.png"), 60, 40, 1, false}});
    const auto export_to = [&](const std::string& name) {
        PdfExportOptions options;
        options.dpi = 300;
        auto summary = export_pdf_scoped_with_progress_and_color(album, PdfTarget{dir.path(name)}, options, index,
                                                                 ExportScope(scope::All{}), nullptr, nullptr, nullptr);
        EXPECT_TRUE(summary) << summary.error().message();
        run("/usr/bin/qpdf", {"--check", dir.path(name)});
        std::ifstream in(dir.path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string first = export_to("a.pdf");
    const std::string second = export_to("b.pdf");
    // Two empty files would also be equal, so the size is checked before the comparison.
    EXPECT_GT(first.size(), 1000U);
    EXPECT_TRUE(first == second);
    // The layer is cropped to the photo (150 x 70 mm at 300 dpi), with its soft mask; read
    // through its filters, the colour is one RGB sample each, the photo's red half first.
    const std::string images = run("/usr/bin/pdfimages", {"-list", dir.path("a.pdf")});
    std::smatch layer;
    ASSERT_TRUE(std::regex_search(images, layer, std::regex(R"(image +1771 +826 +icc +3 +8 +image +no +(\d+) )")))
        << images;
    EXPECT_TRUE(std::regex_search(images, std::regex("smask +1771 +826 "))) << images;
    const std::string samples =
        run("/usr/bin/qpdf", {"--show-object=" + layer[1].str(), "--filtered-stream-data", dir.path("a.pdf")});
    // Has to stop the test when it fails, since at reads by position without a check of its own.
    ASSERT_EQ(samples.size(), 1771U * 826 * 3);
    const auto at = [&](std::size_t x, std::size_t y, int c) {
        // char can be signed, so 250 would come out as -6 without the cast to unsigned char.
        return static_cast<int>(static_cast<unsigned char>(samples[(y * 1771 + x) * 3 + c]));
    };
    // The picture is 1771 wide and its halves meet near column 885, so 100 lies in the red one and
    // 1700 in the blue one.
    EXPECT_GT(at(100, 400, 0), 200);
    EXPECT_LT(at(100, 400, 2), 60);
    EXPECT_LT(at(1700, 400, 0), 60);
    EXPECT_GT(at(1700, 400, 2), 200);
}

}  // namespace
}  // namespace folio_harbor::export_engine::pdf
