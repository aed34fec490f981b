// Loading and saving the album of a project through SqliteStorage.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "domain/album/album.hpp"
#include "storage/serialization.hpp"
#include "storage/sqlite_storage.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::storage {

namespace {

// Writes the project's row under the fixed id 1: the first save inserts it, and later ones
// overwrite its other columns in place through the conflict clause. The parameters follow the
// column list after id, so ?1 is project_uuid and ?11 is album_info_json. A new column has to be
// added to the column list, the values, the conflict clause and the binds below.
StorageResult write_meta_row(Connection& connection, const serialization::ProjectMetaRow& meta) {
    CORVANE_STORAGE_TRY_ASSIGN(
        auto statement,
        connection.prepare("INSERT INTO project_meta (id, project_uuid, schema_version, app_version, created_at_iso, "
                           "updated_at_iso, album_spec_json, cover_json, lab_profile_id, style_kit_id, chapters_json, "
                           "album_info_json) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) "
                           "ON CONFLICT(id) DO UPDATE SET project_uuid = excluded.project_uuid, "
                           "schema_version = excluded.schema_version, app_version = excluded.app_version, "
                           "created_at_iso = excluded.created_at_iso, updated_at_iso = excluded.updated_at_iso, "
                           "album_spec_json = excluded.album_spec_json, cover_json = excluded.cover_json, "
                           "lab_profile_id = excluded.lab_profile_id, style_kit_id = excluded.style_kit_id, "
                           "chapters_json = excluded.chapters_json, album_info_json = excluded.album_info_json"));
    CORVANE_STORAGE_TRY(statement.bind_text(1, meta.project_uuid));
    CORVANE_STORAGE_TRY(statement.bind_int64(2, meta.schema_version));
    CORVANE_STORAGE_TRY(statement.bind_text(3, meta.app_version));
    CORVANE_STORAGE_TRY(statement.bind_text(4, meta.created_at_iso));
    CORVANE_STORAGE_TRY(statement.bind_text(5, meta.updated_at_iso));
    CORVANE_STORAGE_TRY(statement.bind_text(6, meta.album_spec_json));
    CORVANE_STORAGE_TRY(statement.bind_optional_text(7, meta.cover_json));
    CORVANE_STORAGE_TRY(statement.bind_optional_text(8, meta.lab_profile_id));
    CORVANE_STORAGE_TRY(statement.bind_optional_text(9, meta.style_kit_id));
    CORVANE_STORAGE_TRY(statement.bind_optional_text(10, meta.chapters_json));
    CORVANE_STORAGE_TRY(statement.bind_optional_text(11, meta.album_info_json));
    return statement.execute();
}

// A save leaves the album's tables exactly as deleting every row and inserting the new ones
// in order would: the same rows with the same values under rowids 1, 2, 3, ... (a table
// emptied by the delete numbers its inserts from 1). Most saves change a few elements, so
// instead of rewriting thousands of rows each table keeps its longest stored prefix that
// already stands at the right rowid under the right id, updates the rows of that prefix
// whose values differ, deletes everything after it and inserts the rest.

// Deletes every row after the first `kept` (rowids 1 to `kept`), or all rows.
StorageResult delete_after_prefix(Connection& connection, std::string_view table, std::size_t kept) {
    // The table name is joined into the text because SQL parameters can stand only for values, not
    // for names; the callers in this code pass fixed names.
    if (kept == 0) return connection.execute_batch("DELETE FROM " + std::string(table));
    CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                               connection.prepare("DELETE FROM " + std::string(table) + " WHERE rowid > ?1"));
    CORVANE_STORAGE_TRY(statement.bind_int64(1, static_cast<std::int64_t>(kept)));
    return statement.execute();
}

using PrefixDiff = StoredAlbumRows::Table;

// Reads `select` (rowid, id, then the columns `matches` compares) in rowid order against
// `rows`.
template <class Row, class Matches>
std::expected<PrefixDiff, StorageError> diff_prefix(Statement& select, const std::vector<Row>& rows,
                                                    Matches&& matches) {
    // Stored ids a, b, c at rowids 1, 2, 3 against new rows a, b, d give kept = 2, as the walk
    // stops at c. If b's values differ as well, changed is {1}: a position in `rows`, one less
    // than the rowid.
    PrefixDiff diff;
    while (diff.kept < rows.size()) {
        CORVANE_STORAGE_TRY_ASSIGN(bool has_row, select.step());
        if (!has_row) break;
        const Row& row = rows[diff.kept];
        // The rowid is tested as well as the id: with stored rowids 1 and 3, the walk stops at the
        // second row even when its id agrees, because that row has to stand at rowid 2.
        if (!select.column_holds_int64(0, static_cast<std::int64_t>(diff.kept) + 1) ||
            !select.column_holds_text(1, row.id)) {
            break;
        }
        // Differing values do not end the prefix, since such a row can be updated where it stands;
        // only a wrong rowid or id does.
        if (!matches(select, row)) diff.changed.push_back(diff.kept);
        ++diff.kept;
    }
    // The walk can stop before the last stored row, so the statement is reset instead of being
    // left in the middle of its read.
    select.reset();
    return diff;
}

// Serves both the update and the insert, whose parameters share these numbers. The update's text
// has no ?1, since a kept row already has the right id; SQLite still accepts that bind because
// parameter numbers run from 1 to the highest one used.
StorageResult bind_spread_values(Statement& statement, const serialization::SpreadRow& row) {
    CORVANE_STORAGE_TRY(statement.bind_text_unowned(1, row.id));
    CORVANE_STORAGE_TRY(statement.bind_int64(2, row.spread_index));
    CORVANE_STORAGE_TRY(statement.bind_text_unowned(3, row.background_color));
    CORVANE_STORAGE_TRY(statement.bind_optional_text_unowned(4, row.background_json));
    CORVANE_STORAGE_TRY(statement.bind_optional_text_unowned(5, row.applied_template_id));
    CORVANE_STORAGE_TRY(statement.bind_int64(6, row.layout_seed));
    return statement.bind_bool(7, row.is_locked);
}

// Column n of the select holds the value bound as parameter n, because the rowid takes column 0.
// The id was compared by diff_prefix already. A value that is bound but not compared here would be
// lost on save whenever it is the only thing that changed in its row.
bool spread_row_matches(const Statement& stored, const serialization::SpreadRow& row) {
    return stored.column_holds_int64(2, row.spread_index) && stored.column_holds_text(3, row.background_color) &&
           stored.column_holds_optional_text(4, row.background_json) &&
           stored.column_holds_optional_text(5, row.applied_template_id) &&
           stored.column_holds_int64(6, row.layout_seed) && stored.column_holds_int64(7, row.is_locked ? 1 : 0);
}

std::expected<PrefixDiff, StorageError> diff_spread_rows(Connection& connection,
                                                         const std::vector<serialization::SpreadRow>& rows) {
    // The order by rowid is required: diff_prefix expects rowids 1, 2, 3 and so on, and would cut
    // the prefix short at the first row out of turn.
    CORVANE_STORAGE_TRY_ASSIGN(auto select,
                               connection.prepare("SELECT rowid, id, spread_index, background_color, "
                                                  "background_json, applied_template_id, layout_seed, is_locked "
                                                  "FROM spreads ORDER BY rowid ASC"));
    return diff_prefix(select, rows, spread_row_matches);
}

// Expects a diff made from these same rows against the table as it now stands, because its
// positions are used without another check. The order is delete, update, insert, so the new rows
// follow directly on the kept prefix.
StorageResult write_spread_rows(Connection& connection, const std::vector<serialization::SpreadRow>& rows,
                                const PrefixDiff& diff) {
    // Deleting a spread deletes its element rows with it; the elements are compared after.
    CORVANE_STORAGE_TRY(delete_after_prefix(connection, "spreads", diff.kept));
    if (!diff.changed.empty()) {
        CORVANE_STORAGE_TRY_ASSIGN(
            auto update,
            connection.prepare("UPDATE spreads SET spread_index = ?2, background_color = ?3, "
                               "background_json = ?4, applied_template_id = ?5, layout_seed = ?6, is_locked = ?7 "
                               "WHERE rowid = ?8"));
        for (std::size_t index : diff.changed) {
            CORVANE_STORAGE_TRY(bind_spread_values(update, rows[index]));
            // Positions count from 0 and rowids from 1, so changed position 4 updates rowid 5.
            CORVANE_STORAGE_TRY(update.bind_int64(8, static_cast<std::int64_t>(index) + 1));
            CORVANE_STORAGE_TRY(update.execute());
        }
    }
    // Also the way out for an album without spreads: kept and the size are both 0, and the delete
    // above has already emptied the table.
    if (diff.kept == rows.size()) return {};
    CORVANE_STORAGE_TRY_ASSIGN(
        auto insert,
        connection.prepare("INSERT INTO spreads (id, spread_index, background_color, background_json, "
                           "applied_template_id, layout_seed, is_locked) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    // The insert names no rowid, so the order of this loop decides it: after a prefix of 3, SQLite
    // numbers the new rows 4, 5 and so on, which is where the next save looks for them.
    for (std::size_t index = diff.kept; index < rows.size(); ++index) {
        CORVANE_STORAGE_TRY(bind_spread_values(insert, rows[index]));
        CORVANE_STORAGE_TRY(insert.execute());
    }
    return {};
}

// Parameters 1 to 13 are common to the update and the insert; the update takes the rowid as ?14.
// As with spreads, the update binds the id without using it.
StorageResult bind_element_values(Statement& statement, const serialization::ElementRow& row) {
    CORVANE_STORAGE_TRY(statement.bind_text_unowned(1, row.id));
    CORVANE_STORAGE_TRY(statement.bind_optional_text_unowned(2, row.spread_id));
    CORVANE_STORAGE_TRY(statement.bind_optional_text_unowned(3, row.cover_id));
    CORVANE_STORAGE_TRY(statement.bind_text_unowned(4, row.kind));
    CORVANE_STORAGE_TRY(statement.bind_double(5, row.x_mm));
    CORVANE_STORAGE_TRY(statement.bind_double(6, row.y_mm));
    CORVANE_STORAGE_TRY(statement.bind_double(7, row.width_mm));
    CORVANE_STORAGE_TRY(statement.bind_double(8, row.height_mm));
    CORVANE_STORAGE_TRY(statement.bind_double(9, row.rotation_deg));
    CORVANE_STORAGE_TRY(statement.bind_int64(10, row.z_index));
    CORVANE_STORAGE_TRY(statement.bind_bool(11, row.locked));
    CORVANE_STORAGE_TRY(statement.bind_double(12, row.opacity));
    return statement.bind_text_unowned(13, row.payload_json);
}

// Columns 2 to 12 carry their parameter's number, but the payload is bound as 13 and read from
// column 14. An element moved to another spread while keeping its position in the list differs
// only in spread_id, so it counts as changed and is updated in place.
bool element_row_matches(const Statement& stored, const serialization::ElementRow& row) {
    return stored.column_holds_text(14, row.payload_json) && stored.column_holds_optional_text(2, row.spread_id) &&
           stored.column_holds_optional_text(3, row.cover_id) && stored.column_holds_text(4, row.kind) &&
           stored.column_holds_double(5, row.x_mm) && stored.column_holds_double(6, row.y_mm) &&
           stored.column_holds_double(7, row.width_mm) && stored.column_holds_double(8, row.height_mm) &&
           stored.column_holds_double(9, row.rotation_deg) && stored.column_holds_int64(10, row.z_index) &&
           stored.column_holds_int64(11, row.locked ? 1 : 0) && stored.column_holds_double(12, row.opacity);
}

std::expected<PrefixDiff, StorageError> diff_element_rows(Connection& connection,
                                                          const std::vector<serialization::ElementRow>& rows) {
    // Column 13 is unused so that the value columns keep their parameter numbers.
    CORVANE_STORAGE_TRY_ASSIGN(
        auto select,
        connection.prepare("SELECT rowid, id, spread_id, cover_id, kind, x_mm, y_mm, width_mm, height_mm, "
                           "rotation_deg, z_index, locked, opacity, NULL, payload_json FROM spread_elements "
                           "ORDER BY rowid ASC"));
    return diff_prefix(select, rows, element_row_matches);
}

// Works in the same steps as write_spread_rows and has to run after it: deleting a spread takes
// its element rows along, which would undo rows written here earlier.
StorageResult write_element_rows(Connection& connection, const std::vector<serialization::ElementRow>& rows,
                                 const PrefixDiff& diff) {
    // An element added in the middle costs a rewrite of what follows: stored a, b, c against new
    // a, x, b, c keeps 1 row, deletes b and c, and inserts x, b, c as rowids 2, 3, 4. Deleting
    // first also means that b and c are never stored twice under the same id.
    CORVANE_STORAGE_TRY(delete_after_prefix(connection, "spread_elements", diff.kept));
    if (!diff.changed.empty()) {
        CORVANE_STORAGE_TRY_ASSIGN(
            auto update,
            connection.prepare("UPDATE spread_elements SET spread_id = ?2, cover_id = ?3, kind = ?4, "
                               "x_mm = ?5, y_mm = ?6, width_mm = ?7, height_mm = ?8, rotation_deg = ?9, "
                               "z_index = ?10, locked = ?11, opacity = ?12, payload_json = ?13 WHERE rowid = ?14"));
        for (std::size_t index : diff.changed) {
            CORVANE_STORAGE_TRY(bind_element_values(update, rows[index]));
            // The rowid follows the thirteen values; changed position 9 updates rowid 10.
            CORVANE_STORAGE_TRY(update.bind_int64(14, static_cast<std::int64_t>(index) + 1));
            CORVANE_STORAGE_TRY(update.execute());
        }
    }
    if (diff.kept == rows.size()) return {};
    CORVANE_STORAGE_TRY_ASSIGN(
        auto insert,
        connection.prepare("INSERT INTO spread_elements (id, spread_id, cover_id, kind, x_mm, y_mm, width_mm, "
                           "height_mm, rotation_deg, z_index, locked, opacity, payload_json) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"));
    for (std::size_t index = diff.kept; index < rows.size(); ++index) {
        CORVANE_STORAGE_TRY(bind_element_values(insert, rows[index]));
        CORVANE_STORAGE_TRY(insert.execute());
    }
    return {};
}

}  // namespace

std::expected<domain::album::Album, StorageError> SqliteStorage::load_album() const {
    return with_connection([](Connection& connection) { return serialization::sql_to_album(connection); });
}

StorageResult SqliteStorage::save_album(const domain::album::Album& album) const {
    // The rows are built before any connection is borrowed: a document that cannot be
    // written never touches the database.
    CORVANE_STORAGE_TRY_ASSIGN(auto rows, serialization::album_to_sql(album));
    // No earlier comparison is passed on, so both diffs are made inside the write transaction.
    return save_album_rows(rows);
}

// Makes the diffs ahead of a save and only reads. The result describes the tables as they are at
// this moment and refers to `rows` by position, so it is of use only with the same rows and while
// nothing else has written to the spreads or their elements.
std::expected<StoredAlbumRows, StorageError> compare_album_rows(Connection& connection,
                                                                const serialization::AlbumRows& rows) {
    StoredAlbumRows stored;
    CORVANE_STORAGE_TRY_ASSIGN(stored.spreads, diff_spread_rows(connection, rows.spreads));
    CORVANE_STORAGE_TRY_ASSIGN(stored.elements, diff_element_rows(connection, rows.elements));
    // The diff alone cannot tell whether stored spreads follow the kept prefix. The count can: 10
    // stored and 8 kept means the save will delete rowids 9 and 10, while 10 and 10 means it will
    // delete none.
    CORVANE_STORAGE_TRY_ASSIGN(auto count, connection.prepare("SELECT COUNT(*) FROM spreads"));
    CORVANE_STORAGE_TRY(count.step_single_row());
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t spreads, count.column_int64(0));
    stored.stored_spreads = static_cast<std::size_t>(spreads);
    return stored;
}

// Writes the meta row, the spreads and the elements inside one transaction. When `compared` is
// given it must come from compare_album_rows for these same rows, with the tables unchanged since;
// it saves reading them again while the transaction is open. When it is null, each table is
// compared here just before it is written.
StorageResult SqliteStorage::save_album_rows(const serialization::AlbumRows& rows,
                                             const StoredAlbumRows* compared) const {
    return with_connection([&](Connection& connection) {
        return in_immediate_transaction(connection, [&]() -> StorageResult {
            CORVANE_STORAGE_TRY(write_meta_row(connection, rows.meta));
            // The album's rows are replaced (the cover's element rows with them); spreads
            // first, since removing one removes its elements.
            PrefixDiff spreads;
            if (compared != nullptr) {
                spreads = compared->spreads;
            } else {
                CORVANE_STORAGE_TRY_ASSIGN(spreads, diff_spread_rows(connection, rows.spreads));
            }
            CORVANE_STORAGE_TRY(write_spread_rows(connection, rows.spreads, spreads));
            // The elements compared beforehand stand as they were unless spreads were
            // removed (their elements went with them).
            if (compared != nullptr && spreads.kept == compared->stored_spreads) {
                // Spreads that were only updated or appended take this path too: with 10 stored,
                // 10 kept and 12 in the new album nothing is deleted, so the element rows are
                // still the ones compared.
                return write_element_rows(connection, rows.elements, compared->elements);
            }
            // Compared only now because removed spreads can leave gaps among the element rowids.
            // If rowids 3 and 4 of 6 went with their spread, this diff keeps at most 2 rows and
            // the rest are inserted again from rowid 3, whereas a diff made earlier could have
            // counted all 6 as kept.
            CORVANE_STORAGE_TRY_ASSIGN(PrefixDiff elements, diff_element_rows(connection, rows.elements));
            return write_element_rows(connection, rows.elements, elements);
        });
    });
}

}  // namespace folio_harbor::storage
