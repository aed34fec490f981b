/*
 * Stores photo analysis results in two SQLite tables keyed by fingerprint, and trims the base
 * table by least recent use when it outgrows a size limit. Opening a database creates the tables
 * and upgrades older ones before the object is handed out, so the other methods can rely on the
 * full column set. Recency is a growing access number kept in the rows themselves: writing or
 * marking a row gives it the next number, and eviction removes the lowest numbers first. Sizes,
 * limits and counts cover base rows, while detail rows follow their base row out on eviction.
 * Results and failures travel as std::expected, and the storage macros hand the first error back
 * to the caller.
 */
#include "storage/analysis_cache.hpp"

#include <algorithm>
#include <system_error>

#include "storage/storage_try.hpp"

namespace folio_harbor::storage::analysis_cache {
namespace {

// Runs on every open, so each statement must be harmless when repeated. IF NOT EXISTS leaves an
// existing table exactly as it is, even when it lacks columns listed here; a column added to this
// text therefore also needs a step in ensure_columns(). An access_seq or size_bytes of 0 is the
// default that ensure_columns() treats as not yet filled in.
constexpr std::string_view kSchema =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = NORMAL;"
    "CREATE TABLE IF NOT EXISTS photo_analysis_cache ("
    " fast_fingerprint TEXT PRIMARY KEY,"
    " analysis_version INTEGER NOT NULL,"
    " provider_version INTEGER NOT NULL,"
    " payload_json TEXT NOT NULL,"
    " computed_at_iso TEXT NOT NULL,"
    " last_accessed_at_iso TEXT,"
    " access_seq INTEGER NOT NULL DEFAULT 0,"
    " size_bytes INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS photo_detail_faces ("
    " fast_fingerprint TEXT PRIMARY KEY,"
    " detail_version INTEGER NOT NULL,"
    " provider_version INTEGER NOT NULL,"
    " faces_json TEXT NOT NULL,"
    " computed_at_iso TEXT NOT NULL);";

// SQLite integers are signed, while the reports use unsigned counts. A plain cast would turn -1
// into 18446744073709551615; here it becomes 0.
std::uint64_t non_negative(std::int64_t v) { return v < 0 ? 0 : std::uint64_t(v); }

}  // namespace

const json::Fields<EvictionReport>& json_record(json::Tag<EvictionReport>) {
    using R = EvictionReport;
    // Built once, on the first call, and shared afterwards; the returned reference stays valid
    // because the object is static. The strings are the JSON keys, so renaming one changes the
    // output format even if the C++ member keeps its name.
    static const json::Fields<R> fields{
        "EvictionReport",
        json::field("evicted", &R::evicted),
        json::field("remainingEntries", &R::remaining_entries),
        json::field("remainingBytes", &R::remaining_bytes),
        json::field("limitBytes", &R::limit_bytes),
    };
    return fields;
}

std::expected<AnalysisCacheDb, StorageError> AnalysisCacheDb::open(const std::filesystem::path& path) {
    CORVANE_STORAGE_TRY_ASSIGN(auto connection, open_connection(path));
    AnalysisCacheDb db(std::move(connection));
    // The schema must run before ensure_columns(): on a new file there would be no table yet,
    // table_info would list nothing, and the ALTER TABLE statements would fail.
    CORVANE_STORAGE_TRY(db.connection_.execute_batch(kSchema));
    CORVANE_STORAGE_TRY(db.ensure_columns());
    return db;
}

// Brings a base table from an older file up to the current columns, then fills in values for rows
// that have none. It runs on each open; on a current table the three flags are all true and just
// the UPDATE statements run.
StorageResult AnalysisCacheDb::ensure_columns() {
    CORVANE_STORAGE_TRY_ASSIGN(auto info, connection_.prepare("PRAGMA table_info(photo_analysis_cache)"));
    bool has_last = false, has_seq = false, has_size = false;
    while (true) {
        CORVANE_STORAGE_TRY_ASSIGN(auto row, info.step());
        if (!row) break;
        // Column 1 of a table_info row is the column name; column 0 is its position.
        CORVANE_STORAGE_TRY_ASSIGN(auto name, info.column_text(1));
        has_last = has_last || name == "last_accessed_at_iso";
        has_seq = has_seq || name == "access_seq";
        has_size = has_size || name == "size_bytes";
    }
    // SQLite has no ADD COLUMN IF NOT EXISTS, and adding a column that is already there is an
    // error, hence the flags. The NOT NULL columns need a DEFAULT, because SQLite must have a
    // value for the rows already stored.
    if (!has_last)
        CORVANE_STORAGE_TRY(
            connection_.execute_batch("ALTER TABLE photo_analysis_cache ADD COLUMN last_accessed_at_iso TEXT"));
    if (!has_seq)
        CORVANE_STORAGE_TRY(connection_.execute_batch(
            "ALTER TABLE photo_analysis_cache ADD COLUMN access_seq INTEGER NOT NULL DEFAULT 0"));
    if (!has_size)
        CORVANE_STORAGE_TRY(connection_.execute_batch(
            "ALTER TABLE photo_analysis_cache ADD COLUMN size_bytes INTEGER NOT NULL DEFAULT 0"));
    // Rows from before these columns count as accessed when computed, in insertion order.
    CORVANE_STORAGE_TRY(connection_.execute_batch(
        "UPDATE photo_analysis_cache SET last_accessed_at_iso = computed_at_iso WHERE last_accessed_at_iso IS NULL;"
        "UPDATE photo_analysis_cache SET size_bytes = LENGTH(payload_json) WHERE size_bytes = 0;"
        "UPDATE photo_analysis_cache SET access_seq = rowid WHERE access_seq = 0;"));
    return {};
}

// Gives one more than the highest access number in use, or 1 for an empty table, where MAX yields
// NULL and COALESCE turns it into 0. With rows numbered 3 and 7 the result is 8. Nothing is
// reserved: two calls without a write between them return the same number, so the caller must
// store it before another operation asks. The schema has no index on access_seq, so the query
// reads the whole table.
std::expected<std::int64_t, StorageError> AnalysisCacheDb::next_access_seq() {
    CORVANE_STORAGE_TRY_ASSIGN(
        auto statement, connection_.prepare("SELECT COALESCE(MAX(access_seq), 0) + 1 FROM photo_analysis_cache"));
    CORVANE_STORAGE_TRY(statement.step_single_row());
    return statement.column_int64(0);
}

// Looks the row up by fingerprint alone and returns whatever versions it holds, so the caller has
// to compare them before using the payload. A missing row is an empty optional, not an error.
// Reading does not change recency; that takes a separate mark_access().
std::expected<std::optional<BaseRow>, StorageError> AnalysisCacheDb::find(const std::string& id) {
    CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                               connection_.prepare("SELECT analysis_version, provider_version, payload_json FROM "
                                                   "photo_analysis_cache WHERE fast_fingerprint = ?1"));
    CORVANE_STORAGE_TRY(statement.bind_text(1, id));
    CORVANE_STORAGE_TRY_ASSIGN(auto row, statement.step());
    if (!row) return std::optional<BaseRow>();
    BaseRow out;
    CORVANE_STORAGE_TRY_ASSIGN(auto analysis_version, statement.column_int64(0));
    CORVANE_STORAGE_TRY_ASSIGN(auto provider_version, statement.column_int64(1));
    CORVANE_STORAGE_TRY_ASSIGN(auto payload, statement.column_text(2));
    out.analysis_version = analysis_version;
    out.provider_version = provider_version;
    out.payload_json = std::move(payload);
    return std::optional<BaseRow>(std::move(out));
}

// Moves a row to the most recent end of the eviction order. The order depends on access_seq, not
// on the time text, so equal or backward-running clock values do no harm. An unknown id matches no
// row, which SQLite does not treat as an error.
StorageResult AnalysisCacheDb::mark_access(const std::string& id, const std::string& now_iso) {
    CORVANE_STORAGE_TRY_ASSIGN(auto seq, next_access_seq());
    CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                               connection_.prepare("UPDATE photo_analysis_cache SET access_seq = ?1, "
                                                   "last_accessed_at_iso = ?2 WHERE fast_fingerprint = ?3"));
    CORVANE_STORAGE_TRY(statement.bind_int64(1, seq));
    CORVANE_STORAGE_TRY(statement.bind_text(2, now_iso));
    CORVANE_STORAGE_TRY(statement.bind_text(3, id));
    return statement.execute();
}

// Writes the row in one upsert, so a fingerprint never has two base rows. On a conflict every
// column except the key takes the new value, and the row counts as just accessed. The detail row
// for the same id is left alone.
StorageResult AnalysisCacheDb::put(const std::string& id, std::int64_t analysis_version, std::int64_t provider_version,
                                   const std::string& payload_json, const std::string& now_iso) {
    // Taken before the insert, from the rows as they stand. If the highest number is 8, this row
    // gets 9, even when it was itself the one holding 8.
    CORVANE_STORAGE_TRY_ASSIGN(auto seq, next_access_seq());
    CORVANE_STORAGE_TRY_ASSIGN(
        auto statement,
        connection_.prepare("INSERT INTO photo_analysis_cache (fast_fingerprint, analysis_version, provider_version, "
                            "payload_json, computed_at_iso, last_accessed_at_iso, access_seq, size_bytes) VALUES "
                            "(?1, ?2, ?3, ?4, ?5, ?5, ?6, ?7) ON CONFLICT(fast_fingerprint) DO UPDATE SET "
                            "analysis_version = excluded.analysis_version, provider_version = "
                            "excluded.provider_version, payload_json = excluded.payload_json, computed_at_iso = "
                            "excluded.computed_at_iso, last_accessed_at_iso = excluded.last_accessed_at_iso, "
                            "access_seq = excluded.access_seq, size_bytes = excluded.size_bytes"));
    CORVANE_STORAGE_TRY(statement.bind_text(1, id));
    CORVANE_STORAGE_TRY(statement.bind_int64(2, analysis_version));
    CORVANE_STORAGE_TRY(statement.bind_int64(3, provider_version));
    CORVANE_STORAGE_TRY(statement.bind_text(4, payload_json));
    // Parameter 5 appears twice in the VALUES list, so this one binding sets both the computed
    // time and the last access time.
    CORVANE_STORAGE_TRY(statement.bind_text(5, now_iso));
    CORVANE_STORAGE_TRY(statement.bind_int64(6, seq));
    // The size is the payload's length in bytes, without keys, versions or SQLite's own overhead.
    // stats() and enforce_limit() add up these numbers, so the limit applies to payload bytes and
    // not to the size of the file on disk.
    CORVANE_STORAGE_TRY(statement.bind_int64(7, std::int64_t(payload_json.size())));
    return statement.execute();
}

// Like find(), this matches on the fingerprint alone and leaves the version check to the caller.
// It does not look at the base table, so a detail row can be found without a base row.
std::expected<std::optional<DetailRow>, StorageError> AnalysisCacheDb::find_detail(const std::string& id) {
    CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                               connection_.prepare("SELECT detail_version, provider_version, faces_json FROM "
                                                   "photo_detail_faces WHERE fast_fingerprint = ?1"));
    CORVANE_STORAGE_TRY(statement.bind_text(1, id));
    CORVANE_STORAGE_TRY_ASSIGN(auto row, statement.step());
    if (!row) return std::optional<DetailRow>();
    CORVANE_STORAGE_TRY_ASSIGN(auto detail_version, statement.column_int64(0));
    CORVANE_STORAGE_TRY_ASSIGN(auto provider_version, statement.column_int64(1));
    CORVANE_STORAGE_TRY_ASSIGN(auto faces, statement.column_text(2));
    return std::optional<DetailRow>(DetailRow{detail_version, provider_version, std::move(faces)});
}

// Upserts the detail row without touching recency or size: this table has no such columns, and
// faces_json does not count towards the cache limit. No base row is required or created.
StorageResult AnalysisCacheDb::put_detail(const std::string& id, std::int64_t detail_version,
                                          std::int64_t provider_version, const std::string& faces_json,
                                          const std::string& now_iso) {
    CORVANE_STORAGE_TRY_ASSIGN(
        auto statement,
        connection_.prepare("INSERT INTO photo_detail_faces (fast_fingerprint, detail_version, provider_version, "
                            "faces_json, computed_at_iso) VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(fast_fingerprint) "
                            "DO UPDATE SET detail_version = excluded.detail_version, provider_version = "
                            "excluded.provider_version, faces_json = excluded.faces_json, computed_at_iso = "
                            "excluded.computed_at_iso"));
    CORVANE_STORAGE_TRY(statement.bind_text(1, id));
    CORVANE_STORAGE_TRY(statement.bind_int64(2, detail_version));
    CORVANE_STORAGE_TRY(statement.bind_int64(3, provider_version));
    CORVANE_STORAGE_TRY(statement.bind_text(4, faces_json));
    CORVANE_STORAGE_TRY(statement.bind_text(5, now_iso));
    return statement.execute();
}

// Runs one prepared query per id, which keeps the input order and its repeats. A row counts when
// both versions match exactly; an id stored under another version is left out just like an unknown
// one. An empty span gives an empty list.
std::expected<std::vector<std::string>, StorageError> AnalysisCacheDb::cached_ids(std::span<const std::string> ids,
                                                                                  std::int64_t analysis_version,
                                                                                  std::int64_t provider_version) {
    CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                               connection_.prepare("SELECT 1 FROM photo_analysis_cache WHERE fast_fingerprint = ?1 AND "
                                                   "analysis_version = ?2 AND provider_version = ?3"));
    std::vector<std::string> out;
    for (const std::string& id : ids) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset has to come before the binds on every pass.
        statement.reset();
        CORVANE_STORAGE_TRY(statement.bind_text(1, id));
        CORVANE_STORAGE_TRY(statement.bind_int64(2, analysis_version));
        CORVANE_STORAGE_TRY(statement.bind_int64(3, provider_version));
        CORVANE_STORAGE_TRY_ASSIGN(auto row, statement.step());
        if (row) out.push_back(id);
    }
    return out;
}

// An id without a matching base row is left out altogether instead of being reported as false.
// With a in both tables, b only in the base table and c only in the detail table, asking for a, b,
// c gives (a, true) and (b, false).
std::expected<std::vector<std::pair<std::string, bool>>, StorageError> AnalysisCacheDb::detail_status(
    std::span<const std::string> ids, std::int64_t analysis_version, std::int64_t detail_version,
    std::int64_t provider_version) {
    CORVANE_STORAGE_TRY_ASSIGN(auto base,
                               connection_.prepare("SELECT 1 FROM photo_analysis_cache WHERE fast_fingerprint = ?1 AND "
                                                   "analysis_version = ?2 AND provider_version = ?3"));
    CORVANE_STORAGE_TRY_ASSIGN(auto detail,
                               connection_.prepare("SELECT 1 FROM photo_detail_faces WHERE fast_fingerprint = ?1 AND "
                                                   "detail_version = ?2 AND provider_version = ?3"));
    std::vector<std::pair<std::string, bool>> out;
    for (const std::string& id : ids) {
        base.reset();
        CORVANE_STORAGE_TRY(base.bind_text(1, id));
        CORVANE_STORAGE_TRY(base.bind_int64(2, analysis_version));
        CORVANE_STORAGE_TRY(base.bind_int64(3, provider_version));
        CORVANE_STORAGE_TRY_ASSIGN(auto has_base, base.step());
        // Skips the detail query as well: a detail row is of no use here without its base row.
        if (!has_base) continue;
        detail.reset();
        CORVANE_STORAGE_TRY(detail.bind_text(1, id));
        CORVANE_STORAGE_TRY(detail.bind_int64(2, detail_version));
        CORVANE_STORAGE_TRY(detail.bind_int64(3, provider_version));
        CORVANE_STORAGE_TRY_ASSIGN(auto has_detail, detail.step());
        out.emplace_back(id, has_detail);
    }
    return out;
}

// Cleans each table by its own version pair, so the two can lose different rows. If only the
// analysis version changed, outdated base rows go while their detail rows stay, and the reverse
// holds for a detail version change. A changed provider version clears outdated rows from both.
std::expected<std::uint64_t, StorageError> AnalysisCacheDb::delete_stale_versions(std::int64_t analysis_version,
                                                                                  std::int64_t detail_version,
                                                                                  std::int64_t provider_version) {
    CORVANE_STORAGE_TRY_ASSIGN(auto base,
                               connection_.prepare("DELETE FROM photo_analysis_cache WHERE analysis_version != ?1 "
                                                   "OR provider_version != ?2"));
    CORVANE_STORAGE_TRY(base.bind_int64(1, analysis_version));
    CORVANE_STORAGE_TRY(base.bind_int64(2, provider_version));
    CORVANE_STORAGE_TRY(base.execute());
    // Must be read before the next DELETE, which would replace the count with its own.
    const std::int64_t removed = connection_.changes();
    CORVANE_STORAGE_TRY_ASSIGN(auto detail,
                               connection_.prepare("DELETE FROM photo_detail_faces WHERE detail_version != ?1 "
                                                   "OR provider_version != ?2"));
    CORVANE_STORAGE_TRY(detail.bind_int64(1, detail_version));
    CORVANE_STORAGE_TRY(detail.bind_int64(2, provider_version));
    CORVANE_STORAGE_TRY(detail.execute());
    return non_negative(removed);
}

// Totals the base table only. SUM over no rows is NULL in SQLite, so COALESCE makes an empty cache
// report 0 bytes.
std::expected<CacheStats, StorageError> AnalysisCacheDb::stats() {
    CORVANE_STORAGE_TRY_ASSIGN(auto statement, connection_.prepare("SELECT COUNT(*), COALESCE(SUM(size_bytes), 0) FROM "
                                                                   "photo_analysis_cache"));
    CORVANE_STORAGE_TRY(statement.step_single_row());
    CORVANE_STORAGE_TRY_ASSIGN(auto entries, statement.column_int64(0));
    CORVANE_STORAGE_TRY_ASSIGN(auto bytes, statement.column_int64(1));
    return CacheStats{non_negative(entries), non_negative(bytes)};
}

// Deletes from the least recent end until the running total fits. With a limit of 1 MiB (1048576
// bytes) and sizes 600000, 500000 and 300000 from oldest to newest, the total is 1400000; removing
// the first leaves 800000, so the loop stops with one eviction.
std::expected<EvictionReport, StorageError> AnalysisCacheDb::enforce_limit(std::uint32_t limit_mb) {
    CORVANE_STORAGE_TRY_ASSIGN(auto before, stats());
    // Widened to 64 bits before multiplying; in 32 bits a limit of 4096 would already wrap to 0.
    const std::uint64_t limit = std::uint64_t(limit_mb) * 1'048'576u;
    if (limit_mb == 0 || before.bytes <= limit) return EvictionReport{0, before.entries, before.bytes, limit};
    // The order is collected in full before anything is deleted, and the inner block ends the
    // SELECT statement's life, so no deletion runs while a query is still walking the same table.
    std::vector<std::pair<std::string, std::int64_t>> order;
    {
        CORVANE_STORAGE_TRY_ASSIGN(auto statement, connection_.prepare("SELECT fast_fingerprint, size_bytes FROM "
                                                                       "photo_analysis_cache ORDER BY access_seq ASC, "
                                                                       "fast_fingerprint ASC"));
        while (true) {
            CORVANE_STORAGE_TRY_ASSIGN(auto row, statement.step());
            if (!row) break;
            CORVANE_STORAGE_TRY_ASSIGN(auto id, statement.column_text(0));
            CORVANE_STORAGE_TRY_ASSIGN(auto size, statement.column_int64(1));
            order.emplace_back(std::move(id), size);
        }
    }
    CORVANE_STORAGE_TRY_ASSIGN(auto base,
                               connection_.prepare("DELETE FROM photo_analysis_cache WHERE fast_fingerprint = ?1"));
    CORVANE_STORAGE_TRY_ASSIGN(auto detail,
                               connection_.prepare("DELETE FROM photo_detail_faces WHERE fast_fingerprint = ?1"));
    std::uint64_t total = before.bytes;
    std::uint64_t evicted = 0;
    for (const auto& [id, size] : order) {
        if (total <= limit) break;
        base.reset();
        CORVANE_STORAGE_TRY(base.bind_text(1, id));
        CORVANE_STORAGE_TRY(base.execute());
        detail.reset();
        CORVANE_STORAGE_TRY(detail.bind_text(1, id));
        CORVANE_STORAGE_TRY(detail.execute());
        // The subtraction is capped at the total, so a stored size larger than what is left gives
        // 0 instead of wrapping to a huge unsigned value, which would make the loop evict
        // everything.
        total -= std::min(total, non_negative(size));
        ++evicted;
    }
    // Read again from the table, so the report shows what is stored and not the running estimate.
    CORVANE_STORAGE_TRY_ASSIGN(auto after, stats());
    return EvictionReport{evicted, after.entries, after.bytes, limit};
}

// Empties both tables but returns the number of base rows only, which is why changes() is read
// between the two deletions. Access numbers start again at 1 afterwards.
std::expected<std::uint64_t, StorageError> AnalysisCacheDb::clear() {
    CORVANE_STORAGE_TRY(connection_.execute_batch("DELETE FROM photo_analysis_cache"));
    const std::int64_t removed = connection_.changes();
    CORVANE_STORAGE_TRY(connection_.execute_batch("DELETE FROM photo_detail_faces"));
    return non_negative(removed);
}

}  // namespace folio_harbor::storage::analysis_cache
