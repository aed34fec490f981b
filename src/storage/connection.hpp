#pragma once

// One SQLite connection to a project file, its prepared statements, and the rules by which
// every connection of the program is opened and configured.
//
// Connections are opened without SQLite's internal mutex: each is used by one operation at
// a time. File names are never read as URIs, so no path can smuggle in open options.
//
// Every connection is opened defensively, since a project file may come from anyone: the
// defensive flag (no SQL that could corrupt the file on purpose), no trust in the schema
// (functions with side effects are refused inside it), no triggers and no views (whatever
// the file carries never runs), the program's file layer (see file_layer.hpp), and a limit
// on the steps one statement may take, so that no file can keep a reader busy forever.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "storage/storage_error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace folio_harbor::storage {

// "ALBM" read as a big-endian 32-bit number: the application id of every project file.
inline constexpr std::uint32_t kProjectApplicationId = 0x414C424D;

// How long a statement retries against a lock held by another connection.
inline constexpr int kBusyTimeoutMilliseconds = 5000;

// The most memory a connection's page cache may take, in KiB (allocated as used).
inline constexpr int kPageCacheKibibytes = 32768;

// Log pages after which a commit checkpoints by itself (32 MiB at 4 KiB pages).
inline constexpr int kWalAutocheckpointPages = 8192;

// The most virtual-machine steps one call into a statement (a step, a batch, a prepare)
// may take before it is interrupted: a few seconds of work, a thousand times the largest
// call the program makes on a large project (about 200,000 steps). Exceeding it fails with
// InvalidDatabase.
inline constexpr std::uint64_t kStatementStepLimit = 200'000'000;

// The text of the database layer's error for a single-row query that found nothing.
inline constexpr std::string_view kQueryReturnedNoRows = "Query returned no rows";

// How a connection is opened (no URI file names in any mode).
enum class OpenMode {
    ReadWriteCreate,  // read-write, create when missing
    // Read only, never creates. A database with none of its "-wal", "-shm" and "-journal"
    // files is read as immutable, so none of them appears beside it.
    ReadOnly,
};

class Statement;
struct StepBudget;

class Connection {
public:
    Connection();
    // Opens defensively, without any other setting. A path holding a NUL byte fails with
    // Sqlite.
    [[nodiscard]] static std::expected<Connection, StorageError> open(const std::filesystem::path& path, OpenMode mode);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    [[nodiscard]] bool is_open() const { return db_ != nullptr; }
    void close();

    [[nodiscard]] StorageResult set_busy_timeout(int milliseconds);

    // Runs a batch of statements, ignoring their result rows.
    [[nodiscard]] StorageResult execute_batch(std::string_view sql);
    [[nodiscard]] std::expected<Statement, StorageError> prepare(std::string_view sql);

    // Whether a transaction is open (the connection is not in autocommit mode).
    [[nodiscard]] bool in_transaction() const;
    // "ROLLBACK" when a transaction is still open; its own failure is ignored.
    void rollback_if_open();
    // Rows changed by the last INSERT, UPDATE or DELETE.
    [[nodiscard]] std::int64_t changes() const;

    // The connection's last error as a StorageError Sqlite.
    [[nodiscard]] StorageError last_error() const;
    [[nodiscard]] sqlite3* native() const { return db_; }

private:
    Connection(sqlite3* db, std::unique_ptr<StepBudget> budget);
    sqlite3* db_ = nullptr;
    std::unique_ptr<StepBudget> budget_;
};

// A prepared statement. Parameter and column indexes follow SQLite: parameters from 1,
// columns from 0. Required column readers refuse NULL and values of another type with the
// error "Invalid column type <type> at index: <i>, name: <name>".
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    [[nodiscard]] StorageResult bind_text(int index, std::string_view value);
    // Binds without copying: `value` must stay alive and unchanged until the statement is
    // reset, rebound or destroyed.
    [[nodiscard]] StorageResult bind_text_unowned(int index, std::string_view value);
    [[nodiscard]] StorageResult bind_optional_text_unowned(int index, const std::optional<std::string>& value);
    [[nodiscard]] StorageResult bind_optional_text(int index, const std::optional<std::string>& value);
    [[nodiscard]] StorageResult bind_int64(int index, std::int64_t value);
    [[nodiscard]] StorageResult bind_double(int index, double value);
    [[nodiscard]] StorageResult bind_bool(int index, bool value) { return bind_int64(index, value ? 1 : 0); }
    [[nodiscard]] StorageResult bind_null(int index);

    // Advances to the next row: true when a row is available, false when done.
    [[nodiscard]] std::expected<bool, StorageError> step();
    // Runs the statement to its end (result rows are skipped), then resets it for reuse.
    [[nodiscard]] StorageResult execute();
    // Steps once and fails with "Query returned no rows" when there is no row.
    [[nodiscard]] StorageResult step_single_row();
    // Makes the statement ready to run again; bindings are kept.
    void reset();

    [[nodiscard]] std::expected<std::string, StorageError> column_text(int column) const;
    [[nodiscard]] std::expected<std::optional<std::string>, StorageError> column_optional_text(int column) const;
    // The text without a copy, valid until the statement steps, resets or is destroyed.
    [[nodiscard]] std::expected<std::string_view, StorageError> column_text_view(int column) const;
    [[nodiscard]] std::expected<std::int64_t, StorageError> column_int64(int column) const;
    [[nodiscard]] std::expected<std::optional<std::int64_t>, StorageError> column_optional_int64(int column) const;
    // An INTEGER or REAL value as a double.
    [[nodiscard]] std::expected<double, StorageError> column_double(int column) const;
    [[nodiscard]] bool column_is_null(int column) const;

    // Whether the column holds exactly this value with this storage class: text byte for
    // byte, NULL for an empty optional, an integer, or a real with the same bits.
    [[nodiscard]] bool column_holds_text(int column, std::string_view value) const;
    [[nodiscard]] bool column_holds_optional_text(int column, const std::optional<std::string>& value) const;
    [[nodiscard]] bool column_holds_int64(int column, std::int64_t value) const;
    [[nodiscard]] bool column_holds_double(int column, double value) const;

private:
    friend class Connection;
    Statement(sqlite3_stmt* statement, sqlite3* db, StepBudget* budget)
        : statement_(statement), db_(db), budget_(budget) {}
    [[nodiscard]] StorageResult check_bind(int rc);
    [[nodiscard]] StorageError column_type_error(int column) const;

    sqlite3_stmt* statement_ = nullptr;
    sqlite3* db_ = nullptr;
    StepBudget* budget_ = nullptr;  // the connection's
};

// Opens read-write (creating a missing file) and configures the connection; the stores of
// other areas that keep tables in a project file open their connections with this too.
[[nodiscard]] std::expected<Connection, StorageError> open_connection(const std::filesystem::path& path);
// A read-only connection (OpenMode::ReadOnly) with the busy timeout and no other settings:
// the settings of configure_connection would write the file.
[[nodiscard]] std::expected<Connection, StorageError> open_read_only_connection(const std::filesystem::path& path);

// Busy timeout of 5 seconds, write-ahead log (refused with InvalidDatabase when SQLite
// reports another mode), synchronous NORMAL, foreign keys on, a 32 MiB page cache and a log that checkpoints
// by itself only past kWalAutocheckpointPages.
[[nodiscard]] StorageResult configure_connection(Connection& connection);

// Reads the raw 100-byte header without opening the file as a database. Refuses a project
// of a newer schema with NewerProject, and an SQLite database of another application with
// the error the migration runner would give it (NewerProject for a version of 5 or more,
// else InvalidDatabase "application_id mismatch ..."), so neither is touched, not even by
// a journal. Files that cannot be read, are shorter than 100 bytes or are not SQLite pass.
[[nodiscard]] StorageResult refuse_newer_project(const std::filesystem::path& path);

// "BEGIN IMMEDIATE"; the write lock is waited for up to the busy timeout.
[[nodiscard]] StorageResult begin_immediate(Connection& connection);
// "COMMIT"; on failure a transaction still open is rolled back and the error returned.
[[nodiscard]] StorageResult commit_or_rollback(Connection& connection);

// Runs `body` (returning a std::expected) inside "BEGIN IMMEDIATE" ... "COMMIT". A failure
// of the body or of the commit rolls back a transaction that is still open and returns
// the first failure, so the call stores all of its changes or none.
template <class Body>
auto in_immediate_transaction(Connection& connection, Body&& body) -> decltype(body()) {
    if (auto begun = begin_immediate(connection); !begun) return std::unexpected(std::move(begun.error()));
    auto result = body();
    if (!result) {
        connection.rollback_if_open();
        return result;
    }
    if (auto committed = commit_or_rollback(connection); !committed) {
        return std::unexpected(std::move(committed.error()));
    }
    return result;
}

// "0x" and upper-case hexadecimal digits without leading zeros ("0x414C424D", "0x0").
[[nodiscard]] std::string format_application_id(std::uint32_t id);

// The detail of InvalidDatabase for a database whose application id is not "ALBM".
[[nodiscard]] std::string application_id_mismatch_detail(std::uint32_t found);

}  // namespace folio_harbor::storage
