// Gallery web copies: the encoder's refusals, marks and flattening, the sizes of spread and
// photo canvases, the box ids, and which picture of a frame a photo copy is made from.

#include <gtest/gtest.h>

#include <webp/decode.h>

#include <fmt/format.h>

#include "culling_engine/support/mini_tiff.hpp"
#include "gallery/web_copy.hpp"
#include "image_io/fixtures.hpp"
#include "platform/blake3_hash.hpp"
#include "support/scratch_dir.hpp"
#include "support/test_album.hpp"

namespace folio_harbor::gallery::web_copy {
namespace {

namespace ct = culling_engine::test;
using culling_engine::embedded::EmbeddedJpeg;
using culling_engine::signals::CullFrame;
using rasterizer::RasterizedSpread;

struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// Copies the pixels out because the buffer comes from libwebp and must go back through WebPFree.
// Data that does not decode gives an empty rgb, so callers need to check the size before indexing
// it.
Decoded decode(const std::vector<std::uint8_t>& webp) {
    Decoded out;
    std::uint8_t* rgb = WebPDecodeRGB(webp.data(), webp.size(), &out.width, &out.height);
    if (rgb == nullptr) return out;
    out.rgb.assign(rgb, rgb + std::size_t(out.width) * out.height * 3);
    WebPFree(rgb);
    return out;
}

RasterizedSpread flat_canvas(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
    std::vector<std::uint8_t> pixels;
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) pixels.insert(pixels.end(), px.begin(), px.end());
    return detail::canvas_of(std::move(pixels), w, h);
}

TEST(WebCopyEncode, RefusesWrongBuffersAndEncodesExactOnes) {
    const std::vector<std::uint8_t> rgb(8 * 4 * 3, 90);
    struct Case {
        std::size_t bytes;
        std::uint32_t w, h;
    };
    // 8 × 4 pixels of 3 bytes need 96. The cases are a zero side, one byte short, and 96 bytes for
    // 8 × 3, which needs 72: too many bytes are refused as well as too few.
    for (const Case c :
         {Case{rgb.size(), 0, 4}, Case{rgb.size(), 8, 0}, Case{rgb.size() - 1, 8, 4}, Case{rgb.size(), 8, 3}}) {
        auto out = encode_webp(std::span(rgb).first(c.bytes), c.w, c.h, 75);
        ASSERT_FALSE(out) << c.bytes << " " << c.w << "x" << c.h;
        EXPECT_EQ(out.error(), "webp: buffer size");
    }
    auto out = encode_webp(rgb, 8, 4, 75);
    ASSERT_TRUE(out) << out.error();
    const Decoded back = decode(*out);
    EXPECT_EQ(back.width, 8);
    EXPECT_EQ(back.height, 4);
    // This buffer has the right size, so it passes the size check and the refusal comes from the
    // encoder: WebP allows at most 16383 pixels a side.
    const std::vector<std::uint8_t> huge(std::size_t{20000} * 3, 1);
    auto refused = encode_webp(huge, 20000, 1, 75);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "webp: encode failed");
}

TEST(WebCopyFinish, FlattensOverWhite) {
    struct Case {
        std::array<std::uint8_t, 4> px;
        int red;
    };
    // Each pixel is laid over white by its alpha: black at 128 of 255 leaves 255 × (1 − 128/255) =
    // 127, full transparency gives white and full opacity keeps 40.
    for (const Case c : {Case{{0, 0, 0, 0}, 255}, Case{{0, 0, 0, 128}, 127}, Case{{40, 40, 40, 255}, 40}}) {
        auto copy = finish(flat_canvas(32, 32, c.px), Marks{});
        ASSERT_TRUE(copy) << copy.error();
        EXPECT_TRUE(copy->boxes.empty());
        const Decoded back = decode(copy->webp);
        ASSERT_EQ(back.width, 32);
        // Reads the red byte of the pixel at row 16, column 16; the allowance of 3 is for the
        // lossy encoding.
        EXPECT_NEAR(back.rgb[3 * (16 * 32 + 16)], c.red, 3) << int(c.px[3]);
    }
}

TEST(WebCopyMarks, NoMarksLeaveThePixelsAndTheTextGoesOverTheLogo) {
    test_support::ScratchDir dir;
    const std::string logo = dir.path("logo.png");
    image_io::fixtures::write_png(logo, image_io::fixtures::split(40, 40, {200, 10, 10, 255}, {10, 10, 200, 255}));
    const RasterizedSpread start = flat_canvas(400, 300, {120, 140, 160, 255});

    RasterizedSpread untouched = start;
    ASSERT_TRUE(apply_marks(untouched, Marks{}));
    EXPECT_EQ(untouched.pixels, start.pixels);

    Marks marks;
    marks.logo = export_engine::watermark_logo::LogoWatermark{logo, 1.0F, 0.3F};
    marks.text = export_engine::Watermark{"PROOF", 0.8F, false};
    RasterizedSpread both = start;
    ASSERT_TRUE(apply_marks(both, marks));

    RasterizedSpread stepwise = start;
    ASSERT_TRUE(apply_marks(stepwise, Marks{marks.logo, std::nullopt}));
    // Without this check a logo that draws nothing would let the comparison below pass.
    EXPECT_NE(stepwise.pixels, start.pixels);
    ASSERT_TRUE(apply_marks(stepwise, Marks{std::nullopt, marks.text}));
    EXPECT_EQ(both.pixels, stepwise.pixels) << "the logo first, then the text";

    Marks missing;
    missing.logo = export_engine::watermark_logo::LogoWatermark{dir.path("none.png")};
    RasterizedSpread kept = start;
    EXPECT_FALSE(apply_marks(kept, missing));
}

TEST(WebCopySizes, SpreadAndPhotoResolutions) {
    // 600 mm at 86 dpi is 600 / 25.4 × 86 = 2031 px, and 87 dpi would give 2055, past 2048. The
    // longer side decides, whichever way the spread lies. Small and zero sizes stop at 600 dpi and
    // a huge one at 1.
    EXPECT_EQ(detail::spread_dpi(600, 300), 86U);  // about 2031 × 1016 px
    EXPECT_EQ(detail::spread_dpi(300, 600), 86U);
    EXPECT_EQ(detail::spread_dpi(80, 50), 600U);
    EXPECT_EQ(detail::spread_dpi(0, 0), 600U);
    EXPECT_EQ(detail::spread_dpi(1e9, 1), 1U);

    const RasterizedSpread canvas = detail::canvas_of(std::vector<std::uint8_t>(2048 * 1365 * 4), 2048, 1365);
    // A pixel canvas has no size in millimetres, so its resolution is set to make the long edge
    // about 300 mm: 2048 × 25.4 / 300 = 173.4, cut to 173, which in turn gives 2048 / 173 × 25.4 =
    // 300.7 mm.
    EXPECT_EQ(canvas.dpi, 173U);
    EXPECT_NEAR(canvas.frame.width_mm, 300.7, 0.05);
    EXPECT_NEAR(canvas.frame.height_mm, 200.4, 0.05);
    EXPECT_EQ(detail::photo_dpi(5, 3), 1U);
    EXPECT_EQ(detail::photo_dpi(640, 480), 54U);
}

TEST(WebCopyBoxes, PlainIdsKeptOthersHashed) {
    const std::string sixty_four(64, 'a');
    struct Case {
        std::string id;
        bool plain;
    };
    // The plain cases show letters, digits and - . : _ at up to 64 characters; one more character,
    // a space, a slash, an empty id or a non-ASCII letter brings in the hash.
    for (const Case& c : std::vector<Case>{{"photo-1.a:b_C9", true},
                                           {sixty_four, true},
                                           {sixty_four + "a", false},
                                           {"with space", false},
                                           {"a/b", false},
                                           {"", false},
                                           {"ü", false}}) {
        const wire::SpreadBox box = detail::box_of(c.id, 0.1, 0.2, 0.3, 0.4);
        if (c.plain) {
            EXPECT_EQ(box.photo_id, c.id);
            EXPECT_FALSE(box.element_id);
        } else {
            // The hashed id is e. plus 32 hex digits, which itself meets the plain rule. The
            // original id travels in element_id, so the box can still be matched to its element.
            EXPECT_EQ(box.photo_id, "e." + platform::blake3_hex(c.id).substr(0, 32)) << c.id;
            EXPECT_EQ(box.photo_id.size(), 34U);
            EXPECT_EQ(box.element_id, c.id);
        }
        EXPECT_EQ(box.w, 0.3);
    }
}

TEST(WebCopySpread, BoxesOfTheFirstSixtyElementsByIdAndNoSuchSpread) {
    domain::album::Album album = test_support::blank_album();
    domain::album::Spread spread = test_support::two_page_spread("s0", 300, 300);
    spread.background = domain::album::SolidBackground{"#336699"};
    // Elements are added from el74 down to el00, so finding el00 to el59 shows that the boxes are
    // taken by id and not in order of insertion. At 8 mm steps the last one ends at 74 × 8 + 6 =
    // 598, inside the 600 mm spread.
    for (int i = 74; i >= 0; --i)
        spread.elements.emplace_back(test_support::photo_frame(fmt::format("el{:02}", i), {i * 8.0, 10, 6, 6}, "ph"));
    album.spreads.push_back(spread);
    test_support::ScratchDir dir;
    const std::string photo = dir.path("ph.jpg");
    ct::write_file(photo, ct::encoded_jpeg(64, 48));
    const preflight::assets::AssetIndex assets({preflight::assets::ExportAsset{"ph", photo, 64, 48}});

    auto copy = spread_copy(album, 0, assets, Marks{});
    ASSERT_TRUE(copy) << copy.error();
    const Decoded back = decode(copy->webp);
    EXPECT_NEAR(back.width, 2031, 1);
    EXPECT_NEAR(back.height, 1016, 1);
    ASSERT_EQ(copy->boxes.size(), 60U);
    EXPECT_EQ(copy->boxes.front().photo_id, "el00");
    EXPECT_EQ(copy->boxes.back().photo_id, "el59");
    // Box positions are fractions of the spread: el01 starts 8 mm into 600 mm.
    EXPECT_NEAR(copy->boxes[1].x, 8.0 / 600, 1e-9);

    auto past = spread_copy(album, 1, assets, Marks{});
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error(), "no such spread");
}

TEST(WebCopyPreview, LargestLongEdgeThenLongerFileThenLater) {
    struct Case {
        std::vector<EmbeddedJpeg> previews;
        std::optional<std::size_t> chosen;
    };
    // Each entry ends with length, width and height. In the fourth case both long edges are 1600,
    // so the longer file wins although it has fewer pixels; in the last the lengths match too and
    // the later entry wins.
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{{0, 10, 160, 120}, {0, 99, 1600, 1200}, {0, 50, 800, 600}}, 1},
        {{{0, 500, 1200, 1600}, {0, 400, 1600, 900}}, 0},  // portrait: height is the long edge
        {{{0, 300, 1600, 1200}, {0, 400, 1600, 1000}}, 1},
        {{{0, 400, 1600, 1200}, {0, 300, 1600, 1000}}, 0},
        {{{0, 400, 1600, 1200}, {8, 400, 1200, 1600}}, 1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(detail::best_preview(cases[i].previews), cases[i].chosen) << "case " << i;
    }
}

class WebCopyPhoto : public ::testing::Test {
protected:
    test_support::ScratchDir dir;

    std::filesystem::path raw_with(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& previews,
                                   std::optional<std::uint16_t> orientation = {}) {
        ct::Shot shot;
        shot.orientation = orientation;
        const auto path = std::filesystem::path(dir.path(fmt::format("f{}.dng", ++count_)));
        ct::write_file(path, ct::camera_raw(shot, {160, 120}, previews));
        return path;
    }

    // An error and a skip both come out as 0 × 0, so an unexpected outcome fails the size
    // comparison instead of ending in a bad access.
    static std::pair<std::uint32_t, std::uint32_t> size_of(const std::expected<PhotoPicture, std::string>& picture) {
        if (!picture) return {0, 0};
        const auto* canvas = std::get_if<RasterizedSpread>(&*picture);
        if (canvas == nullptr) return {0, 0};
        return {canvas->width, canvas->height};
    }

    // An error and a canvas both give nullopt, so a match with a Skip proves that the photo was
    // passed over and did not fail.
    static std::optional<Skip> skip_of(const std::expected<PhotoPicture, std::string>& picture) {
        if (!picture) return std::nullopt;
        const auto* skip = std::get_if<Skip>(&*picture);
        return skip ? std::optional<Skip>(*skip) : std::nullopt;
    }

private:
    int count_ = 0;
};

TEST_F(WebCopyPhoto, SmallPreviewDependsOnTheSizeAsked) {
    const auto raw = raw_with({{999, 666}});
    const CullFrame frame{"f1", raw, std::nullopt};
    // A preview must reach the smaller of 1000 and the size asked. 999 falls short for 2048 but is
    // enough for 800, where it is scaled to 800 × 533 (666 × 800 / 999 = 533.3).
    EXPECT_EQ(skip_of(photo_canvas(frame, 2048)), Skip::small_preview(999));
    EXPECT_EQ(size_of(photo_canvas(frame, 800)), std::make_pair(800U, 533U));
    // Asked for less than the floor of 1000: the preview only needs to reach what is asked.
    EXPECT_EQ(skip_of(photo_canvas(CullFrame{"f", raw_with({{600, 400}}), std::nullopt}, 700)),
              Skip::small_preview(600));
}

TEST_F(WebCopyPhoto, RawPreviewIsTurnedAndNeverEnlarged) {
    // Orientation 6 is a quarter turn, so the larger preview of 1600 × 1000 comes out as 1000 ×
    // 1600. The 2048 asked is an upper bound and does not stretch it.
    const auto raw = raw_with({{1200, 800}, {1600, 1000}}, std::uint16_t{6});
    const auto picture = photo_canvas(CullFrame{"f", raw, std::nullopt}, 2048);
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(size_of(picture), std::make_pair(1000U, 1600U));
    const auto& canvas = std::get<RasterizedSpread>(*picture);
    EXPECT_EQ(canvas.pixels.size(), std::size_t{1000} * 1600 * 4);
    EXPECT_EQ(canvas.dpi, 135U);
}

TEST_F(WebCopyPhoto, NoPictureToCopyFrom) {
    // No path, a missing file and a file that holds no picture are all skips and not errors, so a
    // caller can pass over such a frame and go on.
    EXPECT_EQ(skip_of(photo_canvas(CullFrame{"a", std::nullopt, std::nullopt}, 2048)), Skip::no_preview());
    EXPECT_EQ(skip_of(photo_canvas(CullFrame{"b", dir.path("gone.dng"), std::nullopt}, 2048)), Skip::no_preview());
    const auto text = std::filesystem::path(dir.path("c.dng"));
    ct::write_file(text, ct::Bytes(100, 'x'));
    EXPECT_EQ(skip_of(photo_canvas(CullFrame{"c", text, std::nullopt}, 2048)), Skip::no_preview());
}

TEST_F(WebCopyPhoto, CameraJpegIsUsedWhateverItsSize) {
    const auto jpeg = std::filesystem::path(dir.path("small.jpg"));
    // 640 is under the floor of 1000 for RAW previews, which does not apply to a camera JPEG.
    ct::write_file(jpeg, ct::camera_jpeg(ct::Shot{}, 640, 480));
    EXPECT_EQ(size_of(photo_canvas(CullFrame{"small", std::nullopt, jpeg}, 2048)), std::make_pair(640U, 480U));

    // A whole camera JPEG beside a RAW stands for it; a cut one does not, and the RAW's
    // preview is used instead.
    const auto raw = raw_with({{1600, 1200}});
    EXPECT_EQ(size_of(photo_canvas(CullFrame{"pair", raw, jpeg}, 2048)), std::make_pair(640U, 480U));
    auto cut = ct::camera_jpeg(ct::Shot{}, 640, 480);
    cut.resize(cut.size() / 2);
    const auto cut_path = std::filesystem::path(dir.path("cut.jpg"));
    ct::write_file(cut_path, cut);
    EXPECT_EQ(size_of(photo_canvas(CullFrame{"cut", raw, cut_path}, 2048)), std::make_pair(1600U, 1200U));

    const auto broken = std::filesystem::path(dir.path("broken.jpg"));
    ct::write_file(broken, ct::Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2});
    // With no RAW to fall back on, a damaged JPEG is an error and not a skip.
    EXPECT_FALSE(photo_canvas(CullFrame{"broken", std::nullopt, broken}, 2048));
}

TEST(WebCopySkip, RecordEntryCarriesTheLongEdgeOnlyForSmallPreviews) {
    EXPECT_EQ(skipped_entry("a", Skip::small_preview(999)), (Skipped{"a", SkipReason::smallPreview, 999U}));
    EXPECT_EQ(skipped_entry("b", Skip::no_preview()), (Skipped{"b", SkipReason::noPreview, std::nullopt}));
    // The 5 is dropped, because the long edge goes into the record only with the small preview
    // reason.
    EXPECT_EQ(skipped_entry("c", Skip{SkipReason::unreadable, 5U}),
              (Skipped{"c", SkipReason::unreadable, std::nullopt}));
}

}  // namespace
}  // namespace folio_harbor::gallery::web_copy
