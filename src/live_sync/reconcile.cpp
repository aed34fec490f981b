/*
 * Compares watched photos with their files in two stages: a stat first, then, if size or time
 * differ, a scan whose fingerprint decides whether the content really changed. reconcile_all runs
 * that check in parallel, collects the revisions by index and sorts them; the other outcomes are
 * dropped.
 */
#include "live_sync/reconcile.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <thread>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "image_engine/scanner.hpp"

namespace folio_harbor::live_sync {

ReconcileResult reconcile_one(const WatchedAsset& asset, const image_engine::ThumbnailCache& cache) {
    struct stat status {};
    // c_str() ends at the first NUL for stat, so a path holding one would be tested as a shorter,
    // different path.
    if (asset.absolute_path.find('\0') != std::string::npos || ::stat(asset.absolute_path.c_str(), &status) != 0) {
        return MissingFile{};
    }
    // Times before the epoch count as 0, and fractions of a second are ignored.
    const std::int64_t seconds = status.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(status.st_mtim.tv_sec);
    if (static_cast<std::uint64_t>(status.st_size) == asset.file_size_bytes && seconds == asset.modified_at_unix) {
        return Unchanged{};
    }
    auto scanned = image_engine::scanner::scan_single_file(asset.absolute_path, cache);
    if (const auto* skipped = std::get_if<image_engine::scanner::ScanFileError>(&scanned)) {
        return ScanFailed{skipped->reason};
    }
    const auto& photo = std::get<domain::photo::PhotoAsset>(scanned);
    // A file that was merely touched has a new time but the same fingerprint, and counts as
    // unchanged.
    if (photo.fast_fingerprint == asset.fast_fingerprint) return Unchanged{};
    return make_revision(asset, photo);
}

std::vector<AssetRevision> reconcile_all(const std::vector<WatchedAsset>& assets,
                                         const image_engine::ThumbnailCache& cache) {
    // One slot per index lets the parallel tasks write without a lock.
    std::vector<std::optional<AssetRevision>> slots(assets.size());
    const auto run = [&] {
        oneapi::tbb::parallel_for(std::size_t{0}, assets.size(), [&](std::size_t i) {
            ReconcileResult result = reconcile_one(assets[i], cache);
            if (auto* revision = std::get_if<AssetRevision>(&result)) slots[i] = std::move(*revision);
        });
    };
    if (!assets.empty()) {
        // An arena of its own: the caller's pool thread waits here while the scans run.
        static oneapi::tbb::task_arena arena(static_cast<int>(std::max(2u, std::thread::hardware_concurrency())));
        arena.execute(run);
    }
    std::vector<AssetRevision> revisions;
    for (auto& slot : slots) {
        if (slot) revisions.push_back(std::move(*slot));
    }
    // Revisions with equal ids keep the order of the input.
    std::stable_sort(revisions.begin(), revisions.end(),
                     [](const AssetRevision& a, const AssetRevision& b) { return a.photo_id < b.photo_id; });
    return revisions;
}

}  // namespace folio_harbor::live_sync
