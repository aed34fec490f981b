// The cache family of the album-asset scheme: its status table, the fallback chain of the
// larger pictures, and pictures made only from granted sources.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "asset_protocol/album_asset.hpp"
#include "image_io/fixtures.hpp"
#include "image_io/probe.hpp"
#include "project_engine/active_read_roots.hpp"
#include "support/read_roots.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace ap = folio_harbor::asset_protocol;
namespace rr = folio_harbor::project_engine::read_roots;
namespace fixtures = folio_harbor::image_io::fixtures;
using folio_harbor::image_engine::CachedPhotoEntry;
using folio_harbor::image_engine::ThumbnailCache;
using folio_harbor::test_support::ScratchDir;

// Fixture whose requests go straight to the handler with a cache and a set of read roots that live
// in a scratch folder of their own. Nothing is granted at the start, so a test sees what the cache
// alone can answer until it calls grant() itself.
class AlbumAsset : public ::testing::Test {
protected:
    AlbumAsset() : roots_(folio_harbor::test_support::scratch_read_root_store(dir_)) {}

    ap::AssetResponse get(std::string_view path) { return ap::handle_album_asset_request(cache_, roots_, path); }

    // A photo of 4000 × 2000 in the photos folder with its cache record (rule applied) and,
    // when asked, its thumbnail.
    void cached_photo(bool with_thumb) {
        const fs::path source = dir_ / "photos" / "big.jpg";
        dir_.folder("photos");
        fixtures::write_jpeg(source, fixtures::split(4000, 2000, {250, 0, 0}, {0, 0, 250}), {}, 70);
        CachedPhotoEntry entry;
        entry.metadata.oriented_width_px = 4000;
        entry.metadata.oriented_height_px = 2000;
        entry.last_known_source_path = source.string();
        entry.xmp_version = 1;
        entry.color_rule_version = 1;
        // A failed ASSERT leaves only this helper, which is why it returns void; the thumbnail
        // below is then not written.
        ASSERT_TRUE(cache_.store_metadata(kKey, entry));
        // The thumbnail is plain text instead of a JPEG, so a body of "thumb-bytes" proves that
        // this file was served and no new picture was made.
        if (with_thumb) dir_.file("cache/" + kKey + "_360.jpg", "thumb-bytes");
    }

    // 4 + 60 = 64 characters, all of them hex digits.
    static inline const std::string kKey = "00ab" + std::string(60, 'c');
    // Declared before roots_ and cache_ because both are built from it; members are constructed in
    // this order and destroyed in reverse.
    ScratchDir dir_;
    rr::ActiveReadRoots roots_;
    ThumbnailCache cache_{dir_.folder("cache")};
};

// The rows also pin the order of the checks: "/other/zz" fails on its fingerprint before its tier
// is looked at, while "/other/abc" gets as far as the unknown tier.
TEST_F(AlbumAsset, StatusTable) {
    // The only picture of abc outside proof and share, so the preview and hires rows can reach 200
    // only by falling back to it.
    dir_.file("cache/abc_360.jpg", "thumb");
    dir_.file("cache/proof/abc.png", "proof");
    dir_.file("cache/proof/abc_mask.png", "mask");
    dir_.file("cache/share/abc.png", "share");
    struct Case {
        std::string path;
        int status;
        std::string body;
    };
    // Characters that are not hex digits drop out of a thumb fingerprint: "a-b-c" and "..abc" both
    // find abc, and "zz" leaves nothing, hence 400. "%2F" is not decoded; its 2 and F stay, so
    // "..%2Fabc" looks for 2Fabc and misses. Proof and share names are stricter and refuse such
    // input with 400, and the lower-case _mask suffix is accepted for proofs alone.
    const Case cases[] = {
        {"/", 400, "Invalid album-asset path"},
        {"/thumb", 400, "Invalid album-asset path"},
        {"/thumb/abc/", 400, "Invalid album-asset path"},
        {"/thumb/a/b", 400, "Invalid album-asset path"},
        {"/thumb/zz", 400, "Invalid fingerprint"},
        {"/other/zz", 400, "Invalid fingerprint"},
        {"/other/abc", 404, "Unknown asset tier"},
        {"/thumb/def", 404, "Thumbnail not found in cache"},
        {"/thumb/abc", 200, "thumb"},
        {"//thumb/abc", 200, "thumb"},
        {"/thumb/a-b-c", 200, "thumb"},
        {"/thumb/..%2Fabc", 404, "Thumbnail not found in cache"},
        {"/thumb/..abc", 200, "thumb"},
        {"/preview/abc", 200, "thumb"},
        {"/hires/abc", 200, "thumb"},
        {"/proof/abc", 200, "proof"},
        {"/proof/abc_mask", 200, "mask"},
        {"/proof/_mask", 400, "Proof image not found"},
        {"/proof/abc_MASK", 400, "Proof image not found"},
        {"/proof/..", 400, "Proof image not found"},
        {"/proof/abd", 404, "Proof image not found"},
        {"/share/abc", 200, "share"},
        {"/share/", 400, "Share preview not found"},
        {"/share/abc_mask", 400, "Share preview not found"},
        {"/share/abd", 404, "Share preview not found"},
    };
    for (const Case& c : cases) {
        const ap::AssetResponse r = get(c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        if (c.status == 200) {
            const std::string type =
                c.path.starts_with("/proof") || c.path.starts_with("/share") ? "image/png" : "image/jpeg";
            // The whole header list is compared, so an extra header fails the row too.
            EXPECT_EQ(r.headers,
                      (decltype(r.headers){{"Content-Type", type}, {"Cache-Control", std::string(ap::kImmutable)}}))
                << c.path;
        } else {
            // A refusal must not carry the immutable caching header: a thumbnail missing now can
            // be made later under the same address.
            EXPECT_TRUE(r.headers.empty()) << c.path;
        }
    }
}

// The prefix counts with its closing slash, so "/cull" and "/gallery" alone go to the cache
// family. Doubled slashes are not folded here, although the cache handler itself accepts
// "//thumb/abc".
TEST_F(AlbumAsset, RoutesByThePathsFirstBytes) {
    EXPECT_EQ(ap::route_of("/cull/1-thumb-2"), ap::Route::Cull);
    EXPECT_EQ(ap::route_of("/cull"), ap::Route::Cache);
    EXPECT_EQ(ap::route_of("/turned/abc"), ap::Route::Turned);
    EXPECT_EQ(ap::route_of("/gallery/a/b"), ap::Route::Gallery);
    EXPECT_EQ(ap::route_of("/gallery"), ap::Route::Cache);
    EXPECT_EQ(ap::route_of("//turned/abc"), ap::Route::Cache);
}

TEST_F(AlbumAsset, LargerPicturesAreMadeOnlyFromGrantedSources) {
    cached_photo(true);
    // Not granted: the chain falls back to the thumbnail and nothing is made.
    EXPECT_EQ(get("/hires/" + kKey).body, "thumb-bytes");
    EXPECT_EQ(get("/preview/" + kKey).body, "thumb-bytes");
    EXPECT_FALSE(fs::exists(cache_.preview_1600_path(kKey)));
    EXPECT_FALSE(fs::exists(cache_.proxy_3200_path(kKey)));

    // The grant is the one thing that changes between the refused and the successful preview
    // request.
    ASSERT_TRUE(roots_.grant(dir_.path("photos"), rr::RootSource::Dialog));
    const ap::AssetResponse preview = get("/preview/" + kKey);
    ASSERT_EQ(preview.status, 200);
    const auto size = fixtures::read_bytes(cache_.preview_1600_path(kKey));
    EXPECT_EQ(preview.body, std::string(size.begin(), size.end()));
    const auto facts = folio_harbor::image_io::read_metadata_properties(cache_.preview_1600_path(kKey));
    ASSERT_TRUE(facts && facts->pixel_size);
    // The long edge goes from 4000 to 1600, a factor of 0.4, so 2000 becomes 800.
    EXPECT_EQ(*facts->pixel_size, (std::pair<std::int32_t, std::int32_t>{1600, 800}));

    // With the source gone the hires address falls back to the preview now present.
    fs::remove(dir_ / "photos" / "big.jpg");
    // The thumbnail is still in the cache as well, so this also shows that the preview comes
    // before it in the chain.
    EXPECT_EQ(get("/hires/" + kKey).body, preview.body);
    EXPECT_FALSE(fs::exists(cache_.proxy_3200_path(kKey)));
}

TEST_F(AlbumAsset, AMissingThumbnailIsMadeFromAGrantedSource) {
    cached_photo(false);
    EXPECT_EQ(get("/thumb/" + kKey).status, 404);
    ASSERT_TRUE(roots_.grant(dir_.path("photos"), rr::RootSource::Dialog));
    // The same address answered 404 a moment ago; the earlier miss is not remembered.
    EXPECT_EQ(get("/thumb/" + kKey).status, 200);
    EXPECT_TRUE(fs::exists(cache_.thumb_360_path(kKey)));
}

}  // namespace
