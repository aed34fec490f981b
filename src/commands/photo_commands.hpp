#pragma once

// The photo library's commands and its shared state: folder scans and path imports with
// progress events (each a job of the host's registry; a new scan stops the one before it),
// the stop of the running scan, and the thumbnail cache's figures, clearing and pruning.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>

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

    // The next scan id: 1, 2, 3, ...
    [[nodiscard]] std::uint64_t take_scan_id() { return next_scan_id_.fetch_add(1); }
    // Whether a scan has started in this process.
    [[nodiscard]] bool has_scanned() const { return next_scan_id_.load() > 1; }

private:
    std::atomic<std::uint64_t> scans_running_{0};
    std::atomic<std::uint64_t> next_scan_id_{1};
};

// The runtime figures of the cache commands.
[[nodiscard]] domain::photo::RuntimeDiagnostics runtime_diagnostics(const AppState& state);

// Prunes the cache once to the settings' limit with no protected keys; the result is
// dropped. Start-up runs it on a thread of its own and stops it (between two files) at exit.
void prune_to_settings_limit(const image_engine::ThumbnailCache& cache, const std::stop_token& stop = {});

[[nodiscard]] std::span<const CommandRow> photo_command_rows();

}  // namespace folio_harbor::commands
