// The snapshots of a project (named copies of the whole album) through SqliteStorage.

#include <algorithm>
#include <atomic>
#include <chrono>

#include "domain/album/album.hpp"
#include "platform/rfc3339.hpp"
#include "storage/rows.hpp"
#include "storage/sqlite_storage.hpp"
#include "storage/storage_try.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::storage {

namespace {

// How many following nanoseconds a snapshot id may move on to when its id is taken (by a
// snapshot made at the same clock reading, in this process or another).
constexpr int kSnapshotIdAttempts = 1000;

// The last nanosecond count handed out in this process, so two snapshots taken within one
// clock tick get different ids without a round trip to the database.
std::atomic<std::int64_t> g_last_snapshot_nanos{0};

// Takes the clock reading unless it is not past the last count handed out. With 500 handed out
// last, a reading of 900 gives 900, while a reading of 500, or of 300 after the clock was set
// back, gives 501.
std::int64_t next_snapshot_nanos(std::chrono::system_clock::time_point now) {
    const std::int64_t reading = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    std::int64_t last = g_last_snapshot_nanos.load();
    std::int64_t next = 0;
    // A failed exchange reloads `last` with the current value, so the maximum has to be computed
    // again inside the loop; otherwise two threads could return the same count.
    do {
        next = std::max(reading, last + 1);
    } while (!g_last_snapshot_nanos.compare_exchange_weak(last, next));
    return next;
}

// Raises the counter to an id that was really stored and never lowers it: the loop ends as soon as
// another thread has moved it to `taken` or beyond. The next snapshot then starts after the ids
// found taken instead of trying them again.
void note_snapshot_nanos_taken(std::int64_t taken) {
    std::int64_t last = g_last_snapshot_nanos.load();
    while (last < taken && !g_last_snapshot_nanos.compare_exchange_weak(last, taken)) {
    }
}

}  // namespace

// The album is turned into text before a connection is borrowed. If clock count 100 is already
// stored by another process, "snap_100" changes no row, "snap_101" is inserted and the counter
// moves to 101, so the next snapshot here starts at 102 or later.
std::expected<SnapshotMeta, StorageError> SqliteStorage::create_snapshot_of(const domain::album::Album& album,
                                                                            std::string_view label) const {
    const std::string album_json = domain::album::write_album_compact(album);
    const std::string created_at = platform::format_rfc3339_utc(now());
    std::int64_t nanos = next_snapshot_nanos(now());
    std::string trimmed(text::trim_white_space(label));
    if (trimmed.empty()) trimmed = "Snapshot";

    return with_connection([&](Connection& connection) -> std::expected<SnapshotMeta, StorageError> {
        // DO NOTHING turns a taken id into a statement that succeeds and changes no row. An error
        // here would end the operation and cost the connection; failures other than an id conflict
        // still do so.
        CORVANE_STORAGE_TRY_ASSIGN(
            auto statement,
            connection.prepare("INSERT INTO project_snapshots (id, project_uuid, label, created_at_iso, album_json) "
                               "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(id) DO NOTHING"));
        // Parameters 2 to 5 are the same for each attempt and are bound once, as SQLite keeps
        // bindings when a statement is run again; the loop rebinds only the id.
        CORVANE_STORAGE_TRY(statement.bind_text(2, album.id));
        CORVANE_STORAGE_TRY(statement.bind_text(3, trimmed));
        CORVANE_STORAGE_TRY(statement.bind_text(4, created_at));
        CORVANE_STORAGE_TRY(statement.bind_text(5, album_json));
        for (int attempt = 0; attempt < kSnapshotIdAttempts; ++attempt, ++nanos) {
            const std::string id = "snap_" + std::to_string(nanos);
            CORVANE_STORAGE_TRY(statement.bind_text(1, id));
            CORVANE_STORAGE_TRY(statement.execute());
            // One changed row means this id was free and the snapshot is stored; zero means it was
            // taken and the loop tries the next nanosecond.
            if (connection.changes() == 1) {
                note_snapshot_nanos_taken(nanos);
                return SnapshotMeta{id, trimmed, created_at, static_cast<std::uint32_t>(album.spreads.size())};
            }
        }
        return std::unexpected(StorageError::sqlite("UNIQUE constraint failed: project_snapshots.id"));
    });
}

// Only the summary columns reach the program; SQLite counts the spreads inside the stored text, so
// no album is parsed here. The CASE has no ELSE, so invalid JSON gives NULL, as does a valid
// document without "$.spreads".
std::expected<std::vector<SnapshotMeta>, StorageError> SqliteStorage::list_snapshots() const {
    return with_connection([](Connection& connection) -> std::expected<std::vector<SnapshotMeta>, StorageError> {
        // A damaged document must not hide every other snapshot: json_valid keeps the
        // spread count's JSON function away from text it cannot read.
        CORVANE_STORAGE_TRY_ASSIGN(
            auto statement,
            connection.prepare("SELECT id, label, created_at_iso, "
                               "CASE WHEN json_valid(album_json) THEN json_array_length(album_json, '$.spreads') END "
                               "FROM project_snapshots ORDER BY created_at_iso DESC, rowid DESC"));
        return collect_rows<SnapshotMeta>(statement, [](const Statement& current, SnapshotMeta& meta) -> StorageResult {
            std::optional<std::int64_t> count;
            CORVANE_STORAGE_TRY(read_columns(current, meta.id, meta.label, meta.created_at_iso, count));
            if (count) meta.spread_count = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*count));
            return {};
        });
    });
}

// The connection is borrowed only to fetch the text and is given back before the album is parsed,
// so a long parse does not hold it.
std::expected<domain::album::Album, StorageError> SqliteStorage::read_snapshot(std::string_view id) const {
    CORVANE_STORAGE_TRY_ASSIGN(
        auto stored,
        with_connection([&](Connection& connection) -> std::expected<std::optional<std::string>, StorageError> {
            CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                                       connection.prepare("SELECT album_json FROM project_snapshots WHERE id = ?1"));
            CORVANE_STORAGE_TRY(statement.bind_text(1, id));
            CORVANE_STORAGE_TRY_ASSIGN(bool has_row, statement.step());
            // A missing row is reported as an empty optional, not as an error: with_connection
            // closes the connection after an error, and an unknown id says nothing against the
            // connection.
            if (!has_row) return std::optional<std::string>();
            CORVANE_STORAGE_TRY_ASSIGN(std::string text, statement.column_text(0));
            return std::optional<std::string>(std::move(text));
        }));
    if (!stored) return std::unexpected(StorageError::snapshot_not_found(std::string(id)));
    auto album = domain::album::read_album_from_text(*stored);
    if (!album) return std::unexpected(StorageError::json(album.error().message()));
    // `album` is an expected with another error type than the result, so its value is moved out
    // explicitly; returning it by name would not convert.
    return std::move(*album);
}

// The row count leaves the lambda as a success even when it is 0, so an unknown id becomes
// snapshot_not_found only after the connection has gone back to the pool.
StorageResult SqliteStorage::delete_snapshot(std::string_view id) const {
    CORVANE_STORAGE_TRY_ASSIGN(
        std::int64_t deleted, with_connection([&](Connection& connection) -> std::expected<std::int64_t, StorageError> {
            CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                                       connection.prepare("DELETE FROM project_snapshots WHERE id = ?1"));
            CORVANE_STORAGE_TRY(statement.bind_text(1, id));
            CORVANE_STORAGE_TRY(statement.execute());
            return connection.changes();
        }));
    if (deleted == 0) return std::unexpected(StorageError::snapshot_not_found(std::string(id)));
    return {};
}

}  // namespace folio_harbor::storage
