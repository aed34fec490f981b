// The soft-proof engine end to end on the default album (no photos: backgrounds only) with
// the built-in sRGB print profile: request checks before any disk access, the dpi rule, the
// cache (hits, broken records, missing masks), cancellation and pruning.

#include "proof_engine/engine.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "domain/album/create_album.hpp"
#include "image_io/decode.hpp"
#include "image_io/probe.hpp"
#include "rasterizer/geometry.hpp"
#include "support/scratch_dir.hpp"

#include <fmt/format.h>

namespace folio_harbor::color::proof_engine {
namespace {

namespace fs = std::filesystem;

// Declaration order matters: folder_ is built from scratch_, and engine_ from folder_. The folder
// does not exist at first, so its absence shows that a request never reached the disk.
class ProofEngineTest : public ::testing::Test {
protected:
    // A valid request for the first spread that tests then alter; fields not set here keep their
    // defaults.
    ProofRequest request(std::uint32_t long_edge = 200) const {
        ProofRequest r;
        r.album = album_;
        r.long_edge_px = long_edge;
        return r;
    }
    // The hook is called from within the render, which lets a test act while one is under way.
    std::expected<ProofResult, ProofError> run(const ProofRequest& r, const RenderHook& hook = {}) {
        return render(engine_, r, photos_, store_, hook);
    }
    std::size_t entries() const {
        // directory_iterator throws on a missing folder, so that case is answered as zero. The
        // count is of files, so one render without a mask adds two: picture and record.
        if (!fs::exists(folder_)) return 0;
        return std::size_t(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
    }

    test_support::ScratchDir scratch_;
    fs::path folder_ = scratch_.path() / "thumbs" / "proof";
    ProofEngine engine_{folder_};
    domain::album::Album album_ = domain::album::get_default_album();
    rasterizer::MemoryPhotoSource photos_;
    profiles::ProfileStore store_{{}};
};

// Each case starts from a valid request and breaks one rule, so the expected text can only come
// from that rule.
TEST_F(ProofEngineTest, RequestsAreCheckedBeforeTheDiskIsTouched) {
    ASSERT_FALSE(album_.spreads.empty());
    const auto sheet = rasterizer::spread_frame(album_.spreads[0]);
    struct Case {
        std::function<void(ProofRequest&)> change;
        std::string text;
    };
    using Rect = domain::album::PhysicalRectMm;
    // The numbers lie just outside the accepted ranges: 63 and 8001 around 64 to 8000 pixels, 19
    // and 1201 around 20 to 1200 dpi. A spread index equal to the number of spreads is one past
    // the last.
    const std::vector<Case> cases = {
        {[](ProofRequest& r) { r.long_edge_px = 63; }, "longEdgePx 63"},
        {[](ProofRequest& r) { r.long_edge_px = 8001; }, "longEdgePx 8001"},
        {[](ProofRequest& r) {
             r.surface = ProofSurface::Cover;
             r.album.cover.reset();
         },
         "the album has no cover"},
        {[&](ProofRequest& r) { r.spread_index = r.album.spreads.size(); },
         "spreadIndex " + std::to_string(album_.spreads.size())},
        {[](ProofRequest& r) { r.dpi = 150; }, "regionMm and dpi (20-1200) go together"},
        {[](ProofRequest& r) {
             // A region without a dpi is refused just like a dpi without a region.
             r.region_mm = Rect{0, 0, 10, 10};
         },
         "regionMm and dpi (20-1200) go together"},
        {[](ProofRequest& r) {
             r.region_mm = Rect{0, 0, 10, 10};
             r.dpi = 19;
         },
         "regionMm and dpi (20-1200) go together"},
        {[](ProofRequest& r) {
             r.region_mm = Rect{0, 0, 10, 10};
             r.dpi = 1201;
         },
         "regionMm and dpi (20-1200) go together"},
        {[](ProofRequest& r) {
             // A region of zero width covers nothing, even though it lies at the sheet's edge.
             r.region_mm = Rect{0, 0, 0, 10};
             r.dpi = 100;
         },
         "regionMm must overlap the sheet"},
        {[&](ProofRequest& r) {
             // This region starts exactly where the sheet ends; touching the edge is not
             // overlapping.
             r.region_mm = Rect{sheet.x_mm + sheet.width_mm, 0, 10, 10};
             r.dpi = 100;
         },
         "regionMm must overlap the sheet"},
        {[](ProofRequest& r) {
             // Every ordered comparison with NaN is false, so a check that only looked for regions
             // outside the sheet would let this one through.
             r.region_mm = Rect{std::nan(""), 0, 10, 10};
             r.dpi = 100;
         },
         "regionMm must overlap the sheet"},
    };
    for (const Case& c : cases) {
        ProofRequest r = request();
        c.change(r);
        const auto result = run(r);
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(result.error().kind, ProofError::Kind::InvalidRequest);
        EXPECT_EQ(result.error().reply_text(), "proof.invalid_request: " + c.text);
    }
    EXPECT_FALSE(fs::exists(folder_));

    // A region past 8000 pixels a side names its snapped size.
    ProofRequest big = request();
    // The whole sheet at the highest allowed dpi passes the earlier rules and fails on size alone.
    // At 1200 dpi, 8000 pixels are 8000 / 1200 * 25.4, about 169.3 mm, so one longer side is
    // enough.
    big.region_mm = Rect{sheet.x_mm, sheet.y_mm, sheet.width_mm, sheet.height_mm};
    big.dpi = 1200;
    const auto refused = run(big);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text, fmt::format("region {}x{}px exceeds 8000", rasterizer::px(sheet.width_mm, 1200),
                                                rasterizer::px(sheet.height_mm, 1200)));
    EXPECT_FALSE(fs::exists(folder_));
}

// Follows one cache entry through its life: rendered, answered from disk, damaged, and rendered
// again.
TEST_F(ProofEngineTest, ARenderIsCachedAndTheSameRequestIsAnsweredFromDisk) {
    const auto sheet = rasterizer::spread_frame(album_.spreads[0]);
    const ProofRequest first = request(1000);
    const auto made = run(first);
    ASSERT_TRUE(made.has_value()) << made.error().reply_text();
    EXPECT_FALSE(made->cached);
    EXPECT_EQ(made->key.size(), 32u);
    EXPECT_FALSE(made->out_of_gamut_ratio.has_value());
    // dpi = round(1000 * 25.4 / long edge), and the picture has the sheet's pixels at it.
    const auto dpi = std::uint32_t(std::lround(1000 * 25.4 / std::max(sheet.width_mm, sheet.height_mm)));
    // Above 20 the lower limit plays no part, so the sizes below test the rounding alone.
    ASSERT_GT(dpi, 20u);
    EXPECT_EQ(made->width_px, rasterizer::px(sheet.width_mm, dpi));
    EXPECT_EQ(made->height_px, rasterizer::px(sheet.height_mm, dpi));
    const fs::path proof = folder_ / (made->key + ".png");
    const auto picture = image_io::decode_image_with_profile(proof);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, made->width_px);
    // No gamut warning was asked for, so there is neither a mask file nor a ratio.
    EXPECT_FALSE(fs::exists(folder_ / (made->key + "_mask.png")));

    // The same request, and one whose long edge gives the same dpi, come from the cache and
    // refresh the files' times.
    const auto before = fs::last_write_time(proof);
    // Leaves a gap so that the refreshed file time can be strictly later than the first one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto again = run(request(1001));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->key, made->key);
    EXPECT_TRUE(again->cached);
    EXPECT_EQ(again->width_px, made->width_px);
    EXPECT_GT(fs::last_write_time(proof), before);

    // A record that no longer reads is rendered afresh and rewritten.
    std::ofstream(folder_ / (made->key + ".json")) << "{broken";
    const auto fresh = run(first);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_FALSE(fresh->cached);
    // The second hit shows that the record was written again and not just skipped.
    EXPECT_TRUE(run(first)->cached);

    // A long edge far below the sheet's size stops at 20 dpi.
    const auto small = run(request(64));
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->width_px, rasterizer::px(sheet.width_mm, 20));
}

TEST_F(ProofEngineTest, TheGamutMaskIsPartOfTheKeyAndOfTheCacheHit) {
    ProofRequest r = request(300);
    r.gamut_warning = true;
    const auto made = run(r);
    ASSERT_TRUE(made.has_value()) << made.error().reply_text();
    ASSERT_TRUE(made->out_of_gamut_ratio.has_value());
    EXPECT_GE(*made->out_of_gamut_ratio, 0.0);
    EXPECT_LE(*made->out_of_gamut_ratio, 1.0);
    EXPECT_NE(made->key, cache_key(request(300), 0, false));
    const fs::path mask = folder_ / (made->key + "_mask.png");
    ASSERT_TRUE(fs::exists(mask));
    // The picture and its record remain, but a request with the warning needs the mask as well, so
    // it renders again and restores it.
    fs::remove(mask);
    const auto again = run(r);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->cached);
    EXPECT_TRUE(fs::exists(mask));

    // Sharpening enters the key only when it sharpens.
    ProofRequest soft = request(300);
    // Strength alone changes nothing while the medium keeps its default. Both keys use the same
    // dpi, so sharpening is the only possible difference.
    soft.sharpening.strength = domain::album::SharpenStrength::High;
    EXPECT_EQ(cache_key(soft, 90, false), cache_key(request(300), 90, false));
    // With a medium chosen the sharpening takes effect, and the same strength now leads to another
    // key.
    soft.sharpening.medium = domain::album::SharpenMedium::Screen;
    EXPECT_NE(cache_key(soft, 90, false), cache_key(request(300), 90, false));
}

TEST_F(ProofEngineTest, ACancelDuringTheRenderWritesNothingAndLaterRendersRun) {
    // The hook cancels from inside the render, so the request is certainly running at that moment
    // and no second thread is needed.
    const auto cancelled = run(request(), [&] { engine_.cancel(); });
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().reply_text(), "proof.cancelled");
    EXPECT_EQ(entries(), 0u);
    // A cancel applies to the render under way and must not linger: the next request on the same
    // engine completes.
    const auto later = run(request());
    ASSERT_TRUE(later.has_value());
    EXPECT_FALSE(later->cached);
}

TEST_F(ProofEngineTest, PruningKeepsTheNewest64Entries) {
    fs::create_directories(folder_);
    const auto now = fs::file_time_type::clock::now();
    // File i is 100 - i hours old, so old00 is the oldest at 100 hours and old69 the newest at 31.
    // All are older than the render that follows.
    for (int i = 0; i < 70; ++i) {
        const fs::path old = folder_ / fmt::format("old{:02}", i);
        // The temporary stream is closed before the time is set on the next line; a later flush
        // would reset it to now.
        std::ofstream(old) << i;
        fs::last_write_time(old, now - std::chrono::hours(100 - i));
    }
    const auto made = run(request());
    ASSERT_TRUE(made.has_value());
    // The limit counts files, not renders: the picture and its record take two of the 64 places.
    EXPECT_EQ(entries(), 64u);
    EXPECT_TRUE(fs::exists(folder_ / (made->key + ".png")));
    EXPECT_TRUE(fs::exists(folder_ / (made->key + ".json")));
    // The oldest went first: 72 entries, 8 removed.
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(fs::exists(folder_ / fmt::format("old{:02}", i))) << i;
    // The first survivor, which pins the cut exactly between old07 and old08.
    EXPECT_TRUE(fs::exists(folder_ / "old08"));
}

// Reads requests from JSON text alone, without an engine or a cache folder.
TEST(ProofRequestReader, ObjectAndArrayFormsAndTheSurface) {
    const std::string album = json::write_compact(domain::album::get_default_album());
    const std::string color = json::write_compact(OutputColorSpec{});
    // By position: album, spread index, long edge, colour. The fields after these may be left out,
    // giving the spread surface and no dpi.
    const auto from_array = json::read_from_text<ProofRequest>("[" + album + ",0,2000," + color + "]");
    ASSERT_TRUE(from_array.has_value()) << from_array.error().description();
    EXPECT_EQ(from_array->long_edge_px, 2000u);
    EXPECT_EQ(from_array->surface, ProofSurface::Spread);
    EXPECT_FALSE(from_array->dpi.has_value());
    // The surface is written as an object with the variant's name as key and null as value. A null
    // dpi reads the same as an absent one.
    const auto cover =
        json::read_from_text<ProofRequest>(R"({"album":)" + album + R"(,"spreadIndex":0,"longEdgePx":64,"color":)" +
                                           color + R"(,"surface":{"cover":null},"dpi":null})");
    ASSERT_TRUE(cover.has_value()) << cover.error().description();
    EXPECT_EQ(cover->surface, ProofSurface::Cover);
    // longEdgePx is missing here and has no default, so reading fails.
    EXPECT_FALSE(
        json::read_from_text<ProofRequest>(R"({"album":)" + album + R"(,"spreadIndex":0,"color":)" + color + "}")
            .has_value());
    // A negative spread index is refused while reading and cannot wrap around to a huge unsigned
    // number.
    EXPECT_FALSE(json::read_from_text<ProofRequest>(R"({"album":)" + album +
                                                    R"(,"spreadIndex":-1,"longEdgePx":64,"color":)" + color + "}")
                     .has_value());
}

}  // namespace
}  // namespace folio_harbor::color::proof_engine
