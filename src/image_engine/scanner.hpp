#pragma once

// Turning a folder, or dropped and chosen paths, into photo records with a cached 360-pixel
// thumbnail each, reporting progress in batches of 25 files. The loop runs on its caller's
// thread and sends every event from there; the files of a batch are worked in parallel on a
// oneTBB arena built for the scan. A cancel flag stops new files at once and ends the scan
// at the next batch boundary.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "domain/error/app_error.hpp"
#include "domain/photo/photo.hpp"
#include "image_engine/file_classification.hpp"
#include "image_engine/thumbnail_cache.hpp"

namespace folio_harbor::image_engine::scanner {

using domain::error::AppError;
using domain::photo::PhotoAsset;
using domain::photo::ScanFileError;
using domain::photo::ScanProgressEvent;
using domain::photo::SkippedRawFile;

// One per scan; only ever set, never cleared.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;
// Called on the scan's own thread, in event order.
using ProgressSink = std::function<void(const ScanProgressEvent&)>;

inline constexpr std::size_t kBatchSize = 25;

struct Stopped {};
using SingleFileOutcome = std::variant<PhotoAsset, ScanFileError, Stopped>;

struct ScanSummary {
    std::vector<PhotoAsset> assets;
    std::vector<SkippedRawFile> skipped_raw_files;
    std::vector<ScanFileError> errors;
    std::uint64_t scan_id = 0;
    std::uint64_t cache_hits = 0;
    std::uint64_t newly_generated = 0;
    std::uint64_t elapsed_ms = 0;
    bool cancelled = false;
};

// max(2, min(6, C - 2)) for C processors, 4 when C is unknown (0).
[[nodiscard]] unsigned scan_thread_count(unsigned processors);
[[nodiscard]] unsigned scan_thread_count();

// The process's resident memory in MiB to one decimal (from /proc/self/statm); 0 when it
// cannot be read.
[[nodiscard]] double resident_memory_mb();

// "jpeg", "png", "tiff", "heic".
[[nodiscard]] std::string_view format_name(SupportedImageFormat format);

// The folder's direct regular files (links followed), scanned with the folder text as the
// started event's folder and append false.
[[nodiscard]] std::expected<ScanSummary, AppError> scan_folder_with_progress(const std::filesystem::path& folder,
                                                                             const ThumbnailCache& cache,
                                                                             const CancelFlag& cancel,
                                                                             std::uint64_t scan_id,
                                                                             const ProgressSink& sink);

// The same over a folder held open (the descriptor of the folder the path check passed):
// listed through it and every photo opened inside it, so that a name of the path re-pointed
// after the check changes nothing. `folder` names it in the events and the records.
[[nodiscard]] std::expected<ScanSummary, AppError> scan_folder_at_with_progress(
    int folder_fd, const std::filesystem::path& folder, const ThumbnailCache& cache, const CancelFlag& cancel,
    std::uint64_t scan_id, const ProgressSink& sink);

// The files of the paths: folders give their direct regular files, files themselves;
// sorted by path, each once. Never fails; what cannot be read is left out.
[[nodiscard]] std::vector<std::filesystem::path> expand_import_paths(const std::vector<std::filesystem::path>& paths);

// `folder_fd`, when not -1, holds the folder of every file: each is opened by its name inside it.
[[nodiscard]] std::expected<ScanSummary, AppError> run_scan(std::vector<std::filesystem::path> files,
                                                            const std::string& folder_text, bool append,
                                                            const ThumbnailCache& cache, const CancelFlag& cancel,
                                                            std::uint64_t scan_id, const ProgressSink& sink,
                                                            int folder_fd = -1);

[[nodiscard]] SingleFileOutcome process_single_file(const std::filesystem::path& path, SupportedImageFormat format,
                                                    const ThumbnailCache& cache, const std::atomic<bool>& cancel,
                                                    int folder_fd = -1);

// One file outside a scan: a photo record, or why not ("Unsupported file type" for RAW and
// other files).
[[nodiscard]] std::variant<PhotoAsset, ScanFileError> scan_single_file(const std::filesystem::path& path,
                                                                       const ThumbnailCache& cache);

}  // namespace folio_harbor::image_engine::scanner
