/*
 * Maps acknowledgment records between C++ structs, JSON fields and rows of one SQLite table.
 * Reading and writing both run inside the database's with_connection callback, each preparing its
 * own statement there and handing any storage error back as the result. Nothing is kept between
 * calls except the JSON field table.
 */
#include "storage/preflight_acknowledgment.hpp"

#include "storage/rows.hpp"
#include "storage/sqlite_storage.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::storage {

const json::Fields<PreflightAcknowledgment>& json_record(json::Tag<PreflightAcknowledgment>) {
    using A = PreflightAcknowledgment;
    // Built once, on the first call, and static so that the returned reference stays valid
    // afterwards.
    static const json::Fields<A> fields{
        "PreflightAcknowledgment",
        json::field("projectUuid", &A::project_uuid),
        json::field("spreadId", &A::spread_id),
        json::field("elementId", &A::element_id),
        json::field("issueCode", &A::issue_code),
        json::field("acknowledgedAtIso", &A::acknowledged_at_iso),
        json::field("acknowledgedBy", &A::acknowledged_by),
    };
    return fields;
}

std::expected<std::vector<PreflightAcknowledgment>, StorageError> list_preflight_acknowledgments(
    const SqliteStorage& database) {
    return database.with_connection(
        [](Connection& connection) -> std::expected<std::vector<PreflightAcknowledgment>, StorageError> {
            // The time is sorted as text, so the order is chronological only while the stored
            // strings share one format and offset: "2024-01-01T10:00:00+02:00" sorts after
            // "2024-01-01T09:00:00Z" though it is an hour earlier. Rows equal in all three sort
            // columns come in no fixed order.
            CORVANE_STORAGE_TRY_ASSIGN(
                auto statement,
                connection.prepare("SELECT project_uuid, spread_id, element_id, issue_code, acknowledged_at_iso, "
                                   "acknowledged_by FROM preflight_acknowledgments "
                                   "ORDER BY acknowledged_at_iso ASC, spread_id ASC, element_id ASC"));
            return collect_rows<PreflightAcknowledgment>(
                statement, [](const Statement& current, PreflightAcknowledgment& row) {
                    // Columns are matched by position, so this list must keep the order of the
                    // SELECT.
                    return read_columns(current, row.project_uuid, row.spread_id, row.element_id, row.issue_code,
                                        row.acknowledged_at_iso, row.acknowledged_by);
                });
        });
}

StorageResult upsert_preflight_acknowledgment(const SqliteStorage& database, const PreflightAcknowledgment& record) {
    return database.with_connection([&](Connection& connection) -> StorageResult {
        // SQLite accepts this conflict target only if a unique index or primary key covers exactly
        // these four columns; otherwise the prepare fails. A second record differing only in issue
        // code becomes a new row.
        CORVANE_STORAGE_TRY_ASSIGN(
            auto statement,
            connection.prepare("INSERT INTO preflight_acknowledgments (project_uuid, spread_id, element_id, "
                               "issue_code, acknowledged_at_iso, acknowledged_by) VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
                               "ON CONFLICT(project_uuid, spread_id, element_id, issue_code) DO UPDATE SET "
                               "acknowledged_at_iso = excluded.acknowledged_at_iso, "
                               "acknowledged_by = excluded.acknowledged_by"));
        // Parameter numbers start at 1 and follow the column list of the INSERT.
        CORVANE_STORAGE_TRY(statement.bind_text(1, record.project_uuid));
        CORVANE_STORAGE_TRY(statement.bind_text(2, record.spread_id));
        CORVANE_STORAGE_TRY(statement.bind_text(3, record.element_id));
        CORVANE_STORAGE_TRY(statement.bind_text(4, record.issue_code));
        CORVANE_STORAGE_TRY(statement.bind_text(5, record.acknowledged_at_iso));
        CORVANE_STORAGE_TRY(statement.bind_text(6, record.acknowledged_by));
        // The row is written only here, so a failed bind leaves the table unchanged.
        CORVANE_STORAGE_TRY(statement.step());
        return {};
    });
}

}  // namespace folio_harbor::storage
