#pragma once

// The photo library's commands and its shared state: folder scans and path imports with
// progress events, the stop of the latest scan, and the thumbnail cache's figures, clearing
// and pruning.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>

#include "commands/dispatcher.hpp"
#include "domain/photo/photo.hpp"
#include "image_engine/scanner.hpp"
#include "image_engine/thumbnail_cache.hpp"

namespace folio_harbor::commands {

// The photo-scan state, registered first at start-up.
class AppState {
public:
    explicit AppState(std::filesystem::path thumbnail_folder) : thumbnail_cache(std::move(thumbnail_folder)) {}

    const image_engine::ThumbnailCache thumbnail_cache;

    // Scans running now: raised at a scan's start, lowered at its end by any path, so an older
    // scan ending does not hide a newer one that still runs.
    [[nodiscard]] bool is_scan_active() const { return scans_running_.load() > 0; }
    void scan_started() { scans_running_.fetch_add(1); }
    void scan_ended() { scans_running_.fetch_sub(1); }

    // Registers a new scan's flag, setting the one before it (which stops that scan).
    [[nodiscard]] image_engine::scanner::CancelFlag begin_scan();
    // Sets the latest scan's flag; false when no scan has started in this process.
    bool cancel_active_scan();
    // The next scan id: 1, 2, 3, ...
    [[nodiscard]] std::uint64_t take_scan_id() { return next_scan_id_.fetch_add(1); }

private:
    std::atomic<std::uint64_t> scans_running_{0};
    std::mutex mutex_;
    std::optional<image_engine::scanner::CancelFlag> active_scan_cancel_;
    std::atomic<std::uint64_t> next_scan_id_{1};
};

// The runtime figures of the cache commands.
[[nodiscard]] domain::photo::RuntimeDiagnostics runtime_diagnostics(const AppState& state);

// Prunes the cache once to the settings' limit with no protected keys; the result is
// dropped. Start-up runs it on a thread of its own.
void prune_to_settings_limit(const image_engine::ThumbnailCache& cache);

// start_folder_scan (task): folderPath, onEvent; replies the scan id.
void wrap_start_folder_scan(Invoke& invoke);
// start_paths_import (task): paths, onEvent; replies the scan id.
void wrap_start_paths_import(Invoke& invoke);
// cancel_active_scan (at once): true when a scan's flag is registered.
void wrap_cancel_active_scan(Invoke& invoke);
// get_runtime_diagnostics and clear_thumbnail_cache (at once): RuntimeDiagnostics.
void wrap_get_runtime_diagnostics(Invoke& invoke);
void wrap_clear_thumbnail_cache(Invoke& invoke);
// prune_thumbnail_cache (task): pinnedFingerprints, optional limitMb; a PruneReport.
void wrap_prune_thumbnail_cache(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> photo_command_rows();

}  // namespace folio_harbor::commands
