#include "storage/connection.hpp"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include "platform/fs/fs_error.hpp"
#include "platform/fs/read.hpp"
#include "storage/file_layer.hpp"
#include "text/ascii_case.hpp"

namespace folio_harbor::storage {

// What is left of the steps the current call into the connection may take, counted in
// rounds of kStepsPerRound virtual-machine steps.
struct StepBudget {
    static constexpr int kStepsPerRound = 1000;
    // The division drops any remainder, so a limit of 2,500 steps would give 2 rounds.
    static constexpr std::uint64_t kRounds = kStatementStepLimit / kStepsPerRound;

    void renew() { rounds_left = kRounds; }
    [[nodiscard]] bool spent() const { return rounds_left == 0; }

    std::uint64_t rounds_left = kRounds;
};

namespace {

// SQLite calls this about once per round, and a nonzero return aborts the running statement with
// SQLITE_INTERRUPT. With 3 rounds left, three calls count down to 0 and the fourth stops the
// statement, which leaves the budget at 0 for spent() to recognise.
int on_progress(void* context) {
    auto* budget = static_cast<StepBudget*>(context);
    if (budget->rounds_left == 0) return 1;
    --budget->rounds_left;
    return 0;
}

StorageError step_limit_error() {
    return StorageError::invalid_database(
        fmt::format("a statement took more than {} steps and was stopped; the file is damaged or built to stall "
                    "its reader",
                    kStatementStepLimit));
}

// The error of a call that failed with `rc`: the step limit when the budget ran out.
StorageError call_error(sqlite3* db, int rc, const StepBudget* budget);

// A disk that is full, whether SQLite saw the short write itself (SQLITE_FULL) or got the
// system's error from a write or flush: the system's words for it, as every file error of
// the program reads, not SQLite's "database or disk is full" or "disk I/O error".
bool disk_is_full(sqlite3* db, int rc) {
    // The low byte is the primary code, so the test works with extended codes on or off:
    // SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10, SQLITE_IOERR.
    if ((rc & 0xff) == SQLITE_FULL) return true;
    if ((rc & 0xff) != SQLITE_IOERR || db == nullptr) return false;
    const int system_error = sqlite3_system_errno(db);
    return system_error == ENOSPC || system_error == EDQUOT;
}

StorageError disk_full_error() { return StorageError::io(platform::fs::FsError::system(ENOSPC).message()); }

// The handle's message belongs to its latest failure, so it is used only when its code equals rc.
// When harden returns SQLITE_MISUSE by its own decision, the handle has recorded no such error and
// the generic text for rc is taken. A null handle, as after a failed allocation, gets the generic
// text too.
StorageError sqlite_error(sqlite3* db, int rc) {
    if (disk_is_full(db, rc)) return disk_full_error();
    if (db != nullptr) {
        const char* message = sqlite3_errmsg(db);
        if (message != nullptr && sqlite3_errcode(db) == rc) return StorageError::sqlite(message);
    }
    return StorageError::sqlite(sqlite3_errstr(rc));
}

StorageError call_error(sqlite3* db, int rc, const StepBudget* budget) {
    // An interrupt alone is not proof of the limit; only together with a used-up budget does it
    // become the step limit error.
    if ((rc & 0xff) == SQLITE_INTERRUPT && budget != nullptr && budget->spent()) return step_limit_error();
    return sqlite_error(db, rc);
}

// lstat looks at the link itself, so a symbolic link whose target is gone still counts as present.
bool exists_no_follow(const std::string& name) {
    struct stat info {};
    return ::lstat(name.c_str(), &info) == 0;
}

// Whether the database has a log, a shared-memory file or a rollback journal beside it.
bool has_sidecars(const std::string& name) {
    return exists_no_follow(name + "-wal") || exists_no_follow(name + "-shm") || exists_no_follow(name + "-journal");
}

// The defensive settings every connection starts with (see connection.hpp).
int harden(sqlite3* db, StepBudget* budget) {
    struct Setting {
        int option;
        int value;
    };
    static constexpr Setting kSettings[] = {
        {SQLITE_DBCONFIG_DEFENSIVE, 1},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0},
    };
    for (const Setting& setting : kSettings) {
        // Starting at -1, which matches neither 0 nor 1, makes an option that reports nothing back
        // count as not applied.
        int applied = -1;
        if (int rc = sqlite3_db_config(db, setting.option, setting.value, &applied); rc != SQLITE_OK) return rc;
        // A setting that did not take hold fails the open, so no connection runs with only part of
        // the protections.
        if (applied != setting.value) return SQLITE_MISUSE;
    }
    // SQLite keeps this raw budget pointer for the life of the handle, so the budget must neither
    // move nor be freed before the handle is closed.
    sqlite3_progress_handler(db, StepBudget::kStepsPerRound, on_progress, budget);
    return SQLITE_OK;
}

std::string_view type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "Integer";
        case SQLITE_FLOAT: return "Real";
        case SQLITE_TEXT: return "Text";
        case SQLITE_BLOB: return "Blob";
        default: return "Null";
    }
}

// Builds the number byte by byte, independent of the host's byte order: 00 00 01 02 gives 258.
// Each byte is widened before its shift so that the top one cannot run into a sign bit.
std::uint32_t read_be32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// The first `size` bytes; false when the file cannot be read (or is not a regular file) or
// holds fewer bytes.
bool read_prefix(const std::filesystem::path& path, unsigned char* buffer, std::size_t size) {
    auto bytes = platform::fs::read_file(path, {.cap = size, .past_cap = platform::fs::PastCap::Stop});
    if (!bytes || bytes->size() != size) return false;
    std::memcpy(buffer, bytes->data(), size);
    return true;
}

}  // namespace

// ---- Connection ----

std::expected<Connection, StorageError> Connection::open(const std::filesystem::path& path, OpenMode mode) {
    // SQLite takes a C string and would stop at the zero byte, opening a different file from the
    // one asked for.
    if (path.native().find('\0') != std::string::npos) {
        return std::unexpected(StorageError::sqlite("path contains an interior NUL byte"));
    }
    // NOMUTEX leaves out SQLite's lock on the connection, so one connection and its statements
    // must not be used by two threads at the same time.
    int flags = SQLITE_OPEN_NOMUTEX;
    flags |= mode == OpenMode::ReadOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Builds of SQLite may read names starting with "file:" as URIs even without the URI
    // flag; "./" keeps such a relative name a plain file name.
    std::string name = path.native();
    if (name.starts_with("file:")) name.insert(0, "./");
    // The immutable layer is chosen only for a read-only open with nothing beside the database. A
    // log or rollback journal may hold state that the main file alone lacks, so its presence
    // selects the ordinary layer.
    const char* layer =
        mode == OpenMode::ReadOnly && !has_sidecars(name) ? file_layer::immutable_name() : file_layer::name();
    auto budget = std::make_unique<StepBudget>();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, layer);
    if (rc == SQLITE_OK) rc = harden(db, budget.get());
    if (rc != SQLITE_OK) {
        // The error is built before the close because its text may live in the handle. SQLite
        // usually hands out a handle even when opening fails, so it has to be closed here; closing
        // null does nothing.
        StorageError error = sqlite_error(db, rc);
        sqlite3_close_v2(db);
        return std::unexpected(std::move(error));
    }
    sqlite3_extended_result_codes(db, 1);
    return Connection(db, std::move(budget));
}

Connection::Connection() = default;

Connection::Connection(sqlite3* db, std::unique_ptr<StepBudget> budget) : db_(db), budget_(std::move(budget)) {}

// The budget moves as a pointer, so its address stays the same and both the progress handler and
// existing statements go on working under the new owner.
Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), budget_(std::move(other.budget_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        // The old handle is closed while its budget is still alive; replacing the budget first
        // would leave the handler pointing at freed memory.
        close();
        db_ = std::exchange(other.db_, nullptr);
        budget_ = std::move(other.budget_);
    }
    return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
    if (db_ != nullptr) {
        // close_v2 defers the close until every statement is finalized; our statements
        // never outlive an operation, so this closes at once.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

StorageResult Connection::set_busy_timeout(int milliseconds) {
    if (int rc = sqlite3_busy_timeout(db_, milliseconds); rc != SQLITE_OK) {
        return std::unexpected(sqlite_error(db_, rc));
    }
    return {};
}

// The whole batch shares one budget, however many statements it holds. SQLite runs them in order
// and stops at the first failure; earlier ones keep their effect unless a transaction around them
// is rolled back.
StorageResult Connection::execute_batch(std::string_view sql) {
    // sqlite3_exec needs a terminating zero, which a string_view does not promise.
    std::string text(sql);
    char* message = nullptr;
    budget_->renew();
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        // The message is SQLite's own allocation, so it is copied before being freed; freeing null
        // is harmless.
        std::string detail = message != nullptr ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        if ((rc & 0xff) == SQLITE_INTERRUPT && budget_->spent()) return std::unexpected(step_limit_error());
        if (disk_is_full(db_, rc)) return std::unexpected(disk_full_error());
        return std::unexpected(StorageError::sqlite(std::move(detail)));
    }
    return {};
}

// Compiles the first statement in the text and asks for no tail, so anything after it is not run.
// The budget is renewed because preparing can make SQLite read the schema.
std::expected<Statement, StorageError> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    budget_->renew();
    int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
    if (rc != SQLITE_OK) return std::unexpected(call_error(db_, rc, budget_.get()));
    // SQLite reports success with a null statement for blank or comment-only text; the check keeps
    // a Statement from being built around null.
    if (statement == nullptr) return std::unexpected(StorageError::sqlite("empty SQL statement"));
    return Statement(statement, db_, budget_.get());
}

bool Connection::in_transaction() const { return db_ != nullptr && sqlite3_get_autocommit(db_) == 0; }

// SQLite rolls back by itself after some errors, such as a full disk, and a further ROLLBACK would
// then fail, hence the check. The result is dropped because callers already hold the error that
// led here.
void Connection::rollback_if_open() {
    if (in_transaction()) (void)execute_batch("ROLLBACK");
}

// The count belongs to the latest finished INSERT, UPDATE or DELETE and survives a SELECT, so it
// has to be read right after the write it is meant for.
std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

StorageError Connection::last_error() const { return sqlite_error(db_, sqlite3_errcode(db_)); }

// ---- Statement ----

Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), db_(other.db_), budget_(other.budget_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The statement held so far is finalized first, or it would leak and keep its closed
        // connection from being released.
        if (statement_ != nullptr) sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        db_ = other.db_;
        budget_ = other.budget_;
    }
    return *this;
}

Statement::~Statement() {
    if (statement_ != nullptr) sqlite3_finalize(statement_);
}

StorageResult Statement::check_bind(int rc) {
    if (rc != SQLITE_OK) return std::unexpected(sqlite_error(db_, rc));
    return {};
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary may be passed.
// Bindings survive a reset but cannot be changed between a step and the reset.
StorageResult Statement::bind_text(int index, std::string_view value) {
    return check_bind(
        sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

// SQLite keeps only the pointer, which saves a copy of large text. The bytes must stay in place
// and unchanged until the parameter is bound again or the statement is finalized.
StorageResult Statement::bind_text_unowned(int index, std::string_view value) {
    return check_bind(sqlite3_bind_text64(statement_, index, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8));
}

StorageResult Statement::bind_optional_text_unowned(int index, const std::optional<std::string>& value) {
    if (!value) return bind_null(index);
    return bind_text_unowned(index, *value);
}

StorageResult Statement::bind_optional_text(int index, const std::optional<std::string>& value) {
    if (!value) return bind_null(index);
    return bind_text(index, *value);
}

StorageResult Statement::bind_int64(int index, std::int64_t value) {
    return check_bind(sqlite3_bind_int64(statement_, index, value));
}

StorageResult Statement::bind_double(int index, double value) {
    return check_bind(sqlite3_bind_double(statement_, index, value));
}

StorageResult Statement::bind_null(int index) { return check_bind(sqlite3_bind_null(statement_, index)); }

// True means a row is ready to read, false that the statement has finished. The budget is renewed
// on each call, so a long result is limited per row and not as a whole.
std::expected<bool, StorageError> Statement::step() {
    budget_->renew();
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(call_error(db_, rc, budget_));
}

StorageResult Statement::execute() {
    for (;;) {
        auto row = step();
        if (!row) {
            sqlite3_reset(statement_);
            return std::unexpected(std::move(row.error()));
        }
        if (!*row) break;
    }
    sqlite3_reset(statement_);
    return {};
}

// Leaves the statement on its row so the caller can read the columns; a reset here would take them
// away. Whether more rows follow is not checked.
StorageResult Statement::step_single_row() {
    auto row = step();
    if (!row) return std::unexpected(std::move(row.error()));
    if (!*row) return std::unexpected(StorageError::sqlite(std::string(kQueryReturnedNoRows)));
    return {};
}

void Statement::reset() { sqlite3_reset(statement_); }

// Reports the type of the value as stored, so it must run before a read converts the column. An
// integer found where text was wanted gives "Invalid column type Integer at index: 2, name: body".
StorageError Statement::column_type_error(int column) const {
    const char* name = sqlite3_column_name(statement_, column);
    return StorageError::sqlite(fmt::format("Invalid column type {} at index: {}, name: {}",
                                            type_name(sqlite3_column_type(statement_, column)), column,
                                            name != nullptr ? name : ""));
}

bool Statement::column_is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

bool Statement::column_holds_text(int column, std::string_view value) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_TEXT) return false;
    // The text is fetched before its size because fetching may convert the value, and only
    // afterwards does the byte count surely describe the UTF-8 form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement_, column));
    if (size != value.size()) return false;
    // The size test comes first so that empty text never passes a null pointer to memcmp.
    return size == 0 || (text != nullptr && std::memcmp(text, value.data(), size) == 0);
}

bool Statement::column_holds_optional_text(int column, const std::optional<std::string>& value) const {
    if (!value) return column_is_null(column);
    return column_holds_text(column, *value);
}

bool Statement::column_holds_int64(int column, std::int64_t value) const {
    return sqlite3_column_type(statement_, column) == SQLITE_INTEGER &&
           sqlite3_column_int64(statement_, column) == value;
}

bool Statement::column_holds_double(int column, double value) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_FLOAT) return false;
    const double stored = sqlite3_column_double(statement_, column);
    // Comparing bits is stricter than ==: 0.0 and -0.0 are equal as numbers but differ here, so a
    // change of sign is noticed.
    return std::memcmp(&stored, &value, sizeof value) == 0;
}

std::expected<std::string, StorageError> Statement::column_text(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_TEXT) return std::unexpected(column_type_error(column));
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    int size = sqlite3_column_bytes(statement_, column);
    // The explicit size keeps zero bytes inside the text, where a C string constructor would cut
    // it short.
    return std::string(text != nullptr ? text : "", static_cast<std::size_t>(size));
}

// The view points into SQLite's memory and ends with the next step, reset or finalize of this
// statement; keep anything longer with column_text.
std::expected<std::string_view, StorageError> Statement::column_text_view(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_TEXT) return std::unexpected(column_type_error(column));
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    int size = sqlite3_column_bytes(statement_, column);
    if (text == nullptr) return std::string_view();
    return std::string_view(text, static_cast<std::size_t>(size));
}

// NULL becomes an empty optional, while a value of another type is still an error and does not
// pass for missing.
std::expected<std::optional<std::string>, StorageError> Statement::column_optional_text(int column) const {
    if (column_is_null(column)) return std::optional<std::string>();
    auto text = column_text(column);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
}

std::expected<std::int64_t, StorageError> Statement::column_int64(int column) const {
    if (sqlite3_column_type(statement_, column) != SQLITE_INTEGER) return std::unexpected(column_type_error(column));
    return static_cast<std::int64_t>(sqlite3_column_int64(statement_, column));
}

std::expected<std::optional<std::int64_t>, StorageError> Statement::column_optional_int64(int column) const {
    if (column_is_null(column)) return std::optional<std::int64_t>();
    auto value = column_int64(column);
    if (!value) return std::unexpected(std::move(value.error()));
    return std::optional<std::int64_t>(*value);
}

// Integers are accepted as well, so a stored 3 reads as 3.0, unlike in column_holds_double, which
// wants a stored float.
std::expected<double, StorageError> Statement::column_double(int column) const {
    int type = sqlite3_column_type(statement_, column);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return std::unexpected(column_type_error(column));
    return sqlite3_column_double(statement_, column);
}

// ---- opening ----

std::expected<Connection, StorageError> open_connection(const std::filesystem::path& path) {
    auto connection = Connection::open(path, OpenMode::ReadWriteCreate);
    if (!connection) return connection;
    if (auto configured = configure_connection(*connection); !configured) {
        connection->close();
        return std::unexpected(std::move(configured.error()));
    }
    return connection;
}

std::expected<Connection, StorageError> open_read_only_connection(const std::filesystem::path& path) {
    auto connection = Connection::open(path, OpenMode::ReadOnly);
    if (!connection) return connection;
    if (auto timeout = connection->set_busy_timeout(kBusyTimeoutMilliseconds); !timeout) {
        connection->close();
        return std::unexpected(std::move(timeout.error()));
    }
    return connection;
}

// Must run outside a transaction: SQLite ignores a foreign_keys change inside one and refuses a
// synchronous change. The timeout is set first so that the journal switch waits for a lock and
// does not fail at once.
StorageResult configure_connection(Connection& connection) {
    if (auto timeout = connection.set_busy_timeout(kBusyTimeoutMilliseconds); !timeout) return timeout;
    {
        auto statement = connection.prepare("PRAGMA journal_mode = WAL");
        if (!statement) return std::unexpected(std::move(statement.error()));
        if (auto row = statement->step_single_row(); !row) return row;
        auto mode = statement->column_text(0);
        if (!mode) return std::unexpected(std::move(mode.error()));
        if (!text::equals_ignoring_ascii_case(*mode, "wal")) {
            return std::unexpected(
                StorageError::invalid_database("could not enable WAL journal mode (got " + *mode + ")"));
        }
    }
    // In WAL mode NORMAL flushes the log at checkpoints and not at each commit, so a power cut may
    // lose the latest commits but does not corrupt the database.
    if (auto set = connection.execute_batch("PRAGMA synchronous = NORMAL"); !set) return set;
    if (auto set = connection.execute_batch("PRAGMA foreign_keys = ON"); !set) return set;
    // Saves and photo syncs change several megabytes in one transaction; a page cache that
    // holds them keeps SQLite from spilling pages to the log and reading them back.
    if (auto set = connection.execute_batch("PRAGMA cache_size = -" + std::to_string(kPageCacheKibibytes)); !set) {
        return set;
    }
    // A whole album save writes a few thousand pages. With SQLite's default threshold of
    // 1,000 pages every such commit would also checkpoint (copy and fsync) right before the
    // save flow's own checkpoint; a larger threshold leaves that to the explicit one while
    // still bounding the log of a long-lived connection.
    return connection.execute_batch("PRAGMA wal_autocheckpoint = " + std::to_string(kWalAutocheckpointPages));
}

StorageResult refuse_newer_project(const std::filesystem::path& path) {
    std::array<unsigned char, 100> header{};
    // A missing, unreadable or shorter file passes here and is left for the real open to deal
    // with, which is also how a project that does not exist yet gets through.
    if (!read_prefix(path, header.data(), header.size())) return {};
    static constexpr char kMagic[16] = "SQLite format 3";  // with its terminating zero byte
    // A file without the SQLite signature passes too; this check judges only databases.
    if (std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) return {};

    // SQLite's file format keeps user_version at byte 60 and application_id at byte 68, both
    // big-endian. The version is signed, so FF FF FF FF reads as -1 and is refused below as
    // unsupported.
    const auto version = static_cast<std::int32_t>(read_be32(header.data() + 60));
    const std::uint32_t application_id = read_be32(header.data() + 68);
    if (application_id == kProjectApplicationId) {
        // For a project, 5 and up is newer, 1 and negative values are unsupported, and 0, 2, 3 and
        // 4 pass.
        if (version >= 5) return std::unexpected(StorageError::newer_project());
        // Versions without a migration path are refused here, before the connection's
        // settings (the switch to the write-ahead log) would rewrite the header.
        if (version != 0 && version < 2) return std::unexpected(StorageError::unsupported_schema_version(version));
        return {};
    }
    // No application id and no version: a new or empty database, which receives the schema.
    if (application_id == 0 && version == 0) return {};
    // Another application's database, or one that claims a schema version without being a
    // project: refuse it as the migration runner would, before anything can change it.
    if (version >= 5) return std::unexpected(StorageError::newer_project());
    // Versions 2 to 4 and 0 fall through to the mismatch error: version 3 with application id 0
    // reports "got 0x0", while version 1 is refused here by its number.
    if (version != 0 && (version < 2 || version > 4)) {
        return std::unexpected(StorageError::unsupported_schema_version(version));
    }
    return std::unexpected(StorageError::invalid_database(application_id_mismatch_detail(application_id)));
}

// Takes the write lock at the start, so a busy database shows up before any work is done. A plain
// BEGIN takes it at the first write, where a transaction that has already read can fail without
// the timeout helping.
StorageResult begin_immediate(Connection& connection) { return connection.execute_batch("BEGIN IMMEDIATE"); }

StorageResult commit_or_rollback(Connection& connection) {
    auto committed = connection.execute_batch("COMMIT");
    // A COMMIT refused as busy leaves the transaction open, and the next BEGIN on this connection
    // would then fail. The caller receives the commit's error, whatever the rollback does.
    if (!committed) connection.rollback_if_open();
    return committed;
}

// Uppercase digits without padding, so 26 becomes "0x1A".
std::string format_application_id(std::uint32_t id) { return fmt::format("0x{:X}", id); }

std::string application_id_mismatch_detail(std::uint32_t found) {
    return "application_id mismatch: expected " + format_application_id(kProjectApplicationId) + ", got " +
           format_application_id(found);
}

}  // namespace folio_harbor::storage
