#pragma once

// The analysis cache: the analyses of photos kept in "analysis.sqlite" in the caches
// folder, keyed by photo id and valid for one analysis version and one provider version,
// with the detailed faces of the tile scan beside them. Each user opens its own cache; a
// lock serialises the statements of one cache. Opening and every statement may wait up to
// 5 s for another connection's write lock, so no caller on the main thread opens it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "image_engine/photo_analysis.hpp"
#include "image_engine/vision/analysis_error.hpp"
#include "storage/analysis_cache.hpp"

namespace folio_harbor::image_engine::vision {

using storage::analysis_cache::CacheStats;
using storage::analysis_cache::EvictionReport;

class AnalysisCache {
public:
    // The cache file of `caches_dir`.
    [[nodiscard]] static std::filesystem::path file_in(const std::filesystem::path& caches_dir);
    [[nodiscard]] static std::expected<AnalysisCache, AnalysisError> open(const std::filesystem::path& file);
    // The file in the application's caches folder.
    [[nodiscard]] static std::expected<AnalysisCache, AnalysisError> open_default();

    AnalysisCache(AnalysisCache&& other) noexcept : db_(std::move(other.db_)) {}

    // The stored analysis of both versions, with its current detailed faces; marks the
    // access. Absent on any failure.
    [[nodiscard]] std::optional<analysis::PhotoAnalysis> get(const std::string& id, std::uint32_t analysis_version,
                                                             std::uint32_t provider_version);
    // get of each id in one transaction (one write for all the access marks).
    [[nodiscard]] analysis::AnalysisIndex get_many(const std::set<std::string>& ids, std::uint32_t analysis_version,
                                                   std::uint32_t provider_version);
    // Stores the record without its detailed faces.
    [[nodiscard]] std::expected<void, AnalysisError> put(const analysis::PhotoAnalysis& record,
                                                         std::uint32_t provider_version);
    [[nodiscard]] std::expected<std::vector<std::string>, AnalysisError> cached_ids(std::span<const std::string> ids,
                                                                                    std::uint32_t analysis_version,
                                                                                    std::uint32_t provider_version);
    [[nodiscard]] std::expected<void, AnalysisError> put_detail(const std::string& id,
                                                                const std::vector<analysis::DetectedFace>& faces,
                                                                std::uint32_t provider_version);
    [[nodiscard]] std::expected<std::vector<std::pair<std::string, bool>>, AnalysisError> detail_status(
        std::span<const std::string> ids, std::uint32_t provider_version);
    [[nodiscard]] std::expected<std::uint64_t, AnalysisError> delete_stale_versions(std::uint32_t analysis_version,
                                                                                    std::uint32_t provider_version);
    [[nodiscard]] std::expected<EvictionReport, AnalysisError> enforce_limit(std::uint32_t limit_mb);
    [[nodiscard]] std::expected<std::uint64_t, AnalysisError> clear();
    [[nodiscard]] std::expected<CacheStats, AnalysisError> stats();

private:
    explicit AnalysisCache(storage::analysis_cache::AnalysisCacheDb db) : db_(std::move(db)) {}
    std::optional<analysis::PhotoAnalysis> get_locked(const std::string& id, std::uint32_t analysis_version,
                                                      std::uint32_t provider_version, const std::string& now);

    std::mutex mutex_;
    storage::analysis_cache::AnalysisCacheDb db_;
};

// Copies the analyses into the project file (whole, detailed faces included); 0 without
// records or without the file.
[[nodiscard]] std::expected<std::size_t, AnalysisError> mirror_to_project(
    const std::filesystem::path& project, const std::vector<analysis::PhotoAnalysis>& records);

// The current analyses of the given photos (an album's), from the default cache; empty
// when the cache cannot be opened. Never fails.
[[nodiscard]] analysis::AnalysisIndex load_default_for_album(const std::set<std::string>& photo_ids);

}  // namespace folio_harbor::image_engine::vision
