#pragma once

// The project commands that work on project files: open, the saves, snapshots, duplicate
// and replace, the photo library and culling marks stored in a project, the missing-file
// check and relinking moved folders.
//
// Every path is checked by the path guard first. Open, save, save-as, replace and
// restore keep the target locked as the open document; save-copy and duplicate lock their
// destination only while they write. Preview and relink walk folder trees and run as
// tasks and jobs; a newer preview or a relink stops the previews still walking. A relink
// writes its updates under the project lock, so it never interleaves with a save.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_error.hpp"
#include "commands/dispatcher.hpp"
#include "commands/jobs.hpp"
#include "domain/album/album.hpp"
#include "json/record.hpp"
#include "project_engine/active_read_roots.hpp"
#include "project_engine/project_lock.hpp"
#include "project_engine/relink.hpp"
#include "storage/culling.hpp"
#include "storage/photo_asset.hpp"
#include "storage/snapshot.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::commands {

// Culling marks as the interface may send them: `flag`, `ratingSource` and `labelSource`
// may be left out and mean "none", "user" and "user". Fills in the missing keys of each
// object of the array (anything else is left for the reader to refuse).
[[nodiscard]] json::Value with_mark_defaults(json::Value entries);

using project_engine::project_lock::ProjectLockState;
using project_engine::read_roots::ActiveReadRoots;

// ---- handlers ----

[[nodiscard]] std::expected<domain::album::Album, CommandError> open_project(ProjectLockState& lock,
                                                                             ActiveReadRoots& roots,
                                                                             std::string_view path);
[[nodiscard]] std::expected<std::int64_t, CommandError> save_project(ProjectLockState& lock, ActiveReadRoots& roots,
                                                                     std::string_view path,
                                                                     const domain::album::Album& album);
[[nodiscard]] std::expected<std::int64_t, CommandError> save_project_as(ProjectLockState& lock, ActiveReadRoots& roots,
                                                                        std::string_view path,
                                                                        const domain::album::Album& album,
                                                                        std::optional<std::int64_t> source_generation);
[[nodiscard]] std::expected<std::int64_t, CommandError> save_project_copy(ProjectLockState& lock,
                                                                          ActiveReadRoots& roots, std::string_view path,
                                                                          const domain::album::Album& album);
[[nodiscard]] std::expected<std::int64_t, CommandError> project_save_generation(std::string_view path);
// When the project file was last written: its modification time in RFC 3339, UTC, to the millisecond.
[[nodiscard]] std::expected<std::string, CommandError> project_saved_at(std::string_view path);

[[nodiscard]] std::expected<storage::SnapshotMeta, CommandError> create_snapshot(
    std::string_view path, std::string_view label, const std::optional<domain::album::Album>& album);
[[nodiscard]] std::expected<std::vector<storage::SnapshotMeta>, CommandError> list_snapshots(std::string_view path);
[[nodiscard]] std::expected<void, CommandError> delete_snapshot(std::string_view path, std::string_view snapshot_id);
[[nodiscard]] std::expected<domain::album::Album, CommandError> restore_snapshot(
    ProjectLockState& lock, std::string_view path, std::string_view snapshot_id,
    const std::optional<domain::album::Album>& current, const std::optional<std::string>& before_label);
[[nodiscard]] std::expected<void, CommandError> duplicate_project(ProjectLockState& lock, ActiveReadRoots& roots,
                                                                  std::string_view source,
                                                                  std::string_view destination);
[[nodiscard]] std::expected<std::int64_t, CommandError> replace_project(ProjectLockState& lock, ActiveReadRoots& roots,
                                                                        std::string_view path,
                                                                        const domain::album::Album& album,
                                                                        std::string_view before_label);

struct SyncReply {
    std::uint64_t synced = 0;
    std::uint64_t folders = 0;
};
struct AssetStatusReply {
    std::uint64_t asset_count = 0;
    std::uint64_t missing_count = 0;
};
// synced, folders / assetCount, missingCount.
const json::Fields<SyncReply>& json_record(json::Tag<SyncReply>);
const json::Fields<AssetStatusReply>& json_record(json::Tag<AssetStatusReply>);
[[nodiscard]] std::expected<SyncReply, CommandError> sync_photo_assets(std::string_view path,
                                                                       std::span<const storage::PhotoAssetRow> rows);
[[nodiscard]] std::expected<AssetStatusReply, CommandError> project_photo_asset_status(std::string_view path);
[[nodiscard]] std::expected<std::vector<storage::PhotoAssetRecord>, CommandError> list_project_photo_assets(
    std::string_view path);
[[nodiscard]] std::expected<std::uint64_t, CommandError> remove_photo_asset(std::string_view path,
                                                                            std::span<const std::string> photo_ids);
[[nodiscard]] std::expected<std::vector<storage::culling::CullingEntry>, CommandError> list_photo_culling(
    std::string_view path);
[[nodiscard]] std::expected<void, CommandError> upsert_photo_culling(
    std::string_view path, std::span<const storage::culling::CullingEntry> entries);

[[nodiscard]] std::expected<std::vector<std::string>, CommandError> check_missing_files(std::string_view path);
[[nodiscard]] std::expected<project_engine::relink::RelinkPreview, CommandError> preview_relink(
    JobRegistry& jobs, ActiveReadRoots& roots, std::string_view path, std::string_view old_root,
    std::string_view new_root);
[[nodiscard]] std::expected<project_engine::relink::RelinkResult, CommandError> relink_folder(
    JobRegistry& jobs, ProjectLockState& lock, ActiveReadRoots& roots, std::string_view path, std::string_view old_root,
    std::string_view new_root);

[[nodiscard]] std::span<const CommandRow> project_file_command_rows();

}  // namespace folio_harbor::commands
