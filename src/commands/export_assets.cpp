/*
 * Merges what several sources know about an album's photos into one index, and decides from cached
 * analyses whether an export may go on. build_held_asset_index wraps build_asset_index and adds
 * the step that can fail, holding the folders. ensure_analysed_preflight needs a finished index,
 * so it comes after them. The thumbnail cache is passed in as a callable, which lets a caller
 * without one pass nullptr.
 */
#include "commands/export_assets.hpp"

#include "commands/photo_commands.hpp"
#include "commands/state_registry.hpp"
#include "image_engine/thumbnail_cache.hpp"
#include "image_engine/vision/analysis_cache.hpp"
#include "preflight/acknowledgments.hpp"
#include "preflight/preflight_run.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::commands {

using preflight::assets::AssetIndex;
using preflight::assets::is_regular_file_now;

preflight::assets::CachedPhotoLookup thumbnail_lookup(const image_engine::ThumbnailCache& cache) {
    // The cache is captured by reference, so it must outlive the returned lookup.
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
    // A project path that is not a regular file at this moment is skipped, and a failed open or
    // listing is dropped in the same way; the index then rests on the other sources.
    if (project_path && is_regular_file_now(*project_path)) {
        auto storage = storage::SqliteStorage::open_read_only(*project_path);
        if (storage) {
            auto rows = storage->list_photo_assets();
            if (rows) index.merge(AssetIndex::from_photo_records(*rows));
        }
    }
    if (assets) index.merge(AssetIndex(*assets));
    // Comes after the last merge, because a merge can replace a path and the missing flags must
    // describe the final one.
    index = index.refresh_missing();
    index.stamp_read_permission(read_roots);
    return index;
}

std::expected<AssetIndex, export_engine::ExportError> build_held_asset_index(
    const domain::album::Album& album, const std::optional<std::string>& project_path,
    const std::optional<std::vector<preflight::assets::ExportAsset>>& assets,
    const preflight::assets::CachedPhotoLookup& thumbnail_cache,
    const project_engine::read_roots::ReadRoots& read_roots) {
    AssetIndex index = build_asset_index(album, project_path, assets, thumbnail_cache, read_roots);
    // The folders are held on the same index that is returned, so the caller must keep that index
    // until its renders are done.
    if (auto held = index.hold_folders(preflight::assets::rendered_photo_ids(album)); !held)
        return std::unexpected(export_engine::ExportError::io_text(held.error()));
    return index;
}

std::expected<void, export_engine::ExportError> ensure_analysed_preflight(
    const domain::album::Album& album, const AssetIndex& index, const std::optional<std::string>& project_path) {
    const preflight::AnalysisMap analyses =
        image_engine::vision::load_default_for_album(preflight::assets::referenced_photo_ids(album));
    // Leaves before the acknowledgments are loaded or preflight is run, as neither could change
    // the answer here.
    if (analyses.empty()) return {};
    namespace ack = preflight::acknowledgments;
    const auto acknowledgments =
        ack::load_for_project(project_path ? std::optional<std::filesystem::path>(*project_path) : std::nullopt);
    // Acknowledgments are applied to the finished preflight result, and both can_export and the
    // blocking codes are read from what apply returns, so an acknowledged problem is not reported
    // below.
    const preflight::PreflightResult result =
        ack::apply(preflight::run_preflight_with_analysis(album, index, nullptr, analyses), acknowledgments);
    if (result.can_export) return {};
    std::string codes;
    // The separator goes in front of each code after the first: "a" and "b" give "a, b".
    for (const std::string& code : result.blocking_codes()) codes += (codes.empty() ? "" : ", ") + code;
    return std::unexpected(export_engine::ExportError::preflight_blocked(codes));
}

}  // namespace folio_harbor::commands
