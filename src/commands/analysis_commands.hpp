#pragma once

// The photo analysis commands: analysing album photos with progress (a task), reading one
// stored analysis and listing the cached ones (tasks: the cache may wait 5 s on another
// connection's lock, which the main thread must not), the detailed face scan, and the two
// cancels (at once).
//
//   analyze_photos           {photoIds, progress, projectPath?, assets?}  -> AnalysisSummary
//   scan_detailed_faces      {photoIds, progress, projectPath?, assets?}  -> DetailScanSummary
//   get_photo_analysis       {photoId}                                    -> PhotoAnalysis | null
//   get_cached_analysis_ids  {photoIds}                                   -> [photoId]
//   cancel_analysis          {}  -> null (every running analysis and the current scan)
//   cancel_detail_scan       {}  -> null
//
// Photo ids become file names ("<thumbnails>/<id>_1600.jpg") only when they have the form
// of a fingerprint or a plain name; any other id has no analysis source.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "commands/dispatcher.hpp"
#include "commands/jobs.hpp"
#include "image_engine/thumbnail_cache.hpp"
#include "preflight/assets.hpp"
#include "project_engine/read_roots.hpp"

namespace folio_harbor::commands {

// The analysis runs' cancellation: each run holds a job of its own, and a cancel stops
// every run working at that moment (never one that starts after it).
class AnalysisCancellation {
public:
    [[nodiscard]] Job begin(JobRegistry& jobs) const { return jobs.start(JobKind::Analysis); }
    void cancel(JobRegistry& jobs) const { jobs.cancel(JobKind::Analysis); }
};

// The detailed scans' cancellation: a new scan stops the one before it.
class DetailCancellation {
public:
    [[nodiscard]] Job begin(JobRegistry& jobs) const { return jobs.start(JobKind::DetailScan, {JobKind::DetailScan}); }
    void cancel(JobRegistry& jobs) const { jobs.cancel(JobKind::DetailScan); }
};

struct AnalysisSource {
    std::filesystem::path preview;
    std::optional<std::filesystem::path> source;
};

using SourceMap = std::unordered_map<std::string, AnalysisSource>;

// One entry per distinct joinable id: its preview path in the thumbnail folder and the
// source file (the asset's path, else the thumbnail record's last known path) when
// something is there.
[[nodiscard]] SourceMap collect_sources(std::span<const std::string> photo_ids,
                                        const std::optional<std::vector<preflight::assets::ExportAsset>>& assets,
                                        const image_engine::ThumbnailCache& thumbnails);

// An existing preview of the photo, made from its source when missing.
[[nodiscard]] std::expected<std::filesystem::path, std::string> resolve_preview(
    const project_engine::read_roots::ReadRoots& roots, const SourceMap& sources, const std::string& photo_id);

[[nodiscard]] std::span<const CommandRow> analysis_command_rows();

}  // namespace folio_harbor::commands
