#pragma once

// Project files on disk: opening, the atomic save, snapshots, duplicating, replacing, and
// the photo-library and culling operations of a saved project.
//
// This is where the rules on project paths apply; the writing itself is storage's (see
// storage/project_save.hpp): every save writes a complete new database beside the target
// and renames it over the target, so a crash leaves the old or the new file, never a mix.
// Each save raises the project's save generation. The saves run under the project lock
// (with_project_lock), which is why the fixed temporary name is safe.
//
// Every operation takes the path the guard checked and reaches the file through the folder
// it held (GuardedPath::descriptor_path), so a folder on the way swapped for a link after
// the check changes nothing. Every operation that works on an existing project first
// requires the final name to hold a regular file, not a link ("project file does not
// exist: <path>"), opens the database, does one thing and closes it again; nothing is
// cached. Texts name the path as the guard received it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "domain/album/album.hpp"
#include "path_guard/guarded_path.hpp"
#include "project_engine/relink.hpp"
#include "storage/culling.hpp"
#include "storage/photo_asset.hpp"
#include "storage/project_save.hpp"
#include "storage/snapshot.hpp"
#include "storage/sqlite_storage.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::project_engine::persistence_service {

using path_guard::GuardedPath;
using storage::StorageError;
using storage::StorageResult;

using storage::FromExisting;

// Empty path, an existing folder, or a parent that is not an existing folder: InvalidPath.
[[nodiscard]] StorageResult validate_destination(const GuardedPath& target);

// The destination checks, then the atomic save (storage::save_replacing). With
// FromExisting::Yes and a regular file at the target, the target is copied whole and only
// its album is replaced; otherwise the file is written from scratch with the album alone.
// Returns the new generation: the target's + 1, or the source generation + 1 (1 without
// one) for a fresh file.
[[nodiscard]] std::expected<std::int64_t, StorageError> save_album_atomic_from(
    const GuardedPath& target, const domain::album::Album& album, FromExisting from_existing,
    std::optional<std::int64_t> source_generation);

// The album and the save generation of an opened project.
struct OpenedProject {
    domain::album::Album album;
    std::int64_t save_generation = 0;
};

// The project's existing regular file opened as a database.
[[nodiscard]] std::expected<storage::SqliteStorage, StorageError> open_existing(const GuardedPath& path);

class PersistenceService {
public:
    [[nodiscard]] std::expected<OpenedProject, StorageError> open_with_generation(const GuardedPath& path) const;

    // ---- snapshots ----
    // A snapshot of the album saved in the file.
    [[nodiscard]] std::expected<storage::SnapshotMeta, StorageError> create_snapshot(const GuardedPath& path,
                                                                                     std::string_view label) const;
    [[nodiscard]] std::expected<storage::SnapshotMeta, StorageError> create_snapshot_of(
        const GuardedPath& path, std::string_view label, const domain::album::Album& album) const;
    [[nodiscard]] std::expected<std::vector<storage::SnapshotMeta>, StorageError> list_snapshots(
        const GuardedPath& path) const;
    [[nodiscard]] StorageResult delete_snapshot(const GuardedPath& path, std::string_view snapshot_id) const;
    // Writes the snapshot's album as the file's album (a save in place) and returns it.
    [[nodiscard]] std::expected<domain::album::Album, StorageError> restore_snapshot(
        const GuardedPath& path, std::string_view snapshot_id) const;
    // The same, after keeping `current` as a snapshot under `label`.
    [[nodiscard]] std::expected<domain::album::Album, StorageError> restore_snapshot_keeping(
        const GuardedPath& path, std::string_view snapshot_id, const domain::album::Album& current,
        std::string_view label) const;

    // ---- whole files ----
    // An exact copy of `source` (every table, the save generation) at `destination`.
    [[nodiscard]] StorageResult duplicate(const GuardedPath& source, const GuardedPath& destination) const;
    // Keeps the saved album as a snapshot under `label`, then saves `album` in place.
    [[nodiscard]] std::expected<std::int64_t, StorageError> replace_project(const GuardedPath& path,
                                                                            const domain::album::Album& album,
                                                                            std::string_view label) const;

    // ---- photo library and marks ----
    [[nodiscard]] std::expected<std::vector<storage::PhotoAssetRecord>, StorageError> list_photo_assets(
        const GuardedPath& path) const;
    // The ids and paths of the same list.
    [[nodiscard]] std::expected<std::vector<storage::PhotoAssetPath>, StorageError> list_photo_asset_paths(
        const GuardedPath& path) const;
    [[nodiscard]] std::expected<storage::PhotoAssetSyncCounts, StorageError> sync_photo_assets(
        const GuardedPath& path, std::span<const storage::PhotoAssetRow> rows) const;
    [[nodiscard]] std::expected<std::uint64_t, StorageError> remove_photo_assets(
        const GuardedPath& path, std::span<const std::string> photo_ids) const;
    [[nodiscard]] std::expected<storage::PhotoAssetStatus, StorageError> project_photo_asset_status(
        const GuardedPath& path) const;
    [[nodiscard]] std::expected<std::vector<storage::culling::CullingEntry>, StorageError> list_culling(
        const GuardedPath& path) const;
    [[nodiscard]] StorageResult upsert_culling(const GuardedPath& path,
                                               std::span<const storage::culling::CullingEntry> entries) const;
    [[nodiscard]] std::expected<std::vector<std::string>, StorageError> check_missing_files(
        const GuardedPath& path) const;

    // ---- relinking ----
    [[nodiscard]] std::expected<relink::RelinkPreview, StorageError> preview_relink(const GuardedPath& path,
                                                                                    std::string_view old_root,
                                                                                    std::string_view new_root,
                                                                                    std::stop_token stop = {}) const;
    [[nodiscard]] std::expected<relink::RelinkResult, StorageError> relink_folder(const GuardedPath& path,
                                                                                  std::string_view old_root,
                                                                                  std::string_view new_root,
                                                                                  std::stop_token stop = {}) const;
    // The two halves of relink_folder, each on the file as it is then: the long walk of
    // planning runs without the project lock, the short write of applying under it, so a
    // save that replaced the file meanwhile is seen and built on.
    [[nodiscard]] std::expected<relink::RelinkPlan, StorageError> plan_relink(const GuardedPath& path,
                                                                              std::string_view old_root,
                                                                              std::string_view new_root,
                                                                              std::stop_token stop = {}) const;
    [[nodiscard]] std::expected<relink::RelinkResult, StorageError> apply_relink(const GuardedPath& path,
                                                                                 relink::RelinkPlan plan,
                                                                                 std::stop_token stop = {}) const;
};

}  // namespace folio_harbor::project_engine::persistence_service
