#pragma once

// The export asset index every command builds before it renders: the thumbnail cache's
// facts, then the project database's photo rows, then the interface's asset list (each
// later source wins; a source without a path inherits the path it overrides), missing
// flags taken from the file system, and the photos outside the granted folders marked
// pending. Building never fails: what cannot be read leaves fewer records.

#include <optional>
#include <string>
#include <vector>

#include "commands/invoke.hpp"
#include "domain/album/album.hpp"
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

}  // namespace folio_harbor::commands
