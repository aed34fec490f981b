#pragma once

// The picture cache of made views and face close-ups (64 MiB of JPEG bytes, one session
// generation at a time) and the claims that keep two workers from making one picture twice:
// the second waits and takes the first one's result from the cache.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

namespace folio_harbor::culling_session {

inline constexpr std::uint64_t kPictureBudget = 64ull * 1024 * 1024;

enum class PictureKind : std::uint8_t { View, Faces };

struct PictureKey {
    std::uint64_t generation = 0;
    std::uint64_t frame = 0;
    PictureKind kind = PictureKind::View;
    friend auto operator<=>(const PictureKey&, const PictureKey&) = default;
};

using Pictures = std::shared_ptr<const std::vector<std::vector<std::uint8_t>>>;

class Lru {
public:
    [[nodiscard]] Pictures get(const PictureKey& key);
    void put(const PictureKey& key, Pictures pictures, std::uint64_t budget);
    [[nodiscard]] std::uint64_t bytes() const { return bytes_; }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

private:
    std::deque<std::pair<PictureKey, Pictures>> entries_;
    std::uint64_t generation_ = 0;
    std::uint64_t bytes_ = 0;
};

// The cache and the claims under their own locks; the claims' lock may be held while the
// cache's is taken, never the reverse.
class PictureCache {
public:
    explicit PictureCache(std::uint64_t budget = kPictureBudget) : budget_(budget) {}
    // The cached pictures of the key, or those `make` gives (stored when one is not empty).
    [[nodiscard]] Pictures make_cached(const PictureKey& key, const std::function<Pictures()>& make);
    [[nodiscard]] Pictures get(const PictureKey& key);

private:
    std::mutex cache_mutex_;
    Lru lru_;
    std::mutex claims_mutex_;
    std::condition_variable claims_changed_;
    std::set<PictureKey> claims_;
    std::uint64_t budget_;
};

}  // namespace folio_harbor::culling_session
