/*
 * Opens project files, keeps their connections in a pool and runs the whole-file, save generation,
 * culling and analysis operations on them. The public operations reach SQL through
 * with_connection, which borrows a Lease, passes its connection to a lambda and marks the lease
 * successful only if the lambda returned a value. The Lease destructor then decides between the
 * idle list and closing. Batch writes add an immediate transaction inside the lambda, so an error
 * returned from the innermost step travels out through both layers.
 */
#include "storage/sqlite_storage.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "platform/rfc3339.hpp"
#include "storage/migration.hpp"
#include "storage/save_generation.hpp"
#include "storage/schema_check.hpp"
#include "storage/storage_try.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::storage {

// The state shared by a handle and its leases. It lives on the heap behind a unique_ptr, so its
// address stays the same when the handle is moved, and the raw pointer inside a Lease remains
// valid.
struct SqliteStorage::Pool {
    explicit Pool(std::filesystem::path project, OpenMode open_mode = OpenMode::ReadWriteCreate)
        : path(std::move(project)), mode(open_mode) {}

    // Keeps the connection when fewer than the maximum are idle; otherwise it is closed,
    // outside the lock.
    void give_back(Connection connection) {
        std::unique_lock lock(mutex);
        if (idle.size() < kMaxIdleConnections) {
            idle.push_back(std::move(connection));
            return;
        }
        // Closing can be slow, since SQLite may checkpoint the log when a database's last
        // connection closes; other threads should not wait on the mutex for that.
        lock.unlock();
        connection.close();
    }

    const std::filesystem::path path;
    // Remembered from opening, so that connections added later by borrow_connection are opened the
    // same way as the first.
    const OpenMode mode;
    mutable std::mutex mutex;
    std::vector<Connection> idle;  // guarded by mutex; the last given back is taken first
    StorageClock clock;            // guarded by mutex
    std::atomic<std::uint64_t> opened{0};
};

// The source is left with no pool and no success mark, so its destructor cannot give a connection
// back a second time.
SqliteStorage::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)),
      connection_(std::move(other.connection_)),
      succeeded_(std::exchange(other.succeeded_, false)) {}

SqliteStorage::Lease::~Lease() {
    // All three conditions are needed: a pool to return to, an operation that reported success,
    // and a connection that is still open. An early return on an error skips the success mark and
    // so ends in close().
    if (pool_ != nullptr && succeeded_ && connection_.is_open()) {
        pool_->give_back(std::move(connection_));
        return;
    }
    connection_.close();
}

SqliteStorage::SqliteStorage(std::unique_ptr<Pool> pool) : pool_(std::move(pool)) {}
// The moves and the destructor are defined here because unique_ptr must see the complete Pool to
// delete it, and the header only declares that type.
SqliteStorage::SqliteStorage(SqliteStorage&&) noexcept = default;
SqliteStorage& SqliteStorage::operator=(SqliteStorage&&) noexcept = default;
SqliteStorage::~SqliteStorage() = default;

// The order matters: the refusals come first, then the backup, and only then configuration and
// migration. A failure at any step returns before the lease is marked successful, so no handle
// comes out of a half-finished opening.
std::expected<SqliteStorage, StorageError> SqliteStorage::open(const std::filesystem::path& path) {
    std::error_code status_error;
    // The error_code form does not throw, and a path that does not exist yet simply counts as no
    // directory, which lets a new project be created below.
    if (std::filesystem::is_directory(path, status_error)) {
        return std::unexpected(StorageError::invalid_path("project path is a directory: " + path.string()));
    }
    CORVANE_STORAGE_TRY(refuse_newer_project(path));
    // The schema is checked before anything else reads or changes the file (waiting, like
    // every statement, for a writer elsewhere that holds the log).
    CORVANE_STORAGE_TRY_ASSIGN(Connection first, Connection::open(path, OpenMode::ReadWriteCreate));
    CORVANE_STORAGE_TRY(first.set_busy_timeout(kBusyTimeoutMilliseconds));
    CORVANE_STORAGE_TRY(check_schema(first));
    CORVANE_STORAGE_TRY(backup_project_before_migration(path));
    CORVANE_STORAGE_TRY(configure_connection(first));

    SqliteStorage storage(std::make_unique<Pool>(path));
    // The first connection does not come through borrow_connection, so it is counted by hand.
    storage.pool_->opened.fetch_add(1, std::memory_order_relaxed);
    Lease lease(storage.pool_.get(), std::move(first));
    CORVANE_STORAGE_TRY(MigrationRunner::run(lease.connection()));
    lease.release_after_success();
    // The handle is moved into the result before the lease is destroyed. The lease then puts its
    // connection into the same Pool, so the caller receives a handle with one idle connection,
    // already configured and migrated.
    return storage;
}

std::expected<SqliteStorage, StorageError> SqliteStorage::open_read_only(const std::filesystem::path& path) {
    std::error_code status_error;
    if (std::filesystem::is_directory(path, status_error)) {
        return std::unexpected(StorageError::invalid_path("project path is a directory: " + path.string()));
    }
    CORVANE_STORAGE_TRY(refuse_newer_project(path));
    CORVANE_STORAGE_TRY_ASSIGN(Connection first, open_read_only_connection(path));
    CORVANE_STORAGE_TRY(check_schema(first));
    {
        CORVANE_STORAGE_TRY_ASSIGN(Statement version, first.prepare("PRAGMA user_version"));
        CORVANE_STORAGE_TRY(version.step_single_row());
        CORVANE_STORAGE_TRY_ASSIGN(std::int64_t found, version.column_int64(0));
        // Only the current version passes, because this path makes no backup and runs no
        // migration.
        if (found != kProjectSchemaVersion) {
            return std::unexpected(StorageError::invalid_database(
                "a project of schema version " + std::to_string(found) + " cannot be converted on a read-only volume"));
        }
    }
    SqliteStorage storage(std::make_unique<Pool>(path, OpenMode::ReadOnly));
    storage.pool_->opened.fetch_add(1, std::memory_order_relaxed);
    Lease lease(storage.pool_.get(), std::move(first));
    lease.release_after_success();
    return storage;
}

const std::filesystem::path& SqliteStorage::path() const { return pool_->path; }

// After opening, one connection is idle and one is counted. Five borrowings at the same time take
// that one and open four more, which brings the count to 5. When all five succeed, four go back to
// the idle list and the fifth is closed.
std::expected<SqliteStorage::Lease, StorageError> SqliteStorage::borrow_connection() const {
    {
        std::lock_guard lock(pool_->mutex);
        if (!pool_->idle.empty()) {
            Connection connection = std::move(pool_->idle.back());
            pool_->idle.pop_back();
            return Lease(pool_.get(), std::move(connection));
        }
    }
    CORVANE_STORAGE_TRY_ASSIGN(auto connection, pool_->mode == OpenMode::ReadOnly
                                                    ? open_read_only_connection(pool_->path)
                                                    : open_connection(pool_->path));
    // Counted only once the opening has succeeded; failed attempts leave the number as it was.
    pool_->opened.fetch_add(1, std::memory_order_relaxed);
    return Lease(pool_.get(), std::move(connection));
}

std::size_t SqliteStorage::idle_connection_count() const {
    std::lock_guard lock(pool_->mutex);
    return pool_->idle.size();
}

std::uint64_t SqliteStorage::opened_connection_count() const { return pool_->opened.load(std::memory_order_relaxed); }

void SqliteStorage::set_clock(StorageClock clock) {
    std::lock_guard lock(pool_->mutex);
    pool_->clock = std::move(clock);
}

// The clock is copied under the lock but called outside it, so a clock that is slow or uses this
// handle itself neither blocks other threads nor deadlocks on the mutex. An empty function means
// the system clock.
std::chrono::system_clock::time_point SqliteStorage::now() const {
    StorageClock clock;
    {
        std::lock_guard lock(pool_->mutex);
        clock = pool_->clock;
    }
    return clock ? clock() : std::chrono::system_clock::now();
}

// ---- whole-file operations ----

StorageResult SqliteStorage::checkpoint() const {
    return with_connection(
        [](Connection& connection) { return connection.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);"); });
}

StorageResult SqliteStorage::vacuum_into(const std::filesystem::path& destination) const {
    const std::string& text = destination.native();
    // The path is passed to SQLite as text, so it is checked before a connection is borrowed.
    if (!text::is_valid_utf8(text)) {
        return std::unexpected(StorageError::invalid_path("destination path is not valid UTF-8"));
    }
    return with_connection([&](Connection& connection) -> StorageResult {
        // Binding the path as a parameter means quotes in a file name need no escaping. SQLite
        // refuses VACUUM inside a transaction, so this must not be wrapped in one.
        CORVANE_STORAGE_TRY_ASSIGN(auto statement, connection.prepare("VACUUM INTO ?1"));
        CORVANE_STORAGE_TRY(statement.bind_text(1, text));
        return statement.execute();
    });
}

// ---- save generation ----

std::expected<std::int64_t, StorageError> SqliteStorage::save_generation() const {
    return with_connection([](Connection& connection) { return save_generation::read(connection); });
}

StorageResult SqliteStorage::set_save_generation(std::int64_t generation) const {
    return with_connection([&](Connection& connection) -> StorageResult {
        // Without a project row the UPDATE matches nothing and still counts as success.
        CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                                   connection.prepare("UPDATE project_meta SET save_generation = ?1 WHERE id = 1"));
        CORVANE_STORAGE_TRY(statement.bind_int64(1, generation));
        return statement.execute();
    });
}

// ---- culling marks ----

std::expected<std::vector<culling::CullingEntry>, StorageError> SqliteStorage::list_culling() const {
    return with_connection([](Connection& connection) { return culling::list_culling(connection); });
}

StorageResult SqliteStorage::upsert_culling(std::span<const culling::CullingEntry> entries) const {
    // An empty batch returns before borrowing a connection or waiting for the write lock.
    if (entries.empty()) return {};
    return with_connection([&](Connection& connection) {
        return in_immediate_transaction(connection, [&]() { return culling::upsert_culling(connection, entries); });
    });
}

// ---- photo analyses ----

StorageResult SqliteStorage::upsert_photo_analyses(std::span<const PhotoAnalysisEntry> entries) const {
    if (entries.empty()) return {};
    return with_connection([&](Connection& connection) {
        return in_immediate_transaction(connection, [&]() -> StorageResult {
            // One prepared statement serves the whole batch, with all four parameters bound anew
            // for each entry. If a fingerprint occurs twice, the second entry updates the row of
            // the first, so the last one wins.
            CORVANE_STORAGE_TRY_ASSIGN(
                auto statement,
                connection.prepare("INSERT INTO photo_analysis (fast_fingerprint, analysis_version, payload_json, "
                                   "computed_at_iso) VALUES (?1, ?2, ?3, ?4) ON CONFLICT(fast_fingerprint) DO UPDATE "
                                   "SET analysis_version = excluded.analysis_version, "
                                   "payload_json = excluded.payload_json, computed_at_iso = excluded.computed_at_iso"));
            for (const PhotoAnalysisEntry& entry : entries) {
                CORVANE_STORAGE_TRY(statement.bind_text(1, entry.key));
                CORVANE_STORAGE_TRY(statement.bind_int64(2, entry.analysis_version));
                CORVANE_STORAGE_TRY(statement.bind_text(3, entry.payload_json));
                // now() takes the pool mutex for a moment. That is possible here because the mutex
                // is not held while an operation runs.
                CORVANE_STORAGE_TRY(statement.bind_text(4, platform::format_rfc3339_utc(now())));
                CORVANE_STORAGE_TRY(statement.execute());
            }
            return {};
        });
    });
}

}  // namespace folio_harbor::storage
