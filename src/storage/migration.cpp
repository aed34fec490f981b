/*
 * Brings a project database to the current schema version and can first set aside a copy of an
 * older one. MigrationRunner::run reads user_version and enters a chain of steps at that point,
 * each falling through to the next, then checks the file and adds tables and columns that need no
 * new version. The step to version 3 does the data work: legacy placement rows become image
 * elements, and element payloads pass through the domain types while "_sortIndex" travels beside
 * them. backup_project_before_migration opens its own connections and must come before run,
 * because it copies a file only while its version is still 2 or 3.
 */
#include "storage/migration.hpp"

#include <string>
#include <utility>
#include <vector>

#include "domain/spread/element.hpp"
#include "domain/spread/legacy_placement.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "storage/database_file.hpp"
#include "storage/rows.hpp"
#include "storage/serialization.hpp"
#include "storage/sql_scripts.hpp"
#include "storage/storage_try.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::storage {

namespace {

namespace album = domain::album;

// The three parts are pasted into SQL text by ensure_additive_columns, so they must be plain
// identifiers and a type that ADD COLUMN accepts.
struct AdditiveColumn {
    std::string_view table;
    std::string_view column;
    std::string_view type;
};

// Adding an entry here reaches files already at the current version, because run goes through this
// list after its checks whatever version it started from. The types carry no default, so rows
// stored earlier read NULL in a new column.
constexpr AdditiveColumn kAdditiveColumns[] = {
    {"project_meta", "chapters_json", "TEXT"},      {"project_meta", "album_info_json", "TEXT"},
    {"photo_assets", "camera_make", "TEXT"},        {"photo_assets", "camera_model", "TEXT"},
    {"project_meta", "save_generation", "INTEGER"}, {"client_notes", "request", "TEXT"},
    {"client_notes", "old_version", "INTEGER"},
};

std::expected<std::int64_t, StorageError> read_pragma_int(Connection& connection, std::string_view pragma) {
    CORVANE_STORAGE_TRY_ASSIGN(auto statement, connection.prepare(pragma));
    CORVANE_STORAGE_TRY(statement.step_single_row());
    return statement.column_int64(0);
}

StorageResult set_user_version(Connection& connection, std::int64_t version) {
    return connection.execute_batch("PRAGMA user_version = " + std::to_string(version));
}

StorageError json_error(const json::JsonError& error) { return StorageError::json(error.message()); }

// A payload object without its row-format keys, and the "_sortIndex" value set aside.
struct SplitPayload {
    json::Object fields;
    std::optional<json::Value> sort_index;
};

// For example, {"_record":"element","_sortIndex":4,"id":"a"} gives the fields {"id":"a"} and the
// sort index 4. Text that does not parse gives a JSON error; valid JSON that is no object, such as
// [1], gives an invalid-database error with the caller's detail.
std::expected<SplitPayload, StorageError> split_payload(std::string_view text, std::string_view not_object_detail) {
    auto parsed = json::parse(text);
    if (!parsed) return std::unexpected(json_error(parsed.error()));
    json::Object* object = parsed->as_object();
    if (object == nullptr) return std::unexpected(StorageError::invalid_database(std::string(not_object_detail)));
    SplitPayload split;
    object->erase("_record");
    // The value is moved out before the erase, which destroys what the pointer refers to.
    if (json::Value* sort_index = object->find("_sortIndex")) {
        split.sort_index = std::move(*sort_index);
        object->erase("_sortIndex");
    }
    split.fields = std::move(*object);
    return split;
}

// The element's payload with the row-format keys put back ("_sortIndex" unchanged).
std::expected<std::string, StorageError> element_payload_text(const album::SpreadElement& element,
                                                              const std::optional<json::Value>& sort_index,
                                                              std::string_view not_object_detail) {
    // A payload that had no "_sortIndex" passes on an empty optional, not a made-up position.
    std::optional<std::string> sort_index_json;
    if (sort_index) sort_index_json = json::write_sorted(*sort_index);
    return serialization::element_payload_json(element, sort_index_json, not_object_detail);
}

// The rowid is kept because the conversion rewrites the id column and still needs a stable key for
// its UPDATE.
struct PlacementRow {
    std::int64_t rowid = 0;
    std::string id;
    std::optional<std::string> spread_id;
    std::optional<std::string> cover_id;
    std::string payload;
};

// All rows are gathered before the first is converted, so the updates do not change the table
// under a running SELECT.
std::expected<std::vector<PlacementRow>, StorageError> read_placement_rows(Connection& connection) {
    CORVANE_STORAGE_TRY_ASSIGN(
        auto statement, connection.prepare("SELECT rowid, id, spread_id, cover_id, payload_json FROM spread_elements "
                                           "WHERE json_extract(payload_json, '$._record') = 'placement'"));
    return collect_rows<PlacementRow>(statement, [](const Statement& current, PlacementRow& row) {
        return read_columns(current, row.rowid, row.id, row.spread_id, row.cover_id, row.payload);
    });
}

// Whether an element record with this id already stands where the placement would go: in
// the same spread, or (for a cover placement) anywhere on the cover.
std::expected<bool, StorageError> element_with_id_exists(Connection& connection, const PlacementRow& row,
                                                         const std::string& placement_id) {
    // A payload without "_record" counts as an element here, through the COALESCE. The id compared
    // is the one inside the payload, not the id column, which holds a longer composed key.
    static constexpr std::string_view kElementCondition =
        " AND COALESCE(json_extract(payload_json, '$._record'), 'element') = 'element'"
        " AND json_extract(payload_json, '$.id') = ?1";
    // A row with no owner has nothing to collide with; convert_placement_rows reports it as an
    // error once it composes the new id.
    if (!row.spread_id && !row.cover_id) return false;
    const std::string sql =
        row.spread_id
            ? "SELECT COUNT(*) FROM spread_elements WHERE spread_id = ?2" + std::string(kElementCondition)
            : "SELECT COUNT(*) FROM spread_elements WHERE cover_id IS NOT NULL" + std::string(kElementCondition);
    CORVANE_STORAGE_TRY_ASSIGN(auto statement, connection.prepare(sql));
    CORVANE_STORAGE_TRY(statement.bind_text(1, placement_id));
    // The cover query has no ?2, and SQLite rejects binding a parameter the statement lacks.
    if (row.spread_id) CORVANE_STORAGE_TRY(statement.bind_text(2, *row.spread_id));
    CORVANE_STORAGE_TRY(statement.step_single_row());
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t count, statement.column_int64(0));
    return count > 0;
}

// Rows are updated one by one, so the id check for a later placement sees those converted before
// it. An error in one row ends the whole conversion, and the caller's transaction then undoes the
// rows already changed.
StorageResult convert_placement_rows(Connection& connection) {
    CORVANE_STORAGE_TRY_ASSIGN(auto rows, read_placement_rows(connection));
    CORVANE_STORAGE_TRY_ASSIGN(auto update,
                               connection.prepare("UPDATE spread_elements SET id = ?1, kind = 'image', locked = ?2, "
                                                  "opacity = ?3, payload_json = ?4 WHERE rowid = ?5"));
    for (const PlacementRow& row : rows) {
        CORVANE_STORAGE_TRY_ASSIGN(auto split,
                                   split_payload(row.payload, "legacy placement payload is not a JSON object"));
        auto placement = json::read_from_value<album::SpreadPhotoPlacement>(json::Value(std::move(split.fields)));
        if (!placement) return std::unexpected(json_error(placement.error()));

        // As when a document is read: a placement whose id an element (or an earlier placement,
        // converted by now) already holds keeps its photo under the first free "<id>-2", "<id>-3"...
        album::ImageElement image = album::image_element_from_placement(*placement);
        // With elements "p1" and "p1-2" in the spread, a placement "p1" is found taken, then tried
        // as "p1-2", also taken, and settles on "p1-3". The suffix is added to the placement's own
        // id, so suffixes do not pile up as "p1-2-3".
        for (std::uint64_t n = 2;; ++n) {
            CORVANE_STORAGE_TRY_ASSIGN(bool taken, element_with_id_exists(connection, row, image.id));
            if (!taken) break;
            image.id = placement->id + "-" + std::to_string(n);
        }
        CORVANE_STORAGE_TRY_ASSIGN(std::string payload,
                                   element_payload_text(album::SpreadElement(image), split.sort_index,
                                                        "converted element payload is not a JSON object"));
        // The row key repeats the final payload id, so it can only be composed after the loop
        // above has settled it: "p1-3" in spread "s1" becomes "spread:s1:element:p1-3".
        std::string new_id;
        if (row.spread_id) {
            new_id = "spread:" + *row.spread_id + ":element:" + image.id;
        } else if (row.cover_id) {
            new_id = "cover:element:" + image.id;
        } else {
            return std::unexpected(StorageError::invalid_database("placement row has neither spread_id nor cover_id"));
        }
        CORVANE_STORAGE_TRY(update.bind_text(1, new_id));
        CORVANE_STORAGE_TRY(update.bind_bool(2, image.locked));
        CORVANE_STORAGE_TRY(update.bind_double(3, image.opacity));
        CORVANE_STORAGE_TRY(update.bind_text(4, payload));
        CORVANE_STORAGE_TRY(update.bind_int64(5, row.rowid));
        CORVANE_STORAGE_TRY(update.execute());
    }
    return connection.execute_batch(
        "DELETE FROM spread_elements WHERE json_extract(payload_json, '$._record') = 'placement'");
}

// Passes each stored element through the current reader and writer. One payload that the reader
// refuses fails the step, so a file is not left with some rows in the new form. Only payload_json
// is written; the row's other columns keep their values.
StorageResult normalize_element_rows(Connection& connection) {
    // The rows are copied out, and the inner scope ends the SELECT before the updates on the same
    // table begin.
    std::vector<std::pair<std::int64_t, std::string>> rows;
    {
        CORVANE_STORAGE_TRY_ASSIGN(auto select,
                                   connection.prepare("SELECT rowid, payload_json FROM spread_elements "
                                                      "WHERE json_extract(payload_json, '$._record') = 'element'"));
        for (;;) {
            CORVANE_STORAGE_TRY_ASSIGN(bool has_row, select.step());
            if (!has_row) break;
            CORVANE_STORAGE_TRY_ASSIGN(std::int64_t rowid, select.column_int64(0));
            CORVANE_STORAGE_TRY_ASSIGN(std::string payload, select.column_text(1));
            rows.emplace_back(rowid, std::move(payload));
        }
    }
    CORVANE_STORAGE_TRY_ASSIGN(auto update,
                               connection.prepare("UPDATE spread_elements SET payload_json = ?1 WHERE rowid = ?2"));
    for (const auto& [rowid, text] : rows) {
        CORVANE_STORAGE_TRY_ASSIGN(auto split, split_payload(text, "element payload is not a JSON object"));
        auto element = album::read_element_from_value(json::Value(std::move(split.fields)));
        if (!element) return std::unexpected(json_error(element.error()));
        CORVANE_STORAGE_TRY_ASSIGN(
            std::string payload,
            element_payload_text(*element, split.sort_index, "normalized element payload is not a JSON object"));
        CORVANE_STORAGE_TRY(update.bind_text(1, payload));
        CORVANE_STORAGE_TRY(update.bind_int64(2, rowid));
        CORVANE_STORAGE_TRY(update.execute());
    }
    return {};
}

// run falls through from here into the version 3 step, so the script has to leave the spreads and
// spread_elements tables that step works on, even though they hold no rows yet.
StorageResult create_base_schema(Connection& connection) {
    return in_immediate_transaction(
        connection, [&]() -> StorageResult { return connection.execute_batch(sql_scripts::base_schema()); });
}

}  // namespace

std::expected<bool, StorageError> column_exists(Connection& connection, std::string_view table,
                                                std::string_view column) {
    CORVANE_STORAGE_TRY_ASSIGN(auto statement, connection.prepare("PRAGMA table_info(" + std::string(table) + ")"));
    for (;;) {
        CORVANE_STORAGE_TRY_ASSIGN(bool has_row, statement.step());
        if (!has_row) return false;
        CORVANE_STORAGE_TRY_ASSIGN(std::string name, statement.column_text(1));
        if (name == column) return true;
    }
}

StorageResult migrate_v2_to_v3(Connection& connection) {
    return in_immediate_transaction(connection, [&]() -> StorageResult {
        // A table that already has the column would make ADD COLUMN fail, so it is looked up
        // first.
        CORVANE_STORAGE_TRY_ASSIGN(bool has_background, column_exists(connection, "spreads", "background_json"));
        if (!has_background) {
            CORVANE_STORAGE_TRY(connection.execute_batch("ALTER TABLE spreads ADD COLUMN background_json TEXT;"));
        }
        CORVANE_STORAGE_TRY(convert_placement_rows(connection));
        CORVANE_STORAGE_TRY(normalize_element_rows(connection));
        // Fills only spreads without a stored background: a background_color of '#ffffff' becomes
        // {"kind":"solid","colorHex":"#ffffff"}. The column has to exist by now, hence the ALTER
        // TABLE above.
        CORVANE_STORAGE_TRY(connection.execute_batch(
            "UPDATE spreads SET background_json = json_object('kind', 'solid', 'colorHex', background_color) "
            "WHERE background_json IS NULL"));
        return set_user_version(connection, 3);
    });
}

// No table changes in this step; only the version number moves.
StorageResult migrate_v3_to_v4(Connection& connection) {
    return in_immediate_transaction(connection, [&]() -> StorageResult { return set_user_version(connection, 4); });
}

// SQLite's ADD COLUMN has no "if not exists" form, so each column is looked up first. That makes
// the function repeatable: if it stops halfway, the next call skips the columns already added.
StorageResult ensure_additive_columns(Connection& connection) {
    for (const AdditiveColumn& entry : kAdditiveColumns) {
        CORVANE_STORAGE_TRY_ASSIGN(bool exists, column_exists(connection, entry.table, entry.column));
        if (exists) continue;
        CORVANE_STORAGE_TRY(connection.execute_batch("ALTER TABLE " + std::string(entry.table) + " ADD COLUMN " +
                                                     std::string(entry.column) + " " + std::string(entry.type) + ";"));
    }
    return {};
}

std::expected<std::int64_t, StorageError> MigrationRunner::run(Connection& connection) {
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t version, read_pragma_int(connection, "PRAGMA user_version"));
    // A file at 0 runs all three steps, one at 2 the last two, one at 3 the last. There is no case
    // for 1, so it and negative numbers are reported as unsupported, while numbers above the
    // current version are reported as a newer project.
    switch (version) {
        case 0: CORVANE_STORAGE_TRY(create_base_schema(connection)); [[fallthrough]];
        case 2: CORVANE_STORAGE_TRY(migrate_v2_to_v3(connection)); [[fallthrough]];
        case 3: CORVANE_STORAGE_TRY(migrate_v3_to_v4(connection)); [[fallthrough]];
        case 4: break;
        default:
            if (version <= kProjectSchemaVersion) {
                return std::unexpected(StorageError::unsupported_schema_version(version));
            }
            return std::unexpected(StorageError::newer_project());
    }

    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t application_id, read_pragma_int(connection, "PRAGMA application_id"));
    // SQLite hands application_id back as a signed 32-bit number, so an id with its top bit set
    // reads as negative. The cast restores the unsigned value: -1 becomes 4294967295.
    const auto id = static_cast<std::uint32_t>(application_id);
    if (id != kProjectApplicationId) {
        return std::unexpected(StorageError::invalid_database(application_id_mismatch_detail(id)));
    }
    // Read again from the file, not assumed. If kProjectSchemaVersion is raised without a matching
    // step in the switch, opening fails here.
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t migrated, read_pragma_int(connection, "PRAGMA user_version"));
    if (migrated != kProjectSchemaVersion) {
        return std::unexpected(StorageError::unsupported_schema_version(migrated));
    }
    // This setting belongs to the connection, not the file. It is only checked here, so the caller
    // must have switched it on beforehand.
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t foreign_keys, read_pragma_int(connection, "PRAGMA foreign_keys"));
    if (foreign_keys != 1) {
        return std::unexpected(StorageError::invalid_database("foreign key enforcement is disabled"));
    }
    // These scripts run again for a file that is already current, so they must accept tables that
    // exist. The tables come before the columns because ALTER TABLE needs its table to be there.
    CORVANE_STORAGE_TRY(connection.execute_batch(sql_scripts::additive_tables()));
    CORVANE_STORAGE_TRY(connection.execute_batch(sql_scripts::delivery_packages()));
    CORVANE_STORAGE_TRY(ensure_additive_columns(connection));
    return read_pragma_int(connection, "PRAGMA user_version");
}

std::filesystem::path versioned_backup_path(const std::filesystem::path& project, std::int64_t schema_version) {
    // The temporary path already carries the final name in its text form (or "project"
    // when there is none); swap its ".tmp" for the versioned suffix.
    std::filesystem::path temporary = temp_path_for(project);
    std::string name = temporary.filename().native();
    // Cuts four characters, so the temporary name must end in ".tmp": "trip.db.tmp" becomes
    // "trip.db", and version 3 then gives "trip.db.v3.bak".
    name.resize(name.size() - std::string_view(".tmp").size());
    return temporary.parent_path() / (name + ".v" + std::to_string(schema_version) + ".bak");
}

// A file that is absent, cannot be opened or read, or is not an old project gives an empty result,
// not an error. Once a backup is due, a failure is returned, so the caller can stop before
// migrating.
std::expected<std::optional<std::filesystem::path>, StorageError> backup_project_before_migration(
    const std::filesystem::path& project) {
    using Result = std::optional<std::filesystem::path>;
    std::error_code status_error;
    if (!std::filesystem::is_regular_file(project, status_error)) return Result();

    std::int64_t application_id = 0;
    std::int64_t version = 0;
    {
        // Read-only, so that looking at the file neither creates nor alters it. The scope closes
        // this connection before the writable one is opened.
        auto peek = Connection::open(project, OpenMode::ReadOnly);
        if (!peek) return Result();
        auto id = read_pragma_int(*peek, "PRAGMA application_id");
        auto user_version = read_pragma_int(*peek, "PRAGMA user_version");
        if (!id || !user_version) return Result();
        application_id = *id;
        version = *user_version;
    }
    if (static_cast<std::uint32_t>(application_id) != kProjectApplicationId || (version != 2 && version != 3)) {
        return Result();
    }

    const std::filesystem::path backup = versioned_backup_path(project, version);
    const std::filesystem::path temporary = temp_path_for(backup);
    // VACUUM INTO refuses a target that already has content, so a leftover from an interrupted run
    // must go first.
    CORVANE_STORAGE_TRY(remove_if_exists(temporary));
    CORVANE_STORAGE_TRY(remove_if_exists(backup));
    {
        CORVANE_STORAGE_TRY_ASSIGN(auto connection, Connection::open(project, OpenMode::ReadWriteCreate));
        CORVANE_STORAGE_TRY(connection.set_busy_timeout(kBusyTimeoutMilliseconds));
        // Its answer does not matter: the mode only has to allow the checkpoint, which
        // moves everything committed in the log into the file the copy is made from.
        (void)connection.execute_batch("PRAGMA journal_mode = WAL");
        CORVANE_STORAGE_TRY(connection.execute_batch("PRAGMA wal_checkpoint(TRUNCATE);"));
        // SQLite takes file names as UTF-8, while a native path may hold other bytes.
        const std::string& text = temporary.native();
        if (!text::is_valid_utf8(text)) {
            return std::unexpected(StorageError::invalid_path("backup path is not valid UTF-8"));
        }
        CORVANE_STORAGE_TRY_ASSIGN(auto vacuum, connection.prepare("VACUUM INTO ?1"));
        CORVANE_STORAGE_TRY(vacuum.bind_text(1, text));
        CORVANE_STORAGE_TRY(vacuum.execute());
    }
    // Reached only after the copy succeeded and its connection has closed, so an unfinished copy
    // does not get the backup name.
    CORVANE_STORAGE_TRY(replace_database_file(temporary, backup));
    return Result(backup);
}

}  // namespace folio_harbor::storage
