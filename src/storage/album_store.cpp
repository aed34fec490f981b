// Loading and saving the album of a project through SqliteStorage.

#include "domain/album/album.hpp"
#include "storage/serialization.hpp"
#include "storage/sqlite_storage.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::storage {

namespace {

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

StorageResult write_spread_rows(Connection& connection, const std::vector<serialization::SpreadRow>& rows) {
    CORVANE_STORAGE_TRY_ASSIGN(
        auto statement,
        connection.prepare("INSERT INTO spreads (id, spread_index, background_color, background_json, "
                           "applied_template_id, layout_seed, is_locked) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
    for (const serialization::SpreadRow& row : rows) {
        CORVANE_STORAGE_TRY(statement.bind_text(1, row.id));
        CORVANE_STORAGE_TRY(statement.bind_int64(2, row.spread_index));
        CORVANE_STORAGE_TRY(statement.bind_text(3, row.background_color));
        CORVANE_STORAGE_TRY(statement.bind_optional_text(4, row.background_json));
        CORVANE_STORAGE_TRY(statement.bind_optional_text(5, row.applied_template_id));
        CORVANE_STORAGE_TRY(statement.bind_int64(6, row.layout_seed));
        CORVANE_STORAGE_TRY(statement.bind_bool(7, row.is_locked));
        CORVANE_STORAGE_TRY(statement.execute());
    }
    return {};
}

StorageResult write_element_rows(Connection& connection, const std::vector<serialization::ElementRow>& rows) {
    CORVANE_STORAGE_TRY_ASSIGN(
        auto statement,
        connection.prepare("INSERT INTO spread_elements (id, spread_id, cover_id, kind, x_mm, y_mm, width_mm, "
                           "height_mm, rotation_deg, z_index, locked, opacity, payload_json) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"));
    for (const serialization::ElementRow& row : rows) {
        CORVANE_STORAGE_TRY(statement.bind_text(1, row.id));
        CORVANE_STORAGE_TRY(statement.bind_optional_text(2, row.spread_id));
        CORVANE_STORAGE_TRY(statement.bind_optional_text(3, row.cover_id));
        CORVANE_STORAGE_TRY(statement.bind_text(4, row.kind));
        CORVANE_STORAGE_TRY(statement.bind_double(5, row.x_mm));
        CORVANE_STORAGE_TRY(statement.bind_double(6, row.y_mm));
        CORVANE_STORAGE_TRY(statement.bind_double(7, row.width_mm));
        CORVANE_STORAGE_TRY(statement.bind_double(8, row.height_mm));
        CORVANE_STORAGE_TRY(statement.bind_double(9, row.rotation_deg));
        CORVANE_STORAGE_TRY(statement.bind_int64(10, row.z_index));
        CORVANE_STORAGE_TRY(statement.bind_bool(11, row.locked));
        CORVANE_STORAGE_TRY(statement.bind_double(12, row.opacity));
        CORVANE_STORAGE_TRY(statement.bind_text(13, row.payload_json));
        CORVANE_STORAGE_TRY(statement.execute());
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
    return with_connection([&](Connection& connection) {
        return in_immediate_transaction(connection, [&]() -> StorageResult {
            CORVANE_STORAGE_TRY(write_meta_row(connection, rows.meta));
            // The album is replaced whole; the cover's element rows go too.
            CORVANE_STORAGE_TRY(connection.execute_batch("DELETE FROM spread_elements; DELETE FROM spreads;"));
            CORVANE_STORAGE_TRY(write_spread_rows(connection, rows.spreads));
            return write_element_rows(connection, rows.elements);
        });
    });
}

}  // namespace folio_harbor::storage
