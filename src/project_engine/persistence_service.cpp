/*
 * Carries out the operations on a saved project by two routes. Reads and small writes go through
 * open_existing, which yields a database that lives for one call and reports failure as a
 * StorageError. Operations that swap the file's whole album go through save_album_atomic_from, and
 * those that first need something from the old file read it in an inner scope, so the connection
 * is gone before the file is replaced. Duplicating opens no database here and hands both paths to
 * storage as files. PersistenceService has no state of its own: what one call leaves for the next
 * is in the project file.
 */
#include "project_engine/persistence_service.hpp"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include "path_guard/path_facts.hpp"
#include "platform/fs/target_path.hpp"
#include "storage/database_file.hpp"
#include "storage/project_save.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::project_engine::persistence_service {

namespace fs = std::filesystem;
using domain::album::Album;
using path_guard::GuardedPath;
using storage::SqliteStorage;

namespace {

// Missing, Directory and Other are all refused where an existing project is needed. For a
// destination only Directory is refused, since a save may create the name or replace what it
// holds.
enum class Kind { Missing, Regular, Directory, Other };

// The name storage opens: the entry reached through the folder the guard held.
fs::path held(const GuardedPath& path) { return fs::path(path.descriptor_path()); }

// What the final name holds now, links not followed: a link swapped in after the check is
// Other, never the file it points to.
Kind kind_now(const GuardedPath& path) {
    // Any failed look counts as Missing, not just an absent name. open_existing and duplicate then
    // report a missing project, while validate_destination lets the name through and leaves a real
    // problem to surface in the save.
    auto status = path.status();
    if (!status) return Kind::Missing;
    if (S_ISREG(status->st_mode)) return Kind::Regular;
    if (S_ISDIR(status->st_mode)) return Kind::Directory;
    return Kind::Other;
}

// Whether the folder holding the project lies on a file system mounted read-only.
bool on_read_only_volume(const GuardedPath& path) {
    // Answers true only when the volume could be asked and says so. Without a held folder (a
    // negative descriptor) or when fstatvfs fails the answer is false, and the project is opened
    // the ordinary way.
    struct statvfs volume {};
    return path.dir_fd() >= 0 && ::fstatvfs(path.dir_fd(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0;
}

}  // namespace

// Run before anything is written. A missing name, a regular file or a link passes; the checks stop
// at the first failure, so an empty path is reported as such and not as a missing parent.
StorageResult validate_destination(const GuardedPath& target) {
    if (target.text().empty()) return std::unexpected(StorageError::invalid_path("project path cannot be empty"));
    if (kind_now(target) == Kind::Directory) {
        return std::unexpected(StorageError::invalid_path("project path is a directory: " + target.text()));
    }
    CORVANE_STORAGE_TRY(storage::check_database_name_fits(fs::path(target.name()), target.text()));
    if (!target.folder_exists()) {
        // The parent is worked out from the text only to word the error; folder_exists has already
        // decided the outcome.
        const fs::path parent = platform::fs::parent_dir_of(fs::path(target.text()));
        return std::unexpected(
            StorageError::invalid_path("parent directory does not exist: " + path_guard::path_text(parent)));
    }
    return {};
}

// The file's state at this moment decides the start, not the caller's wish alone. With Yes and a
// regular file at generation 7 the result is 8. With Yes but nothing at the name, the start
// becomes No, and a caller that passed no source generation gets a fresh file at generation 1.
std::expected<std::int64_t, StorageError> save_album_atomic_from(const GuardedPath& guarded_target, const Album& album,
                                                                 FromExisting from_existing,
                                                                 std::optional<std::int64_t> source_generation) {
    CORVANE_STORAGE_TRY(validate_destination(guarded_target));
    // Only a regular file under the checked name is built on; a link swapped in is replaced.
    const FromExisting start = kind_now(guarded_target) == Kind::Regular ? from_existing : FromExisting::No;
    return storage::save_replacing(held(guarded_target), album, start, source_generation);
}

// A missing name, a folder and a link all give the same "missing" error, before SQLite touches the
// path. The caller owns the returned database, and letting it go out of scope closes it.
std::expected<SqliteStorage, StorageError> open_existing(const GuardedPath& path) {
    if (kind_now(path) != Kind::Regular) return std::unexpected(StorageError::project_file_missing(path.text()));
    CORVANE_STORAGE_TRY(storage::check_database_name_fits(fs::path(path.name()), path.text()));
    // A project on a read-only volume (a mounted archive disk, a write-protected card) is
    // read as it is: no log, shared-memory file or migration can be made there.
    if (on_read_only_volume(path)) return SqliteStorage::open_read_only(held(path));
    return SqliteStorage::open(held(path));
}

// Both reads use one connection, so the album and the generation belong to the same file even if a
// save puts a new one under the name in between.
std::expected<OpenedProject, StorageError> PersistenceService::open_with_generation(const GuardedPath& path) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    OpenedProject opened;
    CORVANE_STORAGE_TRY_ASSIGN(opened.album, database.load_album());
    CORVANE_STORAGE_TRY_ASSIGN(opened.save_generation, database.save_generation());
    return opened;
}

// The album is read back from the file, so edits that were not saved are not in the snapshot.
std::expected<storage::SnapshotMeta, StorageError> PersistenceService::create_snapshot(const GuardedPath& path,
                                                                                       std::string_view label) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    CORVANE_STORAGE_TRY_ASSIGN(Album saved, database.load_album());
    return database.create_snapshot_of(saved, label);
}

// Here the album comes from the caller, so a state that was never saved can be kept as a snapshot.
std::expected<storage::SnapshotMeta, StorageError> PersistenceService::create_snapshot_of(const GuardedPath& path,
                                                                                          std::string_view label,
                                                                                          const Album& album) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return database.create_snapshot_of(album, label);
}

std::expected<std::vector<storage::SnapshotMeta>, StorageError> PersistenceService::list_snapshots(
    const GuardedPath& path) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return database.list_snapshots();
}

StorageResult PersistenceService::delete_snapshot(const GuardedPath& path, std::string_view snapshot_id) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return database.delete_snapshot(snapshot_id);
}

std::expected<Album, StorageError> PersistenceService::restore_snapshot(const GuardedPath& path,
                                                                        std::string_view snapshot_id) const {
    // Declared outside the block because it has to outlive the database it is read from.
    Album restored;
    {
        CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
        CORVANE_STORAGE_TRY_ASSIGN(restored, database.read_snapshot(snapshot_id));
    }
    // Yes carries the file's other tables over, the snapshots among them, so the restored snapshot
    // can be restored again. The generation still rises: restoring into a file at 7 leaves it at
    // 8.
    CORVANE_STORAGE_TRY(save_album_atomic_from(path, restored, FromExisting::Yes, std::nullopt));
    return restored;
}

std::expected<Album, StorageError> PersistenceService::restore_snapshot_keeping(const GuardedPath& path,
                                                                                std::string_view snapshot_id,
                                                                                const Album& current,
                                                                                std::string_view label) const {
    Album restored;
    {
        CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
        CORVANE_STORAGE_TRY_ASSIGN(restored, database.read_snapshot(snapshot_id));
        // Reading the wanted snapshot comes first, so a failed read returns before anything is
        // written. This write must come before the save, which copies the file with the new
        // snapshot in it. If the save then fails, the snapshot stays in the old file.
        CORVANE_STORAGE_TRY(database.create_snapshot_of(current, label));
    }
    CORVANE_STORAGE_TRY(save_album_atomic_from(path, restored, FromExisting::Yes, std::nullopt));
    return restored;
}

StorageResult PersistenceService::duplicate(const GuardedPath& guarded_source,
                                            const GuardedPath& guarded_destination) const {
    // The source is checked first, so a missing source is reported even when the destination is
    // unusable too.
    if (kind_now(guarded_source) != Kind::Regular) {
        return std::unexpected(StorageError::project_file_missing(guarded_source.text()));
    }
    if (path_guard::paths_equal(guarded_source.text(), guarded_destination.text())) {
        return std::unexpected(StorageError::invalid_path("source and destination are the same file"));
    }
    // An existing file at the destination is no error; the copy replaces it.
    CORVANE_STORAGE_TRY(validate_destination(guarded_destination));
    return storage::copy_replacing(held(guarded_source), held(guarded_destination));
}

std::expected<std::int64_t, StorageError> PersistenceService::replace_project(const GuardedPath& path,
                                                                              const Album& album,
                                                                              std::string_view label) const {
    {
        CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
        CORVANE_STORAGE_TRY_ASSIGN(Album saved, database.load_album());
        // The old album has to be in the file before the save copies it, or the new file would
        // lack the snapshot. A failure here returns with the saved album still in place.
        CORVANE_STORAGE_TRY(database.create_snapshot_of(saved, label));
    }
    return save_album_atomic_from(path, album, FromExisting::Yes, std::nullopt);
}

std::expected<std::vector<storage::PhotoAssetRecord>, StorageError> PersistenceService::list_photo_assets(
    const GuardedPath& path) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return database.list_photo_assets();
}

std::expected<std::vector<storage::PhotoAssetPath>, StorageError> PersistenceService::list_photo_asset_paths(
    const GuardedPath& path) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return database.list_photo_asset_paths();
}

std::expected<storage::PhotoAssetSyncCounts, StorageError> PersistenceService::sync_photo_assets(
    const GuardedPath& path, std::span<const storage::PhotoAssetRow> rows) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    // Tested after opening, so a missing project is an error even with no rows. An empty list
    // changes nothing; it does not mean that the library should be emptied.
    if (rows.empty()) return storage::PhotoAssetSyncCounts{};
    return database.sync_photo_assets(rows);
}

std::expected<std::uint64_t, StorageError> PersistenceService::remove_photo_assets(
    const GuardedPath& path, std::span<const std::string> photo_ids) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return database.remove_photo_assets(photo_ids);
}

std::expected<storage::PhotoAssetStatus, StorageError> PersistenceService::project_photo_asset_status(
    const GuardedPath& path) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return database.project_photo_asset_status();
}

std::expected<std::vector<storage::culling::CullingEntry>, StorageError> PersistenceService::list_culling(
    const GuardedPath& path) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return database.list_culling();
}

StorageResult PersistenceService::upsert_culling(const GuardedPath& path,
                                                 std::span<const storage::culling::CullingEntry> entries) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    // As in sync_photo_assets, an empty list succeeds without a write, but only for a project that
    // opens.
    if (entries.empty()) return {};
    return database.upsert_culling(entries);
}

std::expected<std::vector<std::string>, StorageError> PersistenceService::check_missing_files(
    const GuardedPath& path) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return database.check_missing_files();
}

std::expected<relink::RelinkPreview, StorageError> PersistenceService::preview_relink(const GuardedPath& path,
                                                                                      std::string_view old_root,
                                                                                      std::string_view new_root,
                                                                                      std::stop_token stop) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return relink::preview_relink(database, old_root, new_root, std::move(stop));
}

// One connection serves both the walk and the write, so a save that replaced the file midway would
// go unseen and the changes would land in the old file. The project lock has to cover the whole
// call; plan_relink and apply_relink avoid holding it that long.
std::expected<relink::RelinkResult, StorageError> PersistenceService::relink_folder(const GuardedPath& path,
                                                                                    std::string_view old_root,
                                                                                    std::string_view new_root,
                                                                                    std::stop_token stop) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return relink::relink_folder(database, old_root, new_root, std::move(stop));
}

// The connection closes on return, so the plan outlives the database it was made from and may be
// older than the file by the time it is applied.
std::expected<relink::RelinkPlan, StorageError> PersistenceService::plan_relink(const GuardedPath& path,
                                                                                std::string_view old_root,
                                                                                std::string_view new_root,
                                                                                std::stop_token stop) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return relink::plan_relink(database, old_root, new_root, std::move(stop));
}

// Opens by name again, so the changes go to the file that is there now; a project removed since
// planning gives the missing-project error. The plan is used up by the call, and a caller that
// needs it afterwards passes a copy.
std::expected<relink::RelinkResult, StorageError> PersistenceService::apply_relink(const GuardedPath& path,
                                                                                   relink::RelinkPlan plan,
                                                                                   std::stop_token stop) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return relink::apply_plan(database, std::move(plan), std::move(stop));
}

}  // namespace folio_harbor::project_engine::persistence_service
