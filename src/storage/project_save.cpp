#include "storage/project_save.hpp"

#include <sys/stat.h>

#include <chrono>
#include <string_view>
#include <thread>
#include <utility>

#include <sqlite3.h>

#include "domain/album/album.hpp"
#include "platform/fs/copy.hpp"
#include "storage/database_file.hpp"
#include "storage/save_generation.hpp"
#include "storage/sqlite_storage.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::storage {

namespace fs = std::filesystem;

namespace {

// How often, and how long apart, a page copy is retried while another connection holds a
// lock it needs.
constexpr int kBackupAttempts = 50;
constexpr auto kBackupRetryPause = std::chrono::milliseconds(100);

// A regular file with content, links not followed: a project a save in place builds on.
// An empty file holds no project (nothing of it to keep), so it is written from scratch.
bool names_project_to_keep(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// Removes what remains of a failed save; failures are not reported, the next save of the
// same target clears them again.
void discard_temporary(const fs::path& temp) { (void)remove_temporary_database(temp); }

// The fast path of a whole copy: with the log emptied into the file and the write lock
// held, the file alone is the complete database and nobody can change it, so it is copied
// as a file (in the kernel where the file system allows). False, with nothing copied, when
// another connection keeps frames in the log.
std::expected<bool, StorageError> copy_quiet_file(Connection& source, const fs::path& database,
                                                  const fs::path& destination) {
    // No waiting for readers here: when one keeps the log, the page copy serves instead.
    CORVANE_STORAGE_TRY(source.set_busy_timeout(0));
    auto emptied = source.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);");
    CORVANE_STORAGE_TRY(source.set_busy_timeout(kBusyTimeoutMilliseconds));
    CORVANE_STORAGE_TRY(emptied);
    CORVANE_STORAGE_TRY(begin_immediate(source));
    struct stat wal {};
    const bool log_empty = ::stat(sqlite_sidecar(database, "-wal").c_str(), &wal) != 0 || wal.st_size == 0;
    // Through the file layer, which keeps the system's error: a full disk says so.
    std::optional<platform::fs::FsError> copy_error;
    if (log_empty) {
        if (auto copied = platform::fs::copy_file(database, destination); !copied) copy_error = copied.error();
    }
    source.rollback_if_open();
    if (copy_error) return std::unexpected(to_storage_error(*copy_error));
    return log_empty;
}

// Copies the target whole into the temporary path (made by create_document_file, with
// the bits `mode`) and returns the target's generation. A file copy takes the target's
// permission bits along; the copy gets the document's bits back.
std::expected<std::int64_t, StorageError> copy_existing(const fs::path& target, const fs::path& temp, mode_t mode) {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage source, SqliteStorage::open(target));
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t generation, source.save_generation());
    CORVANE_STORAGE_TRY(source.with_connection([&](Connection& connection) -> StorageResult {
        CORVANE_STORAGE_TRY_ASSIGN(bool copied, copy_quiet_file(connection, target, temp));
        if (!copied) return backup_into(connection, temp);
        if (::chmod(temp.c_str(), mode) != 0) {
            return std::unexpected(StorageError::io(std::error_code(errno, std::generic_category())));
        }
        return {};
    }));
    CORVANE_STORAGE_TRY(source.checkpoint());
    return generation;
}

// A save in place copies the file whole, so the pages that deleted snapshots and photos
// left free would stay in it for ever. Once they pass this share of the file (a quarter),
// the temporary copy is compacted before it takes the target's place; below it the copy
// is kept as it is, so a common save costs no rebuild.
constexpr std::int64_t kCompactBeyondOneIn = 4;

std::expected<std::int64_t, StorageError> pragma_number(Connection& connection, std::string_view pragma) {
    CORVANE_STORAGE_TRY_ASSIGN(Statement statement, connection.prepare(pragma));
    CORVANE_STORAGE_TRY(statement.step_single_row());
    return statement.column_int64(0);
}

StorageResult compact_when_sparse(const SqliteStorage& database) {
    return database.with_connection([](Connection& connection) -> StorageResult {
        CORVANE_STORAGE_TRY_ASSIGN(const std::int64_t pages, pragma_number(connection, "PRAGMA page_count"));
        CORVANE_STORAGE_TRY_ASSIGN(const std::int64_t free_pages, pragma_number(connection, "PRAGMA freelist_count"));
        if (free_pages * kCompactBeyondOneIn <= pages) return {};
        return connection.execute_batch("VACUUM");
    });
}

StorageResult write_album_into(const fs::path& temp, const domain::album::Album& album, std::int64_t generation) {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, SqliteStorage::open(temp));
    CORVANE_STORAGE_TRY(database.save_album(album));
    CORVANE_STORAGE_TRY(database.set_save_generation(generation));
    CORVANE_STORAGE_TRY(compact_when_sparse(database));
    return database.checkpoint();
}

std::expected<std::int64_t, StorageError> save_steps(const fs::path& target, const fs::path& temp,
                                                     const domain::album::Album& album, FromExisting from_existing,
                                                     std::optional<std::int64_t> source_generation) {
    // A project is a document of the user's: like any file a program saves, it gets 0666
    // less the umask, whatever bits the file it replaces had.
    CORVANE_STORAGE_TRY_ASSIGN(const mode_t mode, create_document_file(temp));
    std::int64_t generation = source_generation.value_or(0);
    if (from_existing == FromExisting::Yes && names_project_to_keep(target)) {
        CORVANE_STORAGE_TRY_ASSIGN(generation, copy_existing(target, temp, mode));
    }
    if (generation >= save_generation::kMaxSaveGeneration) {
        return std::unexpected(save_generation::generation_cannot_be_raised(generation));
    }
    CORVANE_STORAGE_TRY(write_album_into(temp, album, generation + 1));
    CORVANE_STORAGE_TRY(move_database_into_place(temp, target));
    return generation + 1;
}

}  // namespace

StorageResult remove_temporary_database(const fs::path& temp) {
    CORVANE_STORAGE_TRY(remove_if_exists(temp));
    CORVANE_STORAGE_TRY(remove_sqlite_sidecars(temp));
    return remove_if_exists(sqlite_sidecar(temp, "-journal"));
}

StorageResult move_database_into_place(const fs::path& temp, const fs::path& target) {
    CORVANE_STORAGE_TRY(ensure_no_pending_wal(temp));
    CORVANE_STORAGE_TRY(remove_if_exists(sqlite_sidecar(temp, "-shm")));
    return replace_database_file(temp, target);
}

StorageResult backup_into(Connection& source, const fs::path& destination) {
    CORVANE_STORAGE_TRY_ASSIGN(Connection copy, Connection::open(destination, OpenMode::ReadWriteCreate));
    // The copy's journal stays in memory: the file is thrown away on any failure.
    CORVANE_STORAGE_TRY(copy.execute_batch("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;"));
    sqlite3_backup* backup = sqlite3_backup_init(copy.native(), "main", source.native(), "main");
    if (backup == nullptr) return std::unexpected(copy.last_error());
    int stepped = SQLITE_OK;
    for (int attempt = 1;; ++attempt) {
        stepped = sqlite3_backup_step(backup, -1);
        if ((stepped != SQLITE_BUSY && stepped != SQLITE_LOCKED) || attempt >= kBackupAttempts) break;
        std::this_thread::sleep_for(kBackupRetryPause);
    }
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) return std::unexpected(copy.last_error());
    copy.close();
    return {};
}

std::expected<std::int64_t, StorageError> save_replacing(const fs::path& target, const domain::album::Album& album,
                                                         FromExisting from_existing,
                                                         std::optional<std::int64_t> source_generation) {
    const fs::path temp = temp_path_for(target);
    CORVANE_STORAGE_TRY(remove_temporary_database(temp));
    auto saved = save_steps(target, temp, album, from_existing, source_generation);
    if (!saved) discard_temporary(temp);
    return saved;
}

StorageResult copy_replacing(const fs::path& source, const fs::path& destination) {
    const fs::path temp = temp_path_for(destination);
    CORVANE_STORAGE_TRY(remove_temporary_database(temp));
    auto copied = [&]() -> StorageResult {
        CORVANE_STORAGE_TRY(create_document_file(temp));
        {
            CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, SqliteStorage::open(source));
            CORVANE_STORAGE_TRY(
                database.with_connection([&](Connection& connection) { return backup_into(connection, temp); }));
        }
        return move_database_into_place(temp, destination);
    }();
    if (!copied) discard_temporary(temp);
    return copied;
}

}  // namespace folio_harbor::storage
