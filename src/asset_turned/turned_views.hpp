#pragma once

// Turned views: a photo as an image element frames it on screen (cropped, straightened,
// mirrored, at its pixel size), asked for under "/turned/<fingerprint>?c=x,y,w,h&d=deg&
// s=w,h&m=LR&k=key". Each request gets a ticket as it arrives. Finished pictures are kept
// as PNG in a 48 MiB cache and answered at once; the others wait in a queue of their own
// (so no picture worker of the shell is held while they wait) and at most two render at a
// time, the newest ticket first. A request whose view key has a newer ticket by the time its
// turn comes is answered 410 without rendering. Decoded sources are kept in a 128 MiB cache.
//
// Queries are taken as they stand: nothing is percent-decoded.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "asset_protocol/album_asset.hpp"
#include "image_engine/thumbnail_cache.hpp"
#include "project_engine/active_read_roots.hpp"
#include "rasterizer/decode.hpp"
#include "rasterizer/screen_view.hpp"

namespace folio_harbor::asset_turned {

using asset_protocol::AssetResponse;

inline constexpr std::size_t kDecodedBudget = 134'217'728;
inline constexpr std::size_t kPictureBudget = 50'331'648;
inline constexpr std::size_t kMaxKeys = 4096;
inline constexpr std::size_t kMaxKeyBytes = 128;
inline constexpr std::uint64_t kMaxSourcePixels = 33'554'432;
inline constexpr unsigned kRenderSlots = 2;

struct TurnedRequest {
    std::string fingerprint;
    std::string key;
    rasterizer::ScreenView view;
};

// The value of the first "&"-separated part that begins with `letter` and "=".
[[nodiscard]] std::optional<std::string_view> query_value(std::string_view query, char letter);
// Exactly `count` finite decimal numbers separated by ",", white space around each allowed.
[[nodiscard]] std::optional<std::vector<double>> numbers(std::string_view text, std::size_t count);
// At most 128 bytes of ASCII letters, digits, "-", ".", ":" and "_" (the empty key passes).
[[nodiscard]] bool valid_key(std::string_view key);
[[nodiscard]] std::optional<TurnedRequest> parse_turned_request(std::string_view path,
                                                                std::optional<std::string_view> query);
// The path, "?" and the query's parts without those starting "k=", so views that differ
// only in their key share one picture.
[[nodiscard]] std::string cache_key(std::string_view path, std::optional<std::string_view> query);

// 8-bit RGB when every pixel is opaque, else RGBA; fast deflate and the Sub filter.
[[nodiscard]] std::optional<std::string> encode_png(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                    std::uint32_t height);
[[nodiscard]] AssetResponse png_response(std::string png);
[[nodiscard]] AssetResponse soft_png_response(std::string png);

// Byte-bounded caches, least recently used first out.
template <class V>
class LruCache {
public:
    explicit LruCache(std::size_t budget) : budget_(budget) {}
    // The entry, made the most recent.
    std::shared_ptr<const V> find(const std::string& key);
    // Replaces an entry of the same key; an entry larger than the budget is not kept.
    void insert(const std::string& key, std::shared_ptr<const V> value, std::size_t size);
    [[nodiscard]] std::size_t total() const { return total_; }

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const V> value;
        std::size_t size;
    };
    std::size_t budget_;
    std::size_t total_ = 0;
    std::list<Entry> order_;  // least recent first
    std::unordered_map<std::string, typename std::list<Entry>::iterator> index_;
};

// Draws a view from a decoded photo; the screen-view renderer, or a stand-in in tests.
using Renderer = std::function<std::expected<std::vector<std::uint8_t>, rasterizer::RasterizeError>(
    const rasterizer::DecodedPhoto&, const rasterizer::ScreenView&)>;
using Reply = std::move_only_function<void(AssetResponse)>;

class TurnedViews {
public:
    explicit TurnedViews(Renderer renderer = rasterizer::render_screen_view);
    ~TurnedViews();
    TurnedViews(const TurnedViews&) = delete;
    TurnedViews& operator=(const TurnedViews&) = delete;

    // The request's ticket (1, 2, ...); records it as its key's newest when the query holds a
    // valid, non-empty key.
    std::uint64_t arrive(std::optional<std::string_view> query);
    [[nodiscard]] bool is_current(std::string_view key, std::uint64_t ticket) const;

    // Answers an invalid request or a finished picture at once, on the calling thread;
    // otherwise queues the request and answers from a render thread. The cache and the roots
    // must outlive the answer.
    void submit(std::string path, std::optional<std::string> query, std::uint64_t ticket,
                const image_engine::ThumbnailCache& cache, const project_engine::read_roots::ActiveReadRoots& roots,
                Reply reply);
    // submit, waiting for the answer.
    [[nodiscard]] AssetResponse respond(std::string path, std::optional<std::string> query, std::uint64_t ticket,
                                        const image_engine::ThumbnailCache& cache,
                                        const project_engine::read_roots::ActiveReadRoots& roots);

private:
    struct Job {
        TurnedRequest request;
        std::string cache_key;
        const image_engine::ThumbnailCache* cache;
        const project_engine::read_roots::ActiveReadRoots* roots;
        Reply reply;
    };

    void render_loop();
    AssetResponse render(const Job& job);
    std::shared_ptr<const rasterizer::DecodedPhoto> decoded(const std::filesystem::path& file,
                                                            std::optional<std::uint16_t> source_orientation);

    Renderer renderer_;
    std::atomic<std::uint64_t> tickets_{0};

    mutable std::mutex keys_mutex_;
    std::unordered_map<std::string, std::uint64_t> newest_;

    std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::map<std::uint64_t, Job> waiting_;  // by ticket; the largest goes next
    bool stopping_ = false;
    std::vector<std::thread> threads_;  // started with the first queued request

    std::mutex decoded_mutex_;
    LruCache<rasterizer::DecodedPhoto> decoded_{kDecodedBudget};

    std::mutex pictures_mutex_;
    LruCache<std::string> pictures_{kPictureBudget};
};

}  // namespace folio_harbor::asset_turned
