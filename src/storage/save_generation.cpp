/*
 * Reads the save counter of a project database and refuses one that leaves no room for a further
 * save. The read first asks the table whether it has the column and only then queries the row. The
 * peek does the same over a read-only connection that lives for the one call.
 */
#include "storage/save_generation.hpp"

#include <string>

#include <fmt/format.h>

#include "storage/storage_try.hpp"

namespace folio_harbor::storage::save_generation {

std::expected<std::int64_t, StorageError> read(Connection& connection) {
    bool has_column = false;
    {
        // table_info gives one row per column, with the name at index 1, and no rows for a missing
        // table, so a file without the table also reads as 0.
        CORVANE_STORAGE_TRY_ASSIGN(auto columns, connection.prepare("PRAGMA table_info(project_meta)"));
        for (;;) {
            CORVANE_STORAGE_TRY_ASSIGN(bool has_row, columns.step());
            if (!has_row) break;
            CORVANE_STORAGE_TRY_ASSIGN(std::string name, columns.column_text(1));
            if (name == "save_generation") {
                has_column = true;
                break;
            }
        }
    }
    // Naming a missing column below would already fail at prepare.
    if (!has_column) return 0;
    CORVANE_STORAGE_TRY_ASSIGN(auto query, connection.prepare("SELECT save_generation FROM project_meta WHERE id = 1"));
    CORVANE_STORAGE_TRY(query.step_single_row());
    CORVANE_STORAGE_TRY_ASSIGN(auto value, query.column_optional_int64(0));
    const std::int64_t generation = value.value_or(0);
    // No save can follow a generation that cannot be raised: such a file did not come from
    // the save flow, which never writes one.
    if (generation == kMaxSaveGeneration) return std::unexpected(generation_cannot_be_raised(generation));
    return generation;
}

StorageError generation_cannot_be_raised(std::int64_t generation) {
    return StorageError::invalid_database(fmt::format("save generation {} cannot be raised", generation));
}

}  // namespace folio_harbor::storage::save_generation

namespace folio_harbor::storage {

std::expected<std::int64_t, StorageError> peek_save_generation(const std::filesystem::path& path) {
    CORVANE_STORAGE_TRY_ASSIGN(auto connection, Connection::open(path, OpenMode::ReadOnly));
    return save_generation::read(connection);
}

}  // namespace folio_harbor::storage
