#include "project_engine/recovery_snapshot.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/atomic_write.hpp"
#include "platform/fs/target_path.hpp"
#include "storage/connection.hpp"
#include "storage/database_file.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::project_engine::recovery_snapshot {

namespace fs = std::filesystem;
using storage::Connection;
using storage::SqliteStorage;
using storage::StorageError;
using storage::StorageResult;

const json::Fields<RecoveryContext>& json_record(json::Tag<RecoveryContext>) {
    static const json::Fields<RecoveryContext> fields{
        "RecoveryContext",
        json::field("projectPath", &RecoveryContext::project_path),
        json::field("projectName", &RecoveryContext::project_name),
        json::field("projectSaveGeneration", &RecoveryContext::project_save_generation),
    };
    return fields;
}

const json::Fields<RecoveryBundle>& json_record(json::Tag<RecoveryBundle>) {
    static const json::Fields<RecoveryBundle> fields{
        "RecoveryBundle",
        json::field("album", &RecoveryBundle::album),
        json::field("photoAssets", &RecoveryBundle::photo_assets),
        json::field("culling", &RecoveryBundle::culling),
        json::field("context", &RecoveryBundle::context),
    };
    return fields;
}

namespace {

constexpr std::string_view kCreateContextTable =
    "CREATE TABLE IF NOT EXISTS recovery_context (\n"
    "                id INTEGER PRIMARY KEY CHECK (id = 1),\n"
    "                project_path TEXT,\n"
    "                project_name TEXT,\n"
    "                project_save_generation INTEGER\n"
    "            );";

constexpr std::string_view kUpsertContext =
    "INSERT INTO recovery_context\n"
    "                (id, project_path, project_name, project_save_generation)\n"
    "             VALUES (1, ?1, ?2, ?3)\n"
    "             ON CONFLICT(id) DO UPDATE SET\n"
    "                project_path = excluded.project_path,\n"
    "                project_name = excluded.project_name,\n"
    "                project_save_generation = excluded.project_save_generation";

constexpr std::string_view kUnjournaledBuild = "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;";
constexpr std::string_view kJournaledAgain = "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;";

StorageError io_error(int error_number) { return StorageError::io(std::error_code(error_number, std::generic_category())); }

bool exists_no_follow(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

StorageResult flush_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::unexpected(io_error(errno));
    int rc = 0;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    const int saved = errno;
    ::close(fd);
    if (rc != 0) return std::unexpected(io_error(saved));
    return {};
}

// Moves the temporary file to a name that must still be free. Falls back to link + unlink
// on file systems without renameat2.
StorageResult move_to_free_name(const fs::path& temp, const fs::path& target) {
    CORVANE_STORAGE_TRY(flush_file(temp));
    if (exists_no_follow(target)) return std::unexpected(io_error(EEXIST));
    // Journal files of an earlier slot of the same name must not be replayed into this one.
    CORVANE_STORAGE_TRY(storage::remove_sqlite_sidecars(target));
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        const int error_number = errno;
        if (error_number != EINVAL && error_number != ENOSYS && error_number != ENOTSUP) {
            return std::unexpected(io_error(error_number));
        }
        if (::link(temp.c_str(), target.c_str()) != 0) return std::unexpected(io_error(errno));
        (void)::unlink(temp.c_str());
    }
    return storage::to_storage_result(platform::fs::sync_directory(platform::fs::parent_dir_of(target)));
}

StorageResult write_steps(const fs::path& slot_path, const fs::path& temp, const domain::album::Album& album,
                          const RecoveryContext& context, std::span<const storage::PhotoAssetRow> photo_assets,
                          std::span<const storage::culling::CullingEntry> culling, ExistingSlot existing) {
    {
        CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, SqliteStorage::open(temp));
        // A slot holds the photographer's unsaved work: private to the user.
        if (::chmod(temp.c_str(), 0600) != 0) return std::unexpected(io_error(errno));
        // Nobody else sees the file under its temporary name, and a crash while it is built
        // leaves only that temporary file: it is written without a journal or flushes, then
        // flushed once as a whole before it takes the slot's name.
        CORVANE_STORAGE_TRY(database.with_connection([](Connection& connection) {
            return connection.execute_batch(kUnjournaledBuild);
        }));
        CORVANE_STORAGE_TRY(database.save_album(album));
        if (!photo_assets.empty()) CORVANE_STORAGE_TRY(database.fill_empty_photo_assets(photo_assets));
        if (!culling.empty()) CORVANE_STORAGE_TRY(database.upsert_culling(culling));
        CORVANE_STORAGE_TRY(write_context(database, context));
        // Back to the write-ahead log every project file and slot is kept in.
        CORVANE_STORAGE_TRY(database.with_connection([](Connection& connection) {
            return connection.execute_batch(kJournaledAgain);
        }));
        CORVANE_STORAGE_TRY(database.checkpoint());
    }
    CORVANE_STORAGE_TRY(storage::ensure_no_pending_wal(temp));
    CORVANE_STORAGE_TRY(storage::remove_if_exists(storage::sqlite_sidecar(temp, "-shm")));
    if (existing == ExistingSlot::NoReplace) return move_to_free_name(temp, slot_path);
    return storage::replace_database_file(temp, slot_path);
}

}  // namespace

bool is_slot_taken(const StorageError& error) {
    return error.kind() == StorageError::Kind::Io && error.error_code() &&
           *error.error_code() == std::error_code(EEXIST, std::generic_category());
}

StorageResult write_slot_database(const fs::path& slot_path, const domain::album::Album& album,
                                  const RecoveryContext& context, std::span<const storage::PhotoAssetRow> photo_assets,
                                  std::span<const storage::culling::CullingEntry> culling, ExistingSlot existing) {
    const fs::path temp = storage::temp_path_for(slot_path);
    CORVANE_STORAGE_TRY(storage::remove_if_exists(temp));
    CORVANE_STORAGE_TRY(storage::remove_sqlite_sidecars(temp));
    auto written = write_steps(slot_path, temp, album, context, photo_assets, culling, existing);
    if (!written) {
        (void)storage::remove_if_exists(temp);
        (void)storage::remove_sqlite_sidecars(temp);
    }
    return written;
}

StorageResult write_context(const SqliteStorage& database, const RecoveryContext& context) {
    return database.with_connection([&](Connection& connection) -> StorageResult {
        CORVANE_STORAGE_TRY(connection.execute_batch(kCreateContextTable));
        CORVANE_STORAGE_TRY_ASSIGN(storage::Statement statement, connection.prepare(kUpsertContext));
        CORVANE_STORAGE_TRY(statement.bind_optional_text(1, context.project_path));
        CORVANE_STORAGE_TRY(statement.bind_optional_text(2, context.project_name));
        if (context.project_save_generation) {
            CORVANE_STORAGE_TRY(statement.bind_int64(3, *context.project_save_generation));
        } else {
            CORVANE_STORAGE_TRY(statement.bind_null(3));
        }
        return statement.execute();
    });
}

std::expected<RecoveryContext, StorageError> read_context(const SqliteStorage& database) {
    return database.with_connection([&](Connection& connection) -> std::expected<RecoveryContext, StorageError> {
        {
            CORVANE_STORAGE_TRY_ASSIGN(storage::Statement count,
                                       connection.prepare("SELECT COUNT(*) FROM sqlite_master\n"
                                                          "             WHERE type = 'table' AND name = ?1"));
            CORVANE_STORAGE_TRY(count.bind_text(1, "recovery_context"));
            CORVANE_STORAGE_TRY(count.step_single_row());
            CORVANE_STORAGE_TRY_ASSIGN(std::int64_t tables, count.column_int64(0));
            if (tables == 0) return RecoveryContext{};
        }
        bool has_generation = false;
        {
            CORVANE_STORAGE_TRY_ASSIGN(storage::Statement columns, connection.prepare("PRAGMA table_info(recovery_context)"));
            for (;;) {
                CORVANE_STORAGE_TRY_ASSIGN(bool row, columns.step());
                if (!row) break;
                CORVANE_STORAGE_TRY_ASSIGN(std::string name, columns.column_text(1));
                if (name == "project_save_generation") has_generation = true;
            }
        }
        const std::string select = std::string("SELECT project_path, project_name, ") +
                                   (has_generation ? "project_save_generation" : "NULL") +
                                   "\n             FROM recovery_context WHERE id = 1";
        CORVANE_STORAGE_TRY_ASSIGN(storage::Statement query, connection.prepare(select));
        CORVANE_STORAGE_TRY_ASSIGN(bool row, query.step());
        if (!row) return RecoveryContext{};
        RecoveryContext context;
        CORVANE_STORAGE_TRY_ASSIGN(context.project_path, query.column_optional_text(0));
        CORVANE_STORAGE_TRY_ASSIGN(context.project_name, query.column_optional_text(1));
        CORVANE_STORAGE_TRY_ASSIGN(context.project_save_generation, query.column_optional_int64(2));
        return context;
    });
}

std::expected<RecoveryBundle, StorageError> read_bundle(const fs::path& slot_path) {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, SqliteStorage::open(slot_path));
    RecoveryBundle bundle;
    CORVANE_STORAGE_TRY_ASSIGN(bundle.album, database.load_album());
    CORVANE_STORAGE_TRY_ASSIGN(bundle.photo_assets, database.list_photo_assets());
    CORVANE_STORAGE_TRY_ASSIGN(bundle.culling, database.list_culling());
    CORVANE_STORAGE_TRY_ASSIGN(bundle.context, read_context(database));
    return bundle;
}

}  // namespace folio_harbor::project_engine::recovery_snapshot
