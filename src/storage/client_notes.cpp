/*
 * Stores, lists and resolves client notes over a connection the caller owns, and maps the same row
 * struct to its JSON record. An insert checks the whole list first, then opens a transaction,
 * hands the list to a helper that runs one prepared upsert per note, and commits or rolls back.
 * The column order in each SQL text is tied to the order of the reads and to the bind numbers, so
 * they must change together. Inserting needs a connection with no transaction open, because SQLite
 * refuses a nested BEGIN.
 */
#include "storage/client_notes.hpp"

#include "storage/delivery_packages.hpp"
#include "storage/rows.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::storage::client_notes {

// The table is a function-local static, built on the first call, so the returned reference stays
// valid for the rest of the program.
const json::Fields<ClientNoteRow>& json_record(json::Tag<ClientNoteRow>) {
    using N = ClientNoteRow;
    static const json::Fields<N> fields{
        "ClientNoteRow",
        json::field("id", &N::id),
        json::field("spreadId", &N::spread_id),
        json::optional_field("elementId", &N::element_id),
        json::field("kind", &N::kind),
        json::field("text", &N::text),
        json::optional_field("photoIndex", &N::photo_index),
        json::field("packageId", &N::package_id),
        json::field("createdAtIso", &N::created_at_iso),
        json::field("resolved", &N::resolved),
        json::optional_field("request", &N::request),
        json::field_with_default("oldVersion", &N::old_version, false),
    };
    return fields;
}

// The stamps are compared as text, which gives time order only while they share one format. Equal
// stamps fall back to rowid, which an upsert leaves alone.
std::expected<std::vector<ClientNoteRow>, StorageError> list_client_notes(Connection& connection) {
    CORVANE_STORAGE_TRY_ASSIGN(
        auto statement,
        connection.prepare("SELECT id, spread_id, element_id, kind, body, photo_index, package_id, created_at_iso, "
                           "resolved, request, old_version FROM client_notes ORDER BY created_at_iso ASC, rowid ASC"));
    return collect_rows<ClientNoteRow>(statement, [](const Statement& current, ClientNoteRow& row) -> StorageResult {
        std::optional<std::int64_t> index, old_version;
        std::int64_t resolved = 0;
        CORVANE_STORAGE_TRY(read_columns(current, row.id, row.spread_id, row.element_id, row.kind, row.text, index,
                                         row.package_id, row.created_at_iso, resolved, row.request, old_version));
        // An index outside 0 to 4294967295 is skipped without failing the list; a plain cast would
        // turn 4294967296 into 0.
        if (index && *index >= 0 && *index <= 0xFFFFFFFFll) row.photo_index = static_cast<std::uint32_t>(*index);
        row.resolved = resolved != 0;
        // NULL and 0 both read as false; the insert below writes 1 or NULL.
        row.old_version = old_version && *old_version != 0;
        return {};
    });
}

namespace {

// A known id keeps its first spread, element, package and old_version. IS NOT is used because it
// also compares NULLs: a request going from NULL to "edit" counts as a change, where <> would
// yield NULL and skip the update.
std::expected<std::uint64_t, StorageError> insert_rows(Connection& connection, std::span<const ClientNoteRow> notes) {
    CORVANE_STORAGE_TRY_ASSIGN(
        auto statement,
        connection.prepare("INSERT INTO client_notes (id, spread_id, element_id, kind, body, photo_index, package_id, "
                           "created_at_iso, resolved, request, old_version) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                           "0, ?9, ?10) ON CONFLICT(id) DO UPDATE SET kind = excluded.kind, body = excluded.body, "
                           "request = excluded.request, photo_index = excluded.photo_index, "
                           "created_at_iso = excluded.created_at_iso, resolved = 0 "
                           "WHERE client_notes.kind IS NOT excluded.kind OR client_notes.body IS NOT excluded.body "
                           "OR client_notes.request IS NOT excluded.request"));
    std::uint64_t changed = 0;
    for (const ClientNoteRow& note : notes) {
        CORVANE_STORAGE_TRY(statement.bind_text(1, note.id));
        CORVANE_STORAGE_TRY(statement.bind_text(2, note.spread_id));
        CORVANE_STORAGE_TRY(statement.bind_optional_text(3, note.element_id));
        CORVANE_STORAGE_TRY(statement.bind_text(4, note.kind));
        // Cutting before the bind makes the upsert compare cut text with cut text, so resending a
        // 2,500-character note finds the stored 2,000 unchanged and does not reopen it.
        CORVANE_STORAGE_TRY(statement.bind_text(5, delivery_packages::cut_chars(note.text, kMaxBodyChars)));
        if (note.photo_index) {
            CORVANE_STORAGE_TRY(statement.bind_int64(6, *note.photo_index));
        } else {
            CORVANE_STORAGE_TRY(statement.bind_null(6));
        }
        CORVANE_STORAGE_TRY(statement.bind_text(7, note.package_id));
        CORVANE_STORAGE_TRY(statement.bind_text(8, note.created_at_iso));
        CORVANE_STORAGE_TRY(statement.bind_optional_text(9, note.request));
        if (note.old_version) {
            CORVANE_STORAGE_TRY(statement.bind_int64(10, 1));
        } else {
            CORVANE_STORAGE_TRY(statement.bind_null(10));
        }
        CORVANE_STORAGE_TRY(statement.execute());
        // Adds 1 for an insert or an update and 0 when the WHERE clause held the update back, so
        // it must be read before another write.
        changed += static_cast<std::uint64_t>(connection.changes());
    }
    return changed;
}

}  // namespace

std::expected<std::uint64_t, StorageError> insert_client_notes(Connection& connection,
                                                               std::span<const ClientNoteRow> notes) {
    for (const ClientNoteRow& note : notes) {
        if (note.request && *note.request != "replace" && *note.request != "general" && *note.request != "edit")
            return std::unexpected(StorageError::invalid_database("client note " + note.id + ": unknown request"));
    }
    CORVANE_STORAGE_TRY(connection.execute_batch("BEGIN"));
    auto changed = insert_rows(connection, notes);
    // The rollback also drops the notes already written from this list; the first error is what
    // the caller gets.
    if (!changed) {
        connection.rollback_if_open();
        return changed;
    }
    CORVANE_STORAGE_TRY(commit_or_rollback(connection));
    return changed;
}

std::expected<bool, StorageError> set_client_note_resolved(Connection& connection, std::string_view id, bool resolved) {
    CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                               connection.prepare("UPDATE client_notes SET resolved = ?2 WHERE id = ?1"));
    CORVANE_STORAGE_TRY(statement.bind_text(1, id));
    CORVANE_STORAGE_TRY(statement.bind_int64(2, resolved ? 1 : 0));
    CORVANE_STORAGE_TRY(statement.execute());
    // SQLite counts matched rows even when the value stays the same, so resolving a resolved note
    // still returns true.
    return connection.changes() > 0;
}

}  // namespace folio_harbor::storage::client_notes
