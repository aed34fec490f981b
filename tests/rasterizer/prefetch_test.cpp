// The photo prefetcher: each distinct photo decoded once and handed over when asked for, in
// any order; a missing photo failing only when it is asked for; ids it was not given left to
// the caller; and stopping with work still queued.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_io/fixtures.hpp"
#include "rasterizer/prefetch.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::rasterizer_prefetch_test {
namespace {

using namespace rasterizer;
namespace fixtures = image_io::fixtures;

// Photos p0..p<n-1>, photo i being (i + 1) pixels wide so that each is known by its size.
struct Photos {
    test_support::ScratchDir dir;
    MemoryPhotoSource source;
    explicit Photos(int n) {
        for (int i = 0; i < n; ++i) {
            const auto path = dir / ("p" + std::to_string(i) + ".png");
            fixtures::write_png(path, fixtures::split(std::uint32_t(i + 1), 3, {10, 20, 30}, {10, 20, 30}));
            source.add("p" + std::to_string(i), path);
        }
    }
};

TEST(PhotoPrefetcher, HandsOverEachPhotoInAnyOrder) {
    Photos photos(5);
    auto prefetcher = PhotoPrefetcher::start({"p0", "p1", "p2", "p1", "p3", "p4"}, photos.source);
    PhotoCache cache;
    // Asking from the back makes the earlier results wait in the pending map.
    for (const char* id : {"p4", "p2", "p0", "p3", "p1"}) {
        ASSERT_TRUE(prefetcher->ensure(id, cache).has_value()) << id;
        ASSERT_TRUE(cache.contains(id)) << id;
        EXPECT_EQ(cache.at(id)->width(), std::uint32_t(id[1] - '0' + 1)) << id;
    }
    // While the cache holds a photo, asking again gives the same one.
    const auto first = cache.at("p1");
    ASSERT_TRUE(prefetcher->ensure("p1", cache).has_value());
    EXPECT_EQ(cache.at("p1"), first);
}

TEST(PhotoPrefetcher, MissingPhotosFailOnlyWhenAskedFor) {
    Photos photos(2);
    photos.source.add("flagged", MemoryPhotoSource::Entry{photos.dir / "p0.png", 1, true});
    auto prefetcher = PhotoPrefetcher::start({"p0", "unknown", "flagged", "p1"}, photos.source);
    PhotoCache cache;
    EXPECT_TRUE(prefetcher->ensure("p0", cache).has_value());
    EXPECT_TRUE(prefetcher->ensure("p1", cache).has_value());
    EXPECT_EQ(prefetcher->ensure("unknown", cache).error(), RasterizeError::missing_asset("unknown"));
    EXPECT_EQ(prefetcher->ensure("flagged", cache).error(), RasterizeError::missing_asset("flagged"));
    EXPECT_EQ(cache.size(), 2u);
}

TEST(PhotoPrefetcher, DecodeErrorsStayWithTheirPhoto) {
    Photos photos(1);
    photos.source.add("bad", photos.dir.file("bad.jpg", "garbage"));
    auto prefetcher = PhotoPrefetcher::start({"bad", "p0"}, photos.source);
    PhotoCache cache;
    const auto bad = prefetcher->ensure("bad", cache);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().kind(), RasterizeError::Kind::ImageDecode);
    EXPECT_TRUE(prefetcher->ensure("p0", cache).has_value());
    EXPECT_TRUE(cache.contains("p0"));
}

TEST(PhotoPrefetcher, DecodesAtMostTwoPhotosAheadOfTheRender) {
    // Once p0 is taken, p1 and p2 may be decoding or waiting, but p3 starts only when the
    // render takes another or asks for it: the files removed now are missing when p3 and the
    // later ones are read.
    Photos photos(6);
    auto prefetcher = PhotoPrefetcher::start({"p0", "p1", "p2", "p3", "p4", "p5"}, photos.source);
    PhotoCache cache;
    ASSERT_TRUE(prefetcher->ensure("p0", cache).has_value());
    for (int i = 1; i < 6; ++i) std::filesystem::remove(photos.dir / ("p" + std::to_string(i) + ".png"));
    for (const char* id : {"p3", "p4", "p5"}) {
        const auto late = prefetcher->ensure(id, cache);
        ASSERT_FALSE(late.has_value()) << id;
        EXPECT_EQ(late.error().kind(), RasterizeError::Kind::ImageDecode) << id;
    }
    // The two that were allowed ahead come through either way, decoded or failed.
    (void)prefetcher->ensure("p1", cache);
    (void)prefetcher->ensure("p2", cache);
}

TEST(PhotoPrefetcher, UnlistedIdsAndStoppedPrefetchersLeaveTheCacheAlone) {
    Photos photos(6);
    auto empty = PhotoPrefetcher::start({}, photos.source);
    PhotoCache cache;
    EXPECT_TRUE(empty->ensure("p0", cache).has_value());
    EXPECT_TRUE(cache.empty());
    empty.reset();  // joins two idle workers

    auto busy = PhotoPrefetcher::start({"p0", "p1", "p2", "p3", "p4", "p5"}, photos.source);
    busy->stop();
    EXPECT_TRUE(busy->ensure("p5", cache).has_value());
    EXPECT_TRUE(cache.empty());
}

}  // namespace
}  // namespace folio_harbor::rasterizer_prefetch_test
