#pragma once

// The export asset index every command builds before it renders: the thumbnail cache's
// facts, then the project database's photo rows, then the interface's asset list (each
// later source wins; a source without a path inherits the path it overrides), missing
// flags taken from the file system, and the photos outside the granted folders marked
// pending. Building never fails: what cannot be read leaves fewer records.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/invoke.hpp"
#include "domain/album/album.hpp"
#include "export_engine/export_error.hpp"
#include "preflight/assets.hpp"
#include "project_engine/read_roots.hpp"

namespace folio_harbor::image_engine {
class ThumbnailCache;
}

namespace folio_harbor::commands {

// The thumbnail cache's answer for a photo id (the id is the cache key), as the index takes it.
[[nodiscard]] preflight::assets::CachedPhotoLookup thumbnail_lookup(const image_engine::ThumbnailCache& cache);
// The same for the photo state of the invocation's host; none when the host has no such state.
[[nodiscard]] preflight::assets::CachedPhotoLookup thumbnail_lookup_of(const Invoke& invoke);

[[nodiscard]] preflight::assets::AssetIndex build_asset_index(
    const domain::album::Album& album, const std::optional<std::string>& project_path,
    const std::optional<std::vector<preflight::assets::ExportAsset>>& assets,
    const preflight::assets::CachedPhotoLookup& thumbnail_cache,
    const project_engine::read_roots::ReadRoots& read_roots);

// The same for a run that reads its photos after it begins (an export, a package, a
// gallery, a proof): the folder of every photo its renders read
// (preflight::assets::rendered_photo_ids) that resolves now is held from here on, so the run
// reads the photos the project linked now whatever their folders' paths name later
// (AssetIndex::hold_folders). Error: io_error "cannot hold the folder <folder>: <reason>".
[[nodiscard]] std::expected<preflight::assets::AssetIndex, export_engine::ExportError> build_held_asset_index(
    const domain::album::Album& album, const std::optional<std::string>& project_path,
    const std::optional<std::vector<preflight::assets::ExportAsset>>& assets,
    const preflight::assets::CachedPhotoLookup& thumbnail_cache,
    const project_engine::read_roots::ReadRoots& read_roots);

// The print exports' preflight gate as the preflight command sees the album: with the
// album's cached photo analyses (a face across the gutter blocks) and the project's
// acknowledgments (an acknowledged one does not). Nothing when no photo of the album has a
// cached analysis; the export's own gate then decides alone. Otherwise preflight_blocked
// with the blocking codes joined by ", ", as the export's gate words it.
[[nodiscard]] std::expected<void, export_engine::ExportError> ensure_analysed_preflight(
    const domain::album::Album& album, const preflight::assets::AssetIndex& index,
    const std::optional<std::string>& project_path);

}  // namespace folio_harbor::commands
