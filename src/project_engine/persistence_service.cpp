#include "project_engine/persistence_service.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <utility>

#include "path_guard/path_facts.hpp"
#include "platform/fs/target_path.hpp"
#include "storage/database_file.hpp"
#include "storage/file_layer.hpp"
#include "storage/save_generation.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::project_engine::persistence_service {

namespace fs = std::filesystem;
using domain::album::Album;
using path_guard::GuardedPath;
using storage::SqliteStorage;

namespace {

enum class Kind { Missing, Regular, Directory, Other };

Kind kind_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Kind::Missing;
    if (S_ISREG(info.st_mode)) return Kind::Regular;
    if (S_ISDIR(info.st_mode)) return Kind::Directory;
    return Kind::Other;
}

// Removes a temporary database and its journal files; failures are not reported, the next
// save of the same target clears them again.
void discard_temporary(const fs::path& temp) {
    (void)storage::remove_if_exists(temp);
    (void)storage::remove_sqlite_sidecars(temp);
    (void)storage::remove_if_exists(storage::sqlite_sidecar(temp, "-journal"));
}

// Clears what a crashed save may have left at the temporary path.
StorageResult clear_temporary(const fs::path& temp) {
    CORVANE_STORAGE_TRY(storage::remove_if_exists(temp));
    CORVANE_STORAGE_TRY(storage::remove_sqlite_sidecars(temp));
    return storage::remove_if_exists(storage::sqlite_sidecar(temp, "-journal"));
}

// Copies the whole database behind `source` into a new file, page by page, inside one read
// transaction of the source (so writers elsewhere never tear the copy). Much faster than
// VACUUM INTO on large projects, whose time goes into rebuilding every table and index.
// The new file is written without a journal: until it is complete it is only a temporary
// file, thrown away on any failure.
StorageResult copy_database(storage::Connection& source, const fs::path& destination) {
    sqlite3* copy = nullptr;
    const int opened = sqlite3_open_v2(destination.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                       storage::file_layer::name());
    const auto fail = [&copy](const char* fallback) {
        std::string text = copy != nullptr ? sqlite3_errmsg(copy) : fallback;
        sqlite3_close(copy);
        return std::unexpected(StorageError::sqlite(std::move(text)));
    };
    if (opened != SQLITE_OK) return fail("out of memory");
    if (sqlite3_exec(copy, "PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr) != SQLITE_OK) return fail("");
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source.native(), "main");
    if (backup == nullptr) return fail("");
    int stepped = SQLITE_OK;
    for (int attempt = 0;; ++attempt) {
        stepped = sqlite3_backup_step(backup, -1);
        if ((stepped != SQLITE_BUSY && stepped != SQLITE_LOCKED) || attempt >= 50) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) return fail("");
    if (sqlite3_close(copy) != SQLITE_OK) return std::unexpected(StorageError::sqlite("closing the copy failed"));
    return {};
}

// The fast path of a whole copy: with the journal emptied into the file and the write lock
// held, the file alone is the complete database and nobody can change it, so it is copied
// as a file (in the kernel where the file system allows). False, with nothing copied, when
// another connection keeps frames in the journal.
std::expected<bool, StorageError> copy_quiet_file(storage::Connection& source, const fs::path& database,
                                                  const fs::path& destination) {
    // No waiting for readers here: when one keeps the journal, the page copy serves instead.
    CORVANE_STORAGE_TRY(source.set_busy_timeout(0));
    auto emptied = source.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
    CORVANE_STORAGE_TRY(source.set_busy_timeout(storage::kBusyTimeoutMilliseconds));
    CORVANE_STORAGE_TRY(emptied);
    CORVANE_STORAGE_TRY(storage::begin_immediate(source));
    struct stat wal {};
    const bool journal_empty =
        ::stat(storage::sqlite_sidecar(database, "-wal").c_str(), &wal) != 0 || wal.st_size == 0;
    std::error_code copy_error;
    if (journal_empty) fs::copy_file(database, destination, copy_error);
    source.rollback_if_open();
    if (copy_error) return std::unexpected(StorageError::io(copy_error));
    return journal_empty;
}

// Copies the target whole into the temporary path and returns the target's generation.
std::expected<std::int64_t, StorageError> copy_existing(const fs::path& target, const fs::path& temp) {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage source, SqliteStorage::open(target));
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t generation, source.save_generation());
    CORVANE_STORAGE_TRY(source.with_connection([&](storage::Connection& connection) -> StorageResult {
        CORVANE_STORAGE_TRY_ASSIGN(bool copied, copy_quiet_file(connection, target, temp));
        if (copied) return {};
        return copy_database(connection, temp);
    }));
    CORVANE_STORAGE_TRY(source.checkpoint());
    return generation;
}

StorageResult write_album_into(const fs::path& temp, const Album& album, std::int64_t generation) {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, SqliteStorage::open(temp));
    CORVANE_STORAGE_TRY(database.save_album(album));
    CORVANE_STORAGE_TRY(database.set_save_generation(generation));
    CORVANE_STORAGE_TRY(database.checkpoint());
    return {};
}

// The prepared temporary database becomes the target.
StorageResult swap_in(const fs::path& temp, const fs::path& target) {
    CORVANE_STORAGE_TRY(storage::ensure_no_pending_wal(temp));
    CORVANE_STORAGE_TRY(storage::remove_if_exists(storage::sqlite_sidecar(temp, "-shm")));
    return storage::replace_database_file(temp, target);
}

std::expected<std::int64_t, StorageError> save_steps(const fs::path& target, const fs::path& temp, const Album& album,
                                                     FromExisting from_existing,
                                                     std::optional<std::int64_t> source_generation) {
    std::int64_t generation = source_generation.value_or(0);
    if (from_existing == FromExisting::Yes && kind_of(target) == Kind::Regular) {
        CORVANE_STORAGE_TRY_ASSIGN(generation, copy_existing(target, temp));
    }
    CORVANE_STORAGE_TRY(write_album_into(temp, album, generation + 1));
    CORVANE_STORAGE_TRY(swap_in(temp, target));
    return generation + 1;
}

// The name storage opens: the entry reached through the folder the guard held.
fs::path held(const GuardedPath& path) { return fs::path(path.descriptor_path()); }

// What the final name holds now, links not followed: a link swapped in after the check is
// Other, never the file it points to.
Kind kind_now(const GuardedPath& path) {
    auto status = path.status();
    if (!status) return Kind::Missing;
    if (S_ISREG(status->st_mode)) return Kind::Regular;
    if (S_ISDIR(status->st_mode)) return Kind::Directory;
    return Kind::Other;
}

}  // namespace

StorageResult validate_destination(const GuardedPath& target) {
    if (target.text().empty()) return std::unexpected(StorageError::invalid_path("project path cannot be empty"));
    if (kind_now(target) == Kind::Directory) {
        return std::unexpected(StorageError::invalid_path("project path is a directory: " + target.text()));
    }
    if (!target.folder_exists()) {
        const fs::path parent = platform::fs::parent_dir_of(fs::path(target.text()));
        return std::unexpected(StorageError::invalid_path("parent directory does not exist: " + path_guard::path_text(parent)));
    }
    return {};
}

std::expected<std::int64_t, StorageError> save_album_atomic_from(const GuardedPath& guarded_target, const Album& album,
                                                                 FromExisting from_existing,
                                                                 std::optional<std::int64_t> source_generation) {
    CORVANE_STORAGE_TRY(validate_destination(guarded_target));
    const fs::path target = held(guarded_target);
    const fs::path temp = storage::temp_path_for(target);
    CORVANE_STORAGE_TRY(clear_temporary(temp));
    // Only a regular file under the checked name is built on; a link swapped in is replaced.
    const FromExisting start = kind_now(guarded_target) == Kind::Regular ? from_existing : FromExisting::No;
    auto saved = save_steps(target, temp, album, start, source_generation);
    if (!saved) discard_temporary(temp);
    return saved;
}

std::expected<SqliteStorage, StorageError> open_existing(const GuardedPath& path) {
    if (kind_now(path) != Kind::Regular) return std::unexpected(StorageError::project_file_missing(path.text()));
    return SqliteStorage::open(held(path));
}

std::expected<OpenedProject, StorageError> PersistenceService::open_with_generation(const GuardedPath& path) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    OpenedProject opened;
    CORVANE_STORAGE_TRY_ASSIGN(opened.album, database.load_album());
    CORVANE_STORAGE_TRY_ASSIGN(opened.save_generation, database.save_generation());
    return opened;
}

std::expected<storage::SnapshotMeta, StorageError> PersistenceService::create_snapshot(const GuardedPath& path,
                                                                                      std::string_view label) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    CORVANE_STORAGE_TRY_ASSIGN(Album saved, database.load_album());
    return database.create_snapshot_of(saved, label);
}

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
    Album restored;
    {
        CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
        CORVANE_STORAGE_TRY_ASSIGN(restored, database.read_snapshot(snapshot_id));
    }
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
        CORVANE_STORAGE_TRY(database.create_snapshot_of(current, label));
    }
    CORVANE_STORAGE_TRY(save_album_atomic_from(path, restored, FromExisting::Yes, std::nullopt));
    return restored;
}

StorageResult PersistenceService::duplicate(const GuardedPath& guarded_source, const GuardedPath& guarded_destination) const {
    if (kind_now(guarded_source) != Kind::Regular) {
        return std::unexpected(StorageError::project_file_missing(guarded_source.text()));
    }
    if (path_guard::paths_equal(guarded_source.text(), guarded_destination.text())) {
        return std::unexpected(StorageError::invalid_path("source and destination are the same file"));
    }
    CORVANE_STORAGE_TRY(validate_destination(guarded_destination));
    const fs::path source = held(guarded_source);
    const fs::path destination = held(guarded_destination);
    const fs::path temp = storage::temp_path_for(destination);
    CORVANE_STORAGE_TRY(clear_temporary(temp));
    auto copied = [&]() -> StorageResult {
        {
            CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, SqliteStorage::open(source));
            CORVANE_STORAGE_TRY(database.with_connection(
                [&](storage::Connection& connection) { return copy_database(connection, temp); }));
        }
        return swap_in(temp, destination);
    }();
    if (!copied) discard_temporary(temp);
    return copied;
}

std::expected<std::int64_t, StorageError> PersistenceService::replace_project(const GuardedPath& path, const Album& album,
                                                                              std::string_view label) const {
    {
        CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
        CORVANE_STORAGE_TRY_ASSIGN(Album saved, database.load_album());
        CORVANE_STORAGE_TRY(database.create_snapshot_of(saved, label));
    }
    return save_album_atomic_from(path, album, FromExisting::Yes, std::nullopt);
}

std::expected<std::vector<storage::PhotoAssetRecord>, StorageError> PersistenceService::list_photo_assets(
    const GuardedPath& path) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return database.list_photo_assets();
}

std::expected<storage::PhotoAssetSyncCounts, StorageError> PersistenceService::sync_photo_assets(
    const GuardedPath& path, std::span<const storage::PhotoAssetRow> rows) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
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
    if (entries.empty()) return {};
    return database.upsert_culling(entries);
}

std::expected<std::vector<std::string>, StorageError> PersistenceService::check_missing_files(
    const GuardedPath& path) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return database.check_missing_files();
}

std::expected<relink::RelinkPreview, StorageError> PersistenceService::preview_relink(
    const GuardedPath& path, std::string_view old_root, std::string_view new_root, std::stop_token stop) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return relink::preview_relink(database, old_root, new_root, std::move(stop));
}

std::expected<relink::RelinkResult, StorageError> PersistenceService::relink_folder(
    const GuardedPath& path, std::string_view old_root, std::string_view new_root, std::stop_token stop) const {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, open_existing(path));
    return relink::relink_folder(database, old_root, new_root, std::move(stop));
}

}  // namespace folio_harbor::project_engine::persistence_service
