// Turned views: the address form, the shared picture cache, the newest-first admission with
// superseded requests, and the choice of source picture, drawn by a stand-in renderer so the
// order of renders can be held and watched.

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "asset_turned/turned_views.hpp"
#include "image_io/fixtures.hpp"
#include "project_engine/active_read_roots.hpp"
#include "support/read_roots.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace at = folio_harbor::asset_turned;
namespace rr = folio_harbor::project_engine::read_roots;
namespace fixtures = folio_harbor::image_io::fixtures;
using folio_harbor::image_engine::CachedPhotoEntry;
using folio_harbor::image_engine::ThumbnailCache;
using folio_harbor::rasterizer::DecodedPhoto;
using folio_harbor::rasterizer::ScreenView;
using folio_harbor::test_support::ScratchDir;

// Each row changes one part of a valid address, so a wrong verdict points at the rule for that
// part.
TEST(TurnedAddress, WhatParsesAndWhatIsRefused) {
    const std::string ok = "c=0,0,1,1&d=0&s=60,40";
    struct Case {
        std::string path;
        std::optional<std::string> query;
        bool valid;
    };
    // Sizes are bounded per side and by area: 8000 × 5000 = 40,000,000 pixels passes, 8000 × 5001
    // = 40,008,000 does not, and 8193 is too wide even at a height of 10. The m value needs
    // exactly two binary digits, and a key may have up to 128 characters from a limited set, with
    // an empty one allowed.
    const Case cases[] = {
        {"/turned/abc", ok, true},
        {"/turned/abc", ok + "&m=10&k=spread-1:frame_2.x", true},
        {"/turned/abc", ok + "&k=", true},
        {"/turned/abc", ok + "&k=" + std::string(128, 'a'), true},
        {"/turned/abc", ok + "&k=" + std::string(129, 'a'), false},
        {"/turned/abc", ok + "&k=a%20b", false},
        {"/turned/abc", "c= 0.1 , 0.2,0.5,0.5&d=-3.5&s=8000,5000", true},
        {"/turned/abc", "c=0,0,1,1&d=0&s=8000,5001", false},
        {"/turned/abc", "c=0,0,1,1&d=0&s=8193,10", false},
        {"/turned/abc", "c=0,0,1,1&d=0&s=0,10", false},
        {"/turned/abc", "c=0,0,1,1&d=0&s=10.5,10", false},
        {"/turned/abc", "c=0,0,1&d=0&s=10,10", false},
        {"/turned/abc", "c=0,0,1,1,1&d=0&s=10,10", false},
        {"/turned/abc", "c=0,0,1,1&d=nan&s=10,10", false},
        {"/turned/abc", "c=0,0,1.5,1&d=0&s=10,10", false},
        {"/turned/abc", "c=0,0,1,1&s=10,10", false},
        {"/turned/abc", ok + "&m=1", false},
        {"/turned/abc", ok + "&m=2x", false},
        {"/turned/abc", ok + "&m=100", false},
        {"/turned/abc", "d=0&s=60,40&c=0,0,1,1&c=junk", true},  // the first c= counts
        {"/turned/abc", std::nullopt, false},
        {"/turned/", ok, false},
        {"/turned/xyz", ok, false},
    };
    for (const Case& c : cases) {
        // The query is optional, so the failure message needs a text for the row that has none.
        EXPECT_EQ(at::parse_turned_request(c.path, c.query).has_value(), c.valid) << c.query.value_or("<none>");
    }
    const auto parsed = at::parse_turned_request("/turned/AbC", ok + "&m=01&k=key");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->fingerprint, "AbC");
    EXPECT_EQ(parsed->key, "key");
    // The last two fields come from m=01: the first digit gives false, the second true.
    EXPECT_EQ(parsed->view, (ScreenView{0, 0, 1, 1, 0, 60, 40, false, true}));
    // Every k= part is dropped and the rest keeps its order, so requests that differ only in their
    // key share one cache entry.
    EXPECT_EQ(at::cache_key("/turned/a", "k=x&c=1&k=y&d=2"), "/turned/a?c=1&d=2");
}

// Tickets are handed out to all arrivals, but only a valid, non-empty key is recorded with its
// newest ticket.
TEST(TurnedTickets, KeysRecordTheNewestTicketAndTheMapStaysBounded) {
    at::TurnedViews views;
    EXPECT_EQ(views.arrive(std::nullopt), 1u);
    EXPECT_EQ(views.arrive("c=1&k="), 2u);
    EXPECT_EQ(views.arrive("k=bad%20key"), 3u);
    // Without a key there is nothing to be superseded by, so such a request stays current whatever
    // came later.
    EXPECT_TRUE(views.is_current("", 1));
    EXPECT_TRUE(views.is_current("never-seen", 1));
    const std::uint64_t a = views.arrive("k=a");
    const std::uint64_t a2 = views.arrive("k=a");
    EXPECT_FALSE(views.is_current("a", a));
    EXPECT_TRUE(views.is_current("a", a2));
    // With "a" these make 4095 + 1 = 4096 keys.
    for (int i = 0; i < 4095; ++i) views.arrive("k=n" + std::to_string(i));
    EXPECT_FALSE(views.is_current("a", a));  // 4096 keys: still kept
    views.arrive("k=another");               // the 4097th empties the map first
    // Once forgotten, "a" is treated like a key never seen: emptying the map can let an outdated
    // view be drawn, but does not refuse a current one.
    EXPECT_TRUE(views.is_current("a", a));
}

TEST(TurnedLru, EntriesOverTheBudgetAreNotKeptAndTheOldestGoFirst) {
    at::LruCache<std::string> cache(10);
    const auto bytes = [](std::size_t n) { return std::make_shared<const std::string>(n, 'x'); };
    cache.insert("a", bytes(4), 4);
    cache.insert("b", bytes(4), 4);
    // The lookup itself renews the entry; without it "a" would be the oldest and the next insert
    // would drop it instead of "b".
    ASSERT_TRUE(cache.find("a"));  // a is now the most recent
    // 4 + 4 + 4 = 12 exceeds the budget of 10, so one entry has to go, which leaves 8.
    cache.insert("c", bytes(4), 4);
    EXPECT_FALSE(cache.find("b"));
    EXPECT_TRUE(cache.find("a"));
    // 11 is more than the whole budget. The entry is turned away without emptying the cache for
    // it, as the total at the end confirms.
    cache.insert("big", bytes(11), 11);
    EXPECT_FALSE(cache.find("big"));
    // Inserting under an existing key replaces its cost: 8 − 4 + 2 = 6, made up of "c" with 4 and
    // "a" with 2.
    cache.insert("a", bytes(2), 2);
    EXPECT_EQ(cache.total(), 6u);
}

// A renderer that records each view's output width as it starts and, while held, waits.
class HeldRenderer {
public:
    // The returned function captures this, so the HeldRenderer must outlive whatever calls it.
    at::Renderer renderer() {
        return [this](const DecodedPhoto&, const ScreenView& view)
                   -> std::expected<std::vector<std::uint8_t>, folio_harbor::rasterizer::RasterizeError> {
            std::unique_lock lock(mutex_);
            started_ += 1;
            widths_.push_back(view.output_width);
            // Wakes wait_started(), which waits on the same condition variable as the held
            // renders; that sharing is why notify_all is used.
            changed_.notify_all();
            // Waiting gives up the mutex, so a second render can enter and be counted while the
            // first is held. When nothing is held the predicate is true and the render goes
            // straight on.
            changed_.wait(lock, [this] { return !held_; });
            // Opaque white in four bytes per pixel. The cast makes the product std::size_t from
            // its first factor on.
            return std::vector<std::uint8_t>(std::size_t(view.output_width) * view.output_height * 4, 255);
        };
    }
    // Call it before the first request is submitted, while no render can be running.
    void hold() { held_ = true; }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // Counts starts since construction, so a render that began before this call is not missed.
    void wait_started(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return started_ >= count; });
    }
    std::vector<std::uint32_t> widths() {
        std::lock_guard lock(mutex_);
        return widths_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int started_ = 0;
    std::vector<std::uint32_t> widths_;
};

// Fixture with one cached preview of 400 × 200 and no metadata record or granted source, enough
// for small views to be drawn. The renderer is replaced by held_, so tests can count the renders
// and decide when they finish.
class Turned : public ::testing::Test {
protected:
    Turned() : roots_(folio_harbor::test_support::scratch_read_root_store(dir_)) {
        fixtures::write_jpeg(cache_.preview_1600_path(kKey), fixtures::split(400, 200, {200, 0, 0}, {0, 0, 200}));
    }
    // Arrives and submits; the answer comes through the future.
    std::future<at::AssetResponse> ask(const std::string& query) {
        // Shared between this call and the callback, because the answer may arrive after ask() has
        // returned.
        auto answer = std::make_shared<std::promise<at::AssetResponse>>();
        auto future = answer->get_future();
        // The ticket is taken on the calling thread, so the order of ask() calls is the order of
        // age among requests with the same key.
        const std::uint64_t ticket = views_.arrive(query);
        views_.submit("/turned/" + kKey, query, ticket, cache_, roots_,
                      [answer](at::AssetResponse response) { answer->set_value(std::move(response)); });
        return future;
    }
    // The height is always 10; the width serves as the mark by which a test recognises a view in
    // widths().
    static std::string view(int width, const std::string& key = "") {
        return "c=0,0,1,1&d=0&s=" + std::to_string(width) + ",10" + (key.empty() ? "" : "&k=" + key);
    }

    static inline const std::string kKey = std::string(64, 'e');
    ScratchDir dir_;
    rr::ActiveReadRoots roots_;
    ThumbnailCache cache_{dir_.folder("cache")};
    HeldRenderer held_;
    // Declared after held_, whose renderer it calls, so it is destroyed first.
    at::TurnedViews views_{held_.renderer()};
};

TEST_F(Turned, TheNewestOfABurstIsDrawnFirstAndTheOlderOnesAreSuperseded) {
    held_.hold();
    auto first = ask(view(11));
    auto second = ask(view(12));
    // Without this wait a view of the burst could take a free slot and be drawn before the newer
    // ones arrive.
    held_.wait_started(2);  // both render slots are busy
    // The same key on all three makes each supersede the one before; the two held views have no
    // key and are left alone.
    auto a = ask(view(21, "frame"));
    auto b = ask(view(22, "frame"));
    auto c = ask(view(23, "frame"));
    held_.release();
    EXPECT_EQ(first.get().status, 200);
    EXPECT_EQ(second.get().status, 200);
    const at::AssetResponse newest = c.get();
    EXPECT_EQ(newest.status, 200);
    EXPECT_EQ(newest.headers[1].second, "public, max-age=31536000, immutable");
    // The refusal has no headers, so no long caching lifetime is attached to an address that can
    // still be drawn later.
    for (auto* older : {&a, &b}) {
        const at::AssetResponse r = older->get();
        EXPECT_EQ(r.status, 410);
        EXPECT_EQ(r.body, "Turned view superseded");
        EXPECT_TRUE(r.headers.empty());
    }
    // After the two held renders only the newest of the burst was drawn.
    const auto widths = held_.widths();
    // Widths 11 and 12 from the held renders plus one more. The first two may start in either
    // order, so only the third is checked by value.
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(widths[2], 23u);
}

TEST_F(Turned, ViewsDifferingOnlyInTheirKeyShareOnePicture) {
    const at::AssetResponse drawn = ask(view(20, "left")).get();
    ASSERT_EQ(drawn.status, 200);
    EXPECT_EQ(drawn.headers[0], (std::pair<std::string, std::string>{"Content-Type", "image/png"}));
    EXPECT_TRUE(drawn.body.starts_with("\x89PNG"));
    const at::AssetResponse shared = ask(view(20, "right")).get();
    EXPECT_EQ(shared, drawn);
    // The second answer came from the shared cache without a render.
    EXPECT_EQ(held_.widths().size(), 1u);
}

TEST_F(Turned, ATooSmallPreviewWithoutAGrantedSourceIsAnsweredButNotKept) {
    CachedPhotoEntry entry;
    entry.metadata.oriented_width_px = 4000;
    entry.metadata.oriented_height_px = 2000;
    // The record names a source that exists but lies under no granted root, so a larger picture
    // may not be made from it.
    entry.last_known_source_path = dir_.file("photos/source.jpg", "not granted");
    entry.color_rule_version = 1;
    ASSERT_TRUE(cache_.store_metadata(kKey, entry));
    // 400 px of preview for 300 px of output: under 2.5 source pixels each.
    const std::string big = "c=0,0,1,1&d=0&s=300,100";
    // 400 / 300 is about 1.3 source pixels per output pixel. The second round must render again,
    // which shows that the soft picture was not kept in memory either.
    for (int round = 1; round <= 2; ++round) {
        const at::AssetResponse soft = ask(big).get();
        ASSERT_EQ(soft.status, 200);
        EXPECT_EQ(soft.headers[1].second, "no-store");
        EXPECT_EQ(held_.widths().size(), std::size_t(round));
    }
    EXPECT_FALSE(fs::exists(cache_.proxy_3200_path(kKey)));
}

TEST_F(Turned, InvalidAndUnavailableViews) {
    const at::AssetResponse invalid = ask("c=0,0,1,1&d=0&s=0,0").get();
    EXPECT_EQ(invalid.status, 400);
    EXPECT_EQ(invalid.body, "Invalid turned view");
    // With the preview gone and no record naming a source, nothing is left to draw from.
    fs::remove(cache_.preview_1600_path(kKey));
    const at::AssetResponse missing = ask(view(10)).get();
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "Turned view not available");
}

TEST(TurnedPng, OpaquePicturesAreRgbAndOthersKeepTheirAlpha) {
    const std::vector<std::uint8_t> opaque(2 * 2 * 4, 255);
    std::vector<std::uint8_t> clear = opaque;
    // The alpha byte of the first pixel; one pixel that is not opaque is enough to keep the
    // channel.
    clear[3] = 0;
    const auto rgb = at::encode_png(opaque, 2, 2);
    const auto rgba = at::encode_png(clear, 2, 2);
    // The offset read below is 8 bytes of signature, 4 of length, 4 of chunk type, 4 of width, 4
    // of height and 1 of bit depth, 25 in all.
    ASSERT_TRUE(rgb && rgba);
    // IHDR's colour type at byte 25: 2 for RGB, 6 for RGBA.
    EXPECT_EQ((*rgb)[25], 2);
    EXPECT_EQ((*rgba)[25], 6);
}

}  // namespace
