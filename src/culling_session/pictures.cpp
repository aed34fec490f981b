/*
 * Looks up a key's pictures or lets one thread at a time make them: make_cached checks the cache,
 * claims the key, runs the maker with neither lock held, stores the result and then gives up the
 * claim. The cache keeps its entries in order of use, the oldest at the front.
 */
#include "culling_session/pictures.hpp"

#include <algorithm>

namespace folio_harbor::culling_session {

namespace {

std::uint64_t length_of(const Pictures& pictures) {
    std::uint64_t total = 0;
    if (pictures)
        for (const auto& buffer : *pictures) total += buffer.size();
    return total;
}

bool any_bytes(const Pictures& pictures) {
    return pictures && std::any_of(pictures->begin(), pictures->end(), [](const auto& b) { return !b.empty(); });
}

}  // namespace

Pictures Lru::get(const PictureKey& key) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->first != key) continue;
        auto entry = std::move(*it);
        entries_.erase(it);
        entries_.push_back(std::move(entry));
        return entries_.back().second;
    }
    return nullptr;
}

// Pictures of an older generation are dropped, and a newer one empties the cache first. With a
// budget of 100 and entries of 60 and 30, adding 50 gives 140, so the 60 goes and 80 stay. A lone
// entry stays even over budget.
void Lru::put(const PictureKey& key, Pictures pictures, std::uint64_t budget) {
    if (key.generation < generation_) return;
    if (key.generation > generation_) {
        entries_.clear();
        bytes_ = 0;
        generation_ = key.generation;
    }
    bytes_ += length_of(pictures);
    entries_.emplace_back(key, std::move(pictures));
    while (bytes_ > budget && entries_.size() >= 2) {
        bytes_ -= length_of(entries_.front().second);
        entries_.pop_front();
    }
}

Pictures PictureCache::get(const PictureKey& key) {
    std::lock_guard lock(cache_mutex_);
    return lru_.get(key);
}

Pictures PictureCache::make_cached(const PictureKey& key, const std::function<Pictures()>& make) {
    std::unique_lock claims(claims_mutex_);
    for (;;) {
        {
            // Looked up again after each wait, since the maker stores its pictures before it gives
            // up the claim.
            std::lock_guard cache(cache_mutex_);
            if (Pictures hit = lru_.get(key)) return hit;
        }
        if (claims_.insert(key).second) break;
        claims_changed_.wait(claims);
    }
    claims.unlock();
    Pictures made;
    try {
        made = make();
    } catch (...) {
        // A throw must not skip the release below, or waiters on this key would sleep forever.
        made = nullptr;
    }
    if (any_bytes(made)) {
        std::lock_guard cache(cache_mutex_);
        lru_.put(key, made, budget_);
    }
    {
        std::lock_guard lock(claims_mutex_);
        claims_.erase(key);
    }
    claims_changed_.notify_all();
    return made;
}

}  // namespace folio_harbor::culling_session
