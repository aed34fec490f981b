#pragma once

// Collecting: the photos an album uses copied into one folder with a manifest, or a saved
// project copied whole (a compacted database whose photo rows point at the copies, the
// photos in "assets", the manifest) so that it opens elsewhere without relinking.
//
// Copies never replace what was there: a photo of the album goes into a file created with
// O_CREAT|O_EXCL|O_NOFOLLOW (a name taken meanwhile moves on to the next "-n" name); a
// project's photo goes into a unique temporary file beside its final name and is renamed
// into place only once its BLAKE3 hash equals the source's, so a failed or mismatched copy
// leaves nothing. A source that already is its own copy (same device and inode) is verified
// where it lies and never truncated. Cancellation is read at the start of each photo; a
// cancelled collect still writes its manifest.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/album/album.hpp"
#include "export_engine/cancellation.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/progress.hpp"
#include "json/record.hpp"
#include "preflight/assets.hpp"
#include "project_engine/read_roots.hpp"

namespace folio_harbor::export_engine::collect {

inline constexpr std::string_view kManifestName = "album-collect-manifest.json";

struct CollectedFile {
    std::string photo_id;
    std::string source_path;
    std::string destination_path;
    std::uint64_t bytes = 0;
    bool fingerprint_ok = false;
    friend bool operator==(const CollectedFile&, const CollectedFile&) = default;
};

struct CollectManifest {
    std::string album_id;
    std::string album_name;
    std::string created_at_iso;
    std::vector<CollectedFile> files;
    std::vector<std::string> missing;
    std::vector<std::string> fingerprint_mismatches;
    bool cancelled = false;
};

struct CollectSummary {
    std::vector<CollectedFile> files;
    std::vector<std::string> missing;
    std::vector<std::string> fingerprint_mismatches;
    std::string manifest_path;
    std::uint64_t elapsed_ms = 0;
    bool cancelled = false;
};

struct CollectOptions {
    bool include_analysis = false;
    bool include_snapshots = false;
    bool dry_run = true;
};

struct CollectResult {
    std::uint64_t copied_files = 0;
    std::uint64_t total_bytes = 0;
    double estimated_size_mb = 0;
    std::vector<CollectedFile> files;
    std::vector<std::string> missing;
    std::vector<std::string> fingerprint_mismatches;
    std::string manifest_path;
    std::optional<std::string> project_path;
    std::uint64_t elapsed_ms = 0;
    bool cancelled = false;
    bool dry_run = false;
};

const json::Fields<CollectedFile>& json_record(json::Tag<CollectedFile>);
const json::Fields<CollectManifest>& json_record(json::Tag<CollectManifest>);
const json::Fields<CollectSummary>& json_record(json::Tag<CollectSummary>);
const json::Fields<CollectOptions>& json_record(json::Tag<CollectOptions>);
const json::Fields<CollectResult>& json_record(json::Tag<CollectResult>);

// "/", ":", C0 and C1 controls and DEL become "_"; leading dots are removed.
[[nodiscard]] std::string sanitize_file_name(std::string_view name);

[[nodiscard]] std::expected<CollectSummary, ExportError> collect_assets(const domain::album::Album& album,
                                                                        const std::filesystem::path& destination,
                                                                        const preflight::assets::AssetIndex& index,
                                                                        const ProgressSink& progress,
                                                                        const CancellationToken::JobFlag& cancel);

// `roots`: when given, a photo whose library path they do not admit counts as missing.
[[nodiscard]] std::expected<CollectResult, ExportError> collect_project(
    const std::filesystem::path& project, const std::filesystem::path& target, const CollectOptions& options,
    const project_engine::read_roots::ReadRoots* roots, const ProgressSink& progress,
    const CancellationToken::JobFlag& cancel);

}  // namespace folio_harbor::export_engine::collect
