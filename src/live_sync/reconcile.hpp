#pragma once

// Reconciliation: whether a watched photo file still is what the library knows, and if not
// its revision. Only a size or whole-second difference leads to the single-file scan, so a
// check of the whole library stays near the cost of one stat per photo.

#include <string>
#include <variant>
#include <vector>

#include "image_engine/thumbnail_cache.hpp"
#include "live_sync/records.hpp"

namespace folio_harbor::live_sync {

struct Unchanged {};
struct MissingFile {};
struct ScanFailed {
    std::string message;
};
using ReconcileResult = std::variant<Unchanged, MissingFile, ScanFailed, AssetRevision>;

// Reads the file's status and, when it differs, scans it (writing the thumbnail cache entry
// for the new content). Keeps no state; safe to run for many assets at once.
[[nodiscard]] ReconcileResult reconcile_one(const WatchedAsset& asset, const image_engine::ThumbnailCache& cache);

// reconcile_one for every asset on the data-parallel pool; the revisions only, by photo id.
[[nodiscard]] std::vector<AssetRevision> reconcile_all(const std::vector<WatchedAsset>& assets,
                                                       const image_engine::ThumbnailCache& cache);

}  // namespace folio_harbor::live_sync
