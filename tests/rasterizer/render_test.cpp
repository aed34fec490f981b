// Renders of spreads, pages, covers and regions: the golden cases of data/render_cases.json
// (small albums with probed pixels), the entry checks in their order, the sizes callers
// compute beforehand, op_range slices, cancellation, and pages and regions cut from the same
// sheet as the whole spread.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "domain/spread/background.hpp"
#include "domain/spread/element.hpp"
#include "json/parse.hpp"
#include "rasterizer/render_support.hpp"
#include "rasterizer/spread.hpp"
#include "support/files.hpp"

namespace folio_harbor::rasterizer_render_test {
namespace {

using namespace rasterizer;
using namespace domain::album;

struct Probe {
    std::uint32_t x, y;
    std::vector<int> rgba;
    int tolerance;
};

// Turns one case of the data file into an album. Keys the case leaves out keep the blank spread's
// values, and an unreadable background fails the test while the white one stays in place.
Album album_of_case(const json::Value& c) {
    Album album = small_album();
    if (const json::Value* colour = c.find("albumBackground")) album.settings.background_color = *colour->as_string();
    if (const json::Value* background = c.find("background")) {
        auto read = read_background_from_value(*background);
        EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message());
        if (read) album.spreads[0].background = *read;
    }
    if (const json::Value* elements = c.find("elements")) {
        std::size_t i = 0;
        // The running index gives each element its default id and z value, so elements without a z
        // are painted in file order.
        for (const json::Value& e : *elements->as_array()) album.spreads[0].elements.push_back(element_of(e, i++));
    }
    return album;
}

// Each case ends in one of three ways: an exact error text, an error prefix, or a picture checked
// at probed pixels. The error branches leave by continue, so the probes are read only for cases
// expected to render.
TEST(GoldenRenders, CasesOfTheDataFile) {
    const TestPhotos photos;
    auto file =
        json::parse(test_support::read_text(test_support::source_path("tests/rasterizer/data/render_cases.json")));
    ASSERT_TRUE(file.has_value());
    const json::Array& cases = *file->find("cases")->as_array();
    // Without this lower bound an empty case list would pass without rendering anything.
    ASSERT_GT(cases.size(), 10u);
    for (const json::Value& c : cases) {
        const std::string name = *c.find("name")->as_string();
        SCOPED_TRACE(name);
        const Album album = album_of_case(c);
        const auto result = rasterize_spread(album, 0, kDpi, photos.source(), RenderOptions{});
        if (const json::Value* error = c.find("error")) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().message(), *error->as_string());
            continue;
        }
        // The full text contains a scratch folder path that the data file cannot know. The fixed
        // start is compared with the file and the path is checked separately, so this key fits
        // only cases showing the text photo.
        if (const json::Value* prefix = c.find("errorStartsWith")) {
            ASSERT_FALSE(result.has_value());
            EXPECT_TRUE(result.error().message().starts_with(*prefix->as_string())) << result.error().message();
            EXPECT_NE(result.error().message().find(photos.path("text.png").string()), std::string::npos);
            continue;
        }
        ASSERT_TRUE(result.has_value()) << result.error().message();
        // The 42 × 22 mm sheet at 10 pixels per mm. These are ASSERTs because the probes below
        // index the buffer by this size.
        ASSERT_EQ(result->width, 420u);
        ASSERT_EQ(result->height, 220u);
        // A probe is a position, four channels and a tolerance, so [[50, 60], [255, 0, 0, 255], 2]
        // would accept a red of 253 or more at pixel (50, 60).
        for (const json::Value& p : *c.find("probes")->as_array()) {
            const json::Array& a = *p.as_array();
            const json::Array& at = *a[0].as_array();
            const auto x = std::uint32_t(*at[0].as_u64()), y = std::uint32_t(*at[1].as_u64());
            const auto got = pixel_at(result->pixels, result->width, x, y);
            const json::Array& want = *a[1].as_array();
            const int tolerance = int(*a[2].as_i64());
            for (std::size_t ch = 0; ch < 4; ++ch) {
                EXPECT_LE(std::abs(got[ch] - int(*want[ch].as_i64())), tolerance)
                    << "pixel (" << x << ", " << y << ") channel " << ch << " is " << got[ch];
            }
        }
    }
}

// Several things are wrong at once in these calls, and the error that comes back shows which check
// ran first: the cancel flag, then the spread index or the cover.
TEST(RenderEntryPoints, ChecksComeInTheirOrder) {
    const MemoryPhotoSource none;
    Album album = small_album();
    std::atomic<bool> cancel{true};
    // The flag comes first: a set flag is Cancelled even for an index out of range.
    EXPECT_EQ(rasterize_spread(album, 9, kDpi, none, {}, &cancel).error(), RasterizeError::cancelled());
    EXPECT_EQ(rasterize_page(album, 9, PageSide::Left, kDpi, none, {}, &cancel).error(), RasterizeError::cancelled());
    // The album has no cover either, so Cancelled shows that the flag is read before the cover is
    // looked up.
    EXPECT_EQ(rasterize_cover(album, kDpi, none, {}, &cancel).error(), RasterizeError::cancelled());
    cancel = false;
    const auto out_of_range = rasterize_spread(album, 5, kDpi, none, {}, &cancel);
    EXPECT_EQ(out_of_range.error().message(), "spread index 5 is out of range");
    // The album has one spread, so 1 is the smallest index out of range.
    EXPECT_EQ(rasterize_page(album, 1, PageSide::Right, kDpi, none, {}).error().kind(),
              RasterizeError::Kind::InvalidSpreadIndex);
    EXPECT_EQ(rasterize_spread_region(album, 3, kDpi, none, {}, {0, 0, 1, 1}).error().message(),
              "spread index 3 is out of range");
    EXPECT_EQ(rasterize_cover(album, kDpi, none, {}).error(), RasterizeError::missing_cover());
}

TEST(RenderEntryPoints, SizesFollowThePixelRuleOfTheFrame) {
    const MemoryPhotoSource none;
    Album album = small_album();
    // 306 mm at 300 dpi is 3614.17 pixels and 206 mm is 2433.07. The right page starts at 150 - 3
    // = 147 mm and is 150 + 6 = 156 mm wide.
    album.spreads[0].geometry_mm.spread_bleed_rect_mm = {-3, -3, 306, 206};
    album.spreads[0].geometry_mm.single_page_width_mm = 150;
    const auto spread = rasterize_spread(album, 0, 300, none, {});
    ASSERT_TRUE(spread.has_value());
    EXPECT_EQ(spread->width, 3614u);
    EXPECT_EQ(spread->height, 2433u);
    EXPECT_EQ(spread->pixels.size(), std::size_t(3614) * 2433 * 4);
    EXPECT_EQ(spread->dpi, 300u);
    EXPECT_EQ(spread->frame, (CanvasFrame{-3, -3, 306, 206}));

    const auto page = rasterize_page(album, 0, PageSide::Right, 300, none, {});
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->frame, (CanvasFrame{147, -3, 156, 206}));
    // The size comes from the same px function callers use, so a buffer or file header sized
    // beforehand fits the render.
    EXPECT_EQ(page->width, px(156, 300));

    // Canvases beyond the 2D library's 32,767 pixels a side are refused, not attempted.
    const auto huge = rasterize_spread(album, 0, 4000, none, {});
    // At 4000 dpi the width is about 48,189 pixels, while the height of about 32,441 would still
    // fit: one side over the limit is enough.
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error().message(), "invalid geometry: invalid canvas size");
}

TEST(RenderEntryPoints, CoverUsesItsBackgroundOrTheAlbumColour) {
    const MemoryPhotoSource none;
    Album album = small_album();
    album.settings.background_color = "#336699";
    CoverSpec cover;
    cover.mode = CoverMode::FrontPanel;
    cover.bleed_mm = 1;
    // With 1 mm of bleed the frame begins at (21, -1) and is 22 mm square, so pixel (0, 0) is not
    // the cover's own origin.
    cover.geometry_mm.front_rect = {22, 0, 20, 20};
    album.cover = cover;
    const auto plain = rasterize_cover(album, kDpi, none, {});
    ASSERT_TRUE(plain.has_value()) << plain.error().message();
    EXPECT_EQ(plain->frame, (CanvasFrame{21, -1, 22, 22}));
    EXPECT_EQ(plain->geometry, cover.geometry_mm);
    // No cover background is set yet, so the album colour fills the canvas, here inside the bleed
    // as well.
    EXPECT_EQ(pixel_at(plain->pixels, plain->width, 5, 5), (std::vector<int>{0x33, 0x66, 0x99, 255}));

    album.cover->background = SolidBackground{"#FF0000"};
    // Elements are placed in the cover's millimetres, not relative to the frame. A square at (21,
    // -1) therefore fills the first 10 × 10 pixels, and the probe at (5, 5) turns green while
    // (100, 100) shows the red background.
    album.cover->elements.push_back(element_of(
        *json::parse(
            R"({"kind":"shape","shape":"rect","xMm":21,"yMm":-1,"widthMm":1,"heightMm":1,"fillHex":"#00FF00"})"),
        0));
    const auto painted = rasterize_cover(album, kDpi, none, {});
    ASSERT_TRUE(painted.has_value()) << painted.error().message();
    EXPECT_EQ(pixel_at(painted->pixels, painted->width, 100, 100), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel_at(painted->pixels, painted->width, 5, 5), (std::vector<int>{0, 255, 0, 255}));
}

// Five shapes in a row, each 8 mm wide and its own colour, on a red background.
Album five_shapes() {
    // The blue channel identifies a shape: shape i has blue i + 1, while the red background and an
    // unpainted pixel both have 0.
    Album album = small_album();
    album.spreads[0].background = SolidBackground{"#FF0000"};
    const char* colours[] = {"#000001", "#000002", "#000003", "#000004", "#000005"};
    for (int i = 0; i < 5; ++i) {
        album.spreads[0].elements.push_back(element_of(
            *json::parse(fmt::format(R"({{"kind":"shape","shape":"rect","xMm":{},"yMm":0,"widthMm":8,"heightMm":8,)"
                                     R"("fillHex":"{}"}})",
                                     i * 8, colours[i])),
            std::size_t(i)));
    }
    return album;
}

// A range cuts the elements and also decides about the background, which belongs to the slice
// starting at 0. Slices painted one after another can then be stacked without covering each other.
TEST(RenderEntryPoints, OpRangeSlicesThePlanAndTheBackground) {
    const MemoryPhotoSource none;
    const Album album = five_shapes();
    // Shape i covers pixels x = 10 + 80 i .. 90 + 80 i; (5, 5) is background only.
    const auto paint = [&](std::optional<std::pair<std::size_t, std::size_t>> range) {
        RenderOptions options;
        options.op_range = range;
        auto r = rasterize_spread(album, 0, kDpi, none, options);
        EXPECT_TRUE(r.has_value());
        std::vector<int> seen;
        // Samples the middle of each shape's 80 pixel column; 0 means that the shape was not
        // painted.
        for (int i = 0; i < 5; ++i) seen.push_back(pixel_at(r->pixels, r->width, 50 + 80 * i, 50)[2]);
        // The alpha outside the shapes tells whether the background was painted: 255 if so, 0 if
        // the canvas stayed clear.
        seen.push_back(pixel_at(r->pixels, r->width, 5, 5)[3]);
        return seen;
    };
    EXPECT_EQ(paint(std::pair{2, 100}), (std::vector<int>{0, 0, 3, 4, 5, 0}));
    // Both {7, 9} and {0, 0} select no element, but the second starts at 0 and so still paints the
    // background.
    EXPECT_EQ(paint(std::pair{7, 9}), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(paint(std::pair{0, 0}), (std::vector<int>{0, 0, 0, 0, 0, 255}));
    EXPECT_EQ(paint(std::pair{0, 2}), (std::vector<int>{1, 2, 0, 0, 0, 255}));
    EXPECT_EQ(paint(std::nullopt), (std::vector<int>{1, 2, 3, 4, 5, 255}));
}

// A page drawn in two op ranges with one prefetcher for both renders gives the pixels of two
// renders with their own, also when a photo shows in both ranges (its result went to the first
// render, so the second decodes it itself instead of waiting for it).
TEST(RenderEntryPoints, RangesSharingThePagePrefetcherPaintAsTheirOwn) {
    const TestPhotos photos;
    Album album = small_album();
    // The quad stands at positions 0 and 2, once in each range, so the second range needs a photo
    // whose prefetched result has already been handed out.
    const char* placed[] = {"quad", "split", "quad", "clear"};
    for (int i = 0; i < 4; ++i) {
        album.spreads[0].elements.push_back(element_of(
            *json::parse(fmt::format(R"({{"kind":"image","photoId":"{}","xMm":{},"yMm":2,"widthMm":9,"heightMm":9}})",
                                     placed[i], i * 10)),
            std::size_t(i)));
    }
    // Paints one range with the given prefetcher; a null pointer leaves the render to fetch its
    // own photos.
    const auto paint = [&](std::pair<std::size_t, std::size_t> range, std::shared_ptr<PhotoPrefetcher> shared) {
        RenderOptions options;
        options.op_range = range;
        // Set for every render here, so the compared pictures differ in nothing but where their
        // photos come from.
        options.reduced_decode = true;
        options.page_prefetcher = std::move(shared);
        auto r = rasterize_spread(album, 0, kDpi, photos.source(), options);
        EXPECT_TRUE(r.has_value()) << r.error().message();
        return r ? r->pixels : std::vector<std::uint8_t>{};
    };
    const auto shared = start_page_prefetch(album.spreads[0].elements, kDpi, photos.source(), true);
    // The order matters: the first range has to take the quad from the shared prefetcher before
    // the second one asks for it.
    const auto first = paint({0, 2}, shared);
    const auto second = paint({2, 4}, shared);
    EXPECT_TRUE(first == paint({0, 2}, nullptr));
    EXPECT_TRUE(second == paint({2, 4}, nullptr));
    // The second range shows its photos: the reused quad's red corner and the clear photo.
    EXPECT_EQ(pixel_at(second, 420, 230, 50), (std::vector<int>{255, 0, 0, 255}));
    // The middle of the half transparent photo. This range does not start at 0, so there is no
    // background below it and any alpha comes from the photo itself.
    EXPECT_GT(pixel_at(second, 420, 355, 75)[3], 0);
    EXPECT_EQ(pixel_at(first, 420, 230, 50), (std::vector<int>{255, 255, 255, 255}));  // album colour
}

TEST(RenderEntryPoints, PagesAndRegionsAreCutFromTheSameSheet) {
    const TestPhotos photos;
    Album album = five_shapes();
    // The gradient runs over the whole sheet. A page or region that fitted it to its own frame
    // would differ from the spread almost everywhere.
    album.spreads[0].background = LinearGradientBackground{90, {{0, "#FFFFFF"}, {1, "#000000"}}};
    // Placed from 15 to 25 mm, across the fold at 20 mm, so both pages cut through the turned
    // photo.
    album.spreads[0].elements.push_back(element_of(
        *json::parse(
            R"({"kind":"image","photoId":"quad","xMm":15,"yMm":5,"widthMm":10,"heightMm":10,"rotationDeg":30})"),
        5));
    const auto spread = rasterize_spread(album, 0, kDpi, photos.source(), {});
    ASSERT_TRUE(spread.has_value()) << spread.error().message();
    // Compares a part with the spread at offset (dx, dy) in sheet pixels and returns the largest
    // difference found in a single channel.
    const auto same_as_spread = [&](const RasterizedSpread& part, std::uint32_t dx, std::uint32_t dy) {
        int worst = 0;
        for (std::uint32_t y = 0; y < part.height; ++y) {
            for (std::uint32_t x = 0; x < part.width; ++x) {
                const auto a = pixel_at(part.pixels, part.width, x, y);
                const auto b = pixel_at(spread->pixels, spread->width, x + dx, y + dy);
                for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(a[c] - b[c]));
            }
        }
        return worst;
    };
    const auto left = rasterize_page(album, 0, PageSide::Left, kDpi, photos.source(), {});
    const auto right = rasterize_page(album, 0, PageSide::Right, kDpi, photos.source(), {});
    ASSERT_TRUE(left.has_value() && right.has_value());
    EXPECT_EQ(left->width, 220u);
    // The turned photo's edges are sampled through a transform about another origin, in
    // single precision: they may differ by a step or two; everything else is the same.
    EXPECT_LE(same_as_spread(*left, 0, 0), 2);
    // The right page starts at 20 - 1 = 19 mm, which is (19 + 1) × 10 = 200 pixels from the left
    // edge of the sheet.
    EXPECT_LE(same_as_spread(*right, 200, 0), 2);

    // A region is snapped to whole sheet pixels first: (3.04, 2.96) lands on (40, 40).
    const auto region = rasterize_spread_region(album, 0, kDpi, photos.source(), {}, {3.04, 2.96, 25, 12});
    // The position is taken from the sheet corner at -1 mm: (3.04 + 1) × 10 = 40.4 and (2.96 + 1)
    // × 10 = 39.6 both round to 40.
    ASSERT_TRUE(region.has_value()) << region.error().message();
    EXPECT_EQ(region->width, 250u);
    EXPECT_EQ(region->height, 120u);
    // The frame reports the snapped position, -1 + 40 / 10 = 3 mm, not the requested 3.04, so
    // callers can place the part exactly.
    EXPECT_NEAR(region->frame.x_mm, 3.0, 1e-9);
    EXPECT_LE(same_as_spread(*region, 40, 40), 2);
}

TEST(RenderEntryPoints, CancellationBeforeElementsAndDuringTheConversion) {
    const MemoryPhotoSource none;
    std::atomic<bool> cancel{false};
    const Album album = five_shapes();
    // A flag that is passed but stays clear must not change the outcome.
    EXPECT_TRUE(rasterize_spread(album, 0, kDpi, none, {}, &cancel).has_value());

    // The element loop reads the flag before every op: a plan whose second op cannot be
    // painted is stopped before it when the flag is set.
    Album failing = album;
    // Position 9 gives the image the highest z, so it comes after the five shapes. Its photo is in
    // no source, and the plain render confirms that it fails.
    failing.spreads[0].elements.push_back(
        element_of(*json::parse(R"({"kind":"image","photoId":"gone","xMm":0,"yMm":0,"widthMm":2,"heightMm":2})"), 9));
    EXPECT_EQ(rasterize_spread(failing, 0, kDpi, none, {}).error().kind(), RasterizeError::Kind::MissingAsset);
    // The session is opened while the flag is still clear and the flag is set afterwards, so the
    // Cancelled below has to come from the element loop itself. It also replaces the MissingAsset
    // this plan would otherwise end in.
    RenderSession session = *RenderSession::open(none, kDpi, spread_frame(failing.spreads[0]), {}, &cancel);
    cancel = true;
    EXPECT_EQ(render_ops(session, sorted_plan(failing.spreads[0].elements), false).error(),
              RasterizeError::cancelled());
}

// The strips a spread is painted in, joined, are its whole render byte for byte, for every
// golden case (each element kind and effect, the backgrounds painted whole, the errors) at
// strip heights that cut frames, keylines, shadows and turned photos anywhere, and for op
// ranges with and without the background.
TEST(StripRenders, JoinedStripsAreTheWholeRender) {
    const TestPhotos photos;
    auto file =
        json::parse(test_support::read_text(test_support::source_path("tests/rasterizer/data/render_cases.json")));
    ASSERT_TRUE(file.has_value());
    // Paints an album in strips of the given height and joins the rows, or returns the painting's
    // error and drops the rows joined so far.
    const auto strips_of = [&](const Album& album, const RenderOptions& options, std::uint32_t rows) {
        std::vector<std::uint8_t> joined;
        // The row at which the next strip must begin. Checking each top against it proves that
        // strips arrive from top to bottom with no gap or overlap.
        std::uint32_t next = 0;
        auto painted =
            rasterize_in_strips(album, StripSelection{}, kDpi, photos.source(), options, nullptr, rows,
                                [&](const StripPicture& picture, std::span<const std::uint8_t> rgba, std::uint32_t top,
                                    std::uint32_t count) -> std::expected<void, RasterizeError> {
                                    EXPECT_EQ(top, next);
                                    // The last strip may be shorter: 220 rows in strips of 64 come
                                    // as 64, 64, 64 and 28.
                                    EXPECT_EQ(count, std::min(rows, picture.height - top));
                                    // The span holds the rows of this strip alone, packed like a
                                    // full picture.
                                    EXPECT_EQ(rgba.size(), std::size_t(picture.width) * count * 4);
                                    next = top + count;
                                    joined.insert(joined.end(), rgba.begin(), rgba.end());
                                    return {};
                                });
        return painted ? std::expected<std::vector<std::uint8_t>, RasterizeError>(std::move(joined))
                       : std::unexpected(painted.error());
    };
    std::size_t in_strips = 0;
    for (const json::Value& c : *file->find("cases")->as_array()) {
        const std::string name = *c.find("name")->as_string();
        const Album album = album_of_case(c);
        // Counts the cases that report a strip frame. The others go through the same call and must
        // give the same bytes.
        in_strips += strips_frame(album, StripSelection{}).has_value() ? 1 : 0;
        const auto whole = rasterize_spread(album, 0, kDpi, photos.source(), RenderOptions{});
        // One row is the smallest strip, 7 and 64 do not divide the 220 rows evenly, and 500 holds
        // the whole picture in a single strip.
        for (const std::uint32_t rows : {1U, 7U, 64U, 500U}) {
            SCOPED_TRACE(fmt::format("{}, strips of {} rows", name, rows));
            const auto joined = strips_of(album, RenderOptions{}, rows);
            // A case that fails as a whole must fail in strips too, with the same text, so callers
            // cannot tell the two ways apart by their errors.
            ASSERT_EQ(joined.has_value(), whole.has_value());
            if (!whole) {
                EXPECT_EQ(joined.error().message(), whole.error().message());
                continue;
            }
            // Exact equality, with no tolerance: a strip edge through an antialiased or turned
            // shape must not shift a channel by even one step.
            EXPECT_TRUE(*joined == whole->pixels);
        }
    }
    // Most cases are painted in strips; the image backgrounds and the shape's shadow are not.
    EXPECT_GE(in_strips, 25U);
    const Album shapes = five_shapes();
    // The first range paints the background and two shapes. The second starts past 0, so its
    // strips must also keep the clear pixels of a canvas without a background.
    for (const auto& range : {std::pair<std::size_t, std::size_t>{0, 2}, {2, 100}}) {
        RenderOptions options;
        options.op_range = range;
        const auto whole = rasterize_spread(shapes, 0, kDpi, photos.source(), options);
        ASSERT_TRUE(whole.has_value());
        // Strips of 9 rows cut the shapes, which cover rows 10 to 89, at places unrelated to their
        // edges; the last strip has 4 rows.
        const auto joined = strips_of(shapes, options, 9);
        ASSERT_TRUE(joined.has_value());
        EXPECT_TRUE(*joined == whole->pixels) << range.first;
    }
}

// At 10 rows a strip the picture would take 22 calls, so a count of 1 shows that painting ended
// straight after the first strip.
TEST(StripRenders, TheSinksErrorAndACancelEndThePainting) {
    const TestPhotos photos;
    const Album album = five_shapes();
    int calls = 0;
    const auto failing = [&](const StripPicture&, std::span<const std::uint8_t>, std::uint32_t,
                             std::uint32_t) -> std::expected<void, RasterizeError> {
        ++calls;
        return std::unexpected(RasterizeError::invalid_geometry("sink refused"));
    };
    auto painted = rasterize_in_strips(album, StripSelection{}, kDpi, photos.source(), {}, nullptr, 10, failing);
    ASSERT_FALSE(painted.has_value());
    // The sink's own error comes back unchanged, so a caller can tell a refused write from a
    // painting error.
    EXPECT_EQ(painted.error().message(), RasterizeError::invalid_geometry("sink refused").message());
    EXPECT_EQ(calls, 1);
    std::atomic<bool> cancel{false};
    calls = 0;
    const auto cancelling = [&](const StripPicture&, std::span<const std::uint8_t>, std::uint32_t,
                                std::uint32_t) -> std::expected<void, RasterizeError> {
        ++calls;
        // The sink sets the flag but reports success, so the Cancelled result must come from the
        // painter reading the flag before it hands over another strip.
        cancel = true;
        return {};
    };
    // The same flag is given to the painter and captured by the sink, as when a caller cancels
    // while a strip is being written.
    painted = rasterize_in_strips(album, StripSelection{}, kDpi, photos.source(), {}, &cancel, 10, cancelling);
    ASSERT_FALSE(painted.has_value());
    EXPECT_EQ(painted.error().kind(), RasterizeError::Kind::Cancelled);
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace folio_harbor::rasterizer_render_test
