#include "commands/export_assets.hpp"

#include "commands/photo_commands.hpp"
#include "commands/state_registry.hpp"
#include "image_engine/thumbnail_cache.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::commands {

using preflight::assets::AssetIndex;
using preflight::assets::is_regular_file_now;

preflight::assets::CachedPhotoLookup thumbnail_lookup(const image_engine::ThumbnailCache& cache) {
    return [&cache](std::string_view photo_id) -> std::optional<preflight::assets::CachedPhotoFacts> {
        const auto entry = cache.get_cached(photo_id);
        if (!entry) return std::nullopt;
        return preflight::assets::CachedPhotoFacts{entry->last_known_source_path, entry->metadata.oriented_width_px,
                                                   entry->metadata.oriented_height_px,
                                                   entry->metadata.exif_orientation};
    };
}

preflight::assets::CachedPhotoLookup thumbnail_lookup_of(const Invoke& invoke) {
    const AppState* state = invoke.app != nullptr ? invoke.app->states().find<AppState>() : nullptr;
    if (state == nullptr) return nullptr;
    return thumbnail_lookup(state->thumbnail_cache);
}

AssetIndex build_asset_index(const domain::album::Album& album, const std::optional<std::string>& project_path,
                             const std::optional<std::vector<preflight::assets::ExportAsset>>& assets,
                             const preflight::assets::CachedPhotoLookup& thumbnail_cache,
                             const project_engine::read_roots::ReadRoots& read_roots) {
    AssetIndex index = AssetIndex::from_thumbnail_cache(album, thumbnail_cache);
    if (project_path && is_regular_file_now(*project_path)) {
        auto storage = storage::SqliteStorage::open_read_only(*project_path);
        if (storage) {
            auto rows = storage->list_photo_assets();
            if (rows) index.merge(AssetIndex::from_photo_records(*rows));
        }
    }
    if (assets) index.merge(AssetIndex(*assets));
    index = index.refresh_missing();
    index.stamp_read_permission(read_roots);
    return index;
}

}  // namespace folio_harbor::commands
