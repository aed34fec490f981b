#include "storage/recovery_slot.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "domain/album/album.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/target_path.hpp"
#include "storage/database_file.hpp"
#include "storage/migration.hpp"
#include "storage/project_save.hpp"
#include "storage/sql_scripts.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::storage {

namespace fs = std::filesystem;

const json::Fields<RecoveryContext>& json_record(json::Tag<RecoveryContext>) {
    static const json::Fields<RecoveryContext> fields{
        "RecoveryContext",
        json::field("projectPath", &RecoveryContext::project_path),
        json::field("projectName", &RecoveryContext::project_name),
        json::field("projectSaveGeneration", &RecoveryContext::project_save_generation),
    };
    return fields;
}

namespace {

constexpr std::string_view kUpsertContext =
    "INSERT INTO recovery_context (id, project_path, project_name, project_save_generation) "
    "VALUES (1, ?1, ?2, ?3) ON CONFLICT(id) DO UPDATE SET project_path = excluded.project_path, "
    "project_name = excluded.project_name, project_save_generation = excluded.project_save_generation";

// Nobody else sees the file under its temporary name, and a crash while it is built leaves
// only that temporary file: no journal on disk and no flushes while it is built.
constexpr std::string_view kUnjournaledBuild = "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;";
// Back to the write-ahead log every project file and slot is kept in.
constexpr std::string_view kJournaledAgain = "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;";

StorageError io_error(int error_number) {
    return StorageError::io(std::error_code(error_number, std::generic_category()));
}

bool exists_no_follow(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Moves the temporary file to a name that must still be free. Falls back to link + unlink
// on file systems without renameat2.
StorageResult move_to_free_name(const fs::path& temp, const fs::path& target) {
    CORVANE_STORAGE_TRY(ensure_no_pending_wal(temp));
    CORVANE_STORAGE_TRY(remove_if_exists(sqlite_sidecar(temp, "-shm")));
    CORVANE_STORAGE_TRY(to_storage_result(platform::fs::sync_file(temp)));
    if (exists_no_follow(target)) return std::unexpected(io_error(EEXIST));
    // Journal files of an earlier slot of the same name must not be replayed into this one.
    CORVANE_STORAGE_TRY(remove_sqlite_sidecars(target));
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        const int error_number = errno;
        if (error_number != EINVAL && error_number != ENOSYS && error_number != ENOTSUP) {
            return std::unexpected(io_error(error_number));
        }
        if (::link(temp.c_str(), target.c_str()) != 0) return std::unexpected(io_error(errno));
        (void)::unlink(temp.c_str());
    }
    return to_storage_result(platform::fs::sync_directory(platform::fs::parent_dir_of(target)));
}

StorageResult write_context(Connection& connection, const RecoveryContext& context) {
    CORVANE_STORAGE_TRY(connection.execute_batch(sql_scripts::recovery_context()));
    CORVANE_STORAGE_TRY_ASSIGN(Statement statement, connection.prepare(kUpsertContext));
    CORVANE_STORAGE_TRY(statement.bind_optional_text(1, context.project_path));
    CORVANE_STORAGE_TRY(statement.bind_optional_text(2, context.project_name));
    if (context.project_save_generation) {
        CORVANE_STORAGE_TRY(statement.bind_int64(3, *context.project_save_generation));
    } else {
        CORVANE_STORAGE_TRY(statement.bind_null(3));
    }
    return statement.execute();
}

StorageResult write_steps(const fs::path& slot_path, const fs::path& temp, const SlotContent& content,
                          ExistingSlot existing) {
    {
        CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, SqliteStorage::open(temp));
        CORVANE_STORAGE_TRY(database.with_connection(
            [](Connection& connection) { return connection.execute_batch(kUnjournaledBuild); }));
        CORVANE_STORAGE_TRY(database.save_album(content.album));
        if (!content.photo_assets.empty()) CORVANE_STORAGE_TRY(database.fill_empty_photo_assets(content.photo_assets));
        if (!content.culling.empty()) CORVANE_STORAGE_TRY(database.upsert_culling(content.culling));
        CORVANE_STORAGE_TRY(database.with_connection([&](Connection& connection) -> StorageResult {
            CORVANE_STORAGE_TRY(write_context(connection, content.context));
            return connection.execute_batch(kJournaledAgain);
        }));
        CORVANE_STORAGE_TRY(database.checkpoint());
    }
    if (existing == ExistingSlot::NoReplace) return move_to_free_name(temp, slot_path);
    return move_database_into_place(temp, slot_path);
}

}  // namespace

StorageResult write_slot(const fs::path& slot_path, const SlotContent& content, ExistingSlot existing) {
    // Slots are written without the project lock, by every copy of the program at once:
    // each write builds its own file under a name no other write uses. A slot holds the
    // photographer's unsaved work: private to the user.
    CORVANE_STORAGE_TRY_ASSIGN(const fs::path temp, create_unique_temporary_database(slot_path, 0600));
    auto written = write_steps(slot_path, temp, content, existing);
    if (!written) (void)remove_temporary_database(temp);
    return written;
}

bool is_slot_taken(const StorageError& error) {
    return error.kind() == StorageError::Kind::Io && error.error_code() &&
           *error.error_code() == std::error_code(EEXIST, std::generic_category());
}

std::expected<RecoveryContext, StorageError> read_recovery_context(const SqliteStorage& database) {
    return database.with_connection([&](Connection& connection) -> std::expected<RecoveryContext, StorageError> {
        {
            CORVANE_STORAGE_TRY_ASSIGN(Statement count,
                                       connection.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                                          "AND name = 'recovery_context'"));
            CORVANE_STORAGE_TRY(count.step_single_row());
            CORVANE_STORAGE_TRY_ASSIGN(std::int64_t tables, count.column_int64(0));
            if (tables == 0) return RecoveryContext{};
        }
        CORVANE_STORAGE_TRY_ASSIGN(bool has_generation,
                                   column_exists(connection, "recovery_context", "project_save_generation"));
        const std::string select = std::string("SELECT project_path, project_name, ") +
                                   (has_generation ? "project_save_generation" : "NULL") +
                                   " FROM recovery_context WHERE id = 1";
        CORVANE_STORAGE_TRY_ASSIGN(Statement query, connection.prepare(select));
        CORVANE_STORAGE_TRY_ASSIGN(bool row, query.step());
        if (!row) return RecoveryContext{};
        RecoveryContext context;
        CORVANE_STORAGE_TRY_ASSIGN(context.project_path, query.column_optional_text(0));
        CORVANE_STORAGE_TRY_ASSIGN(context.project_name, query.column_optional_text(1));
        CORVANE_STORAGE_TRY_ASSIGN(context.project_save_generation, query.column_optional_int64(2));
        return context;
    });
}

std::expected<std::string, StorageError> read_project_uuid(const SqliteStorage& database) {
    return database.with_connection([](Connection& connection) -> std::expected<std::string, StorageError> {
        CORVANE_STORAGE_TRY_ASSIGN(Statement query,
                                   connection.prepare("SELECT project_uuid FROM project_meta WHERE id = 1"));
        CORVANE_STORAGE_TRY(query.step_single_row());
        return query.column_text(0);
    });
}

}  // namespace folio_harbor::storage
