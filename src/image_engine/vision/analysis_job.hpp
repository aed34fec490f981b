#pragma once

// The work of an analysis run and of a detailed face scan, photo after photo on the
// caller's thread: cache lookups, the provider on each photo's preview, the colour
// enrichment, storing, progress records, and after the run the copy into the project and
// the cache's upkeep. The commands supply where previews come from and the stop flag.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image_engine/vision/analysis_cache.hpp"
#include "image_engine/vision/detail.hpp"
#include "json/record.hpp"

namespace folio_harbor::image_engine::vision {

struct AnalysisProgress {
    std::uint64_t completed = 0;
    std::uint64_t total = 0;
    std::optional<std::string> photo_id;  // left out when none
    std::string stage;                    // "preparing", "analyzing", "complete"; "scanning" for a scan
    friend bool operator==(const AnalysisProgress&, const AnalysisProgress&) = default;
};

struct AnalysisSummary {
    std::uint64_t total = 0;
    std::uint64_t analyzed = 0;
    std::uint64_t cached = 0;
    std::uint64_t failed = 0;
    bool cancelled = false;
    std::uint32_t analysis_version = analysis::ANALYSIS_VERSION;
    std::uint32_t provider_version = 0;
};

struct DetailScanSummary {
    std::uint64_t total = 0;
    std::uint64_t scanned = 0;
    std::uint64_t already_scanned = 0;
    std::uint64_t failed = 0;
    bool cancelled = false;
    std::uint32_t detail_version = detail::DETAIL_VERSION;
    std::uint32_t provider_version = 0;
    std::vector<std::string> scanned_ids;
};

const json::Fields<AnalysisProgress>& json_record(json::Tag<AnalysisProgress>);
const json::Fields<AnalysisSummary>& json_record(json::Tag<AnalysisSummary>);
const json::Fields<DetailScanSummary>& json_record(json::Tag<DetailScanSummary>);

// Whether a photo id may become part of a file name: 64 lower-case hexadecimal digits, or
// 1 to 128 of A-Z, a-z, 0-9, "_" and "-".
[[nodiscard]] bool is_joinable_photo_id(std::string_view id);

struct JobInputs {
    std::vector<std::string> photo_ids;
    // The path of an existing preview of the photo, or a failure text.
    std::function<std::expected<std::filesystem::path, std::string>(const std::string&)> resolve_preview;
    std::optional<std::filesystem::path> project_path;
    std::function<void(const AnalysisProgress&)> progress;
    const std::atomic<bool>* cancel = nullptr;
    std::filesystem::path cache_file;
    // The cache limit in MiB, asked after the run.
    std::function<std::uint32_t()> cache_limit_mb;
    // Threads that find faces, prints and colours of the photos ahead of the run (1: the
    // run's own thread does it). The run still goes through its photos one after another:
    // its progress, cache writes and counts are the same whatever the number.
    std::size_t threads = 1;
};

// Threads for an analysis run on this computer: half its processors, 1 to 4 (each holds
// a preview and the detectors' pictures, some 40 MB).
[[nodiscard]] std::size_t analysis_threads();

// The analysis run; fails only when the cache cannot be opened.
[[nodiscard]] std::expected<AnalysisSummary, AnalysisError> run_analysis(const JobInputs& inputs);

// The detailed face scan with the given tile detector; the pause after each photo is as
// long as the photo took, at most SCAN_PAUSE_CAP_MS (`pause` is called with it).
[[nodiscard]] std::expected<DetailScanSummary, AnalysisError> run_detail_scan(
    const JobInputs& inputs, const detail::DetailedFaceProvider& provider,
    const std::function<void(std::chrono::milliseconds)>& pause);

// Lowers the calling thread's priority (nice 10) for the life of the value and restores it.
class LowPriorityScope {
public:
    LowPriorityScope();
    ~LowPriorityScope();
    LowPriorityScope(const LowPriorityScope&) = delete;
    LowPriorityScope& operator=(const LowPriorityScope&) = delete;

private:
    int before_ = 0;
    bool changed_ = false;
};

}  // namespace folio_harbor::image_engine::vision
