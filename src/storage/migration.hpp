#pragma once

// Bringing a project file to the current schema version, and the copy of an older file
// that is written beside it before any migration touches it.
//
// Versions: 0 is a new or empty database (the base schema is created), 2 and 3 are older
// project files, 4 is current, 5 and above come from a newer program. Each step runs in
// its own transaction, so an interrupted or failed run leaves the file at the version of
// the last step that committed, and the next open resumes from there.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>

#include "storage/connection.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::storage {

class MigrationRunner {
public:
    // Runs the version steps, checks the application id, the final version and foreign key
    // enforcement, then creates the additive tables and columns. Returns the version the
    // file has afterwards (always the current one).
    [[nodiscard]] static std::expected<std::int64_t, StorageError> run(Connection& connection);
};

// Converts legacy photo placement rows into image elements, rewrites every element payload
// in the current writer's form, gives every spread a stored background, sets version 3.
[[nodiscard]] StorageResult migrate_v2_to_v3(Connection& connection);
// Sets version 4.
[[nodiscard]] StorageResult migrate_v3_to_v4(Connection& connection);
// Adds each column of the additive-column list that its table lacks.
[[nodiscard]] StorageResult ensure_additive_columns(Connection& connection);
// Whether the table has a column of exactly this name (case-sensitive).
[[nodiscard]] std::expected<bool, StorageError> column_exists(Connection& connection, std::string_view table,
                                                              std::string_view column);

// "<name>.v<version>.bak" beside the project ("project" when the path has no final name).
[[nodiscard]] std::filesystem::path versioned_backup_path(const std::filesystem::path& project,
                                                          std::int64_t schema_version);

// Writes a compacted copy of a version-2 or version-3 project beside it (replacing an
// older copy of the same version) and returns its path; nothing for every other file.
[[nodiscard]] std::expected<std::optional<std::filesystem::path>, StorageError> backup_project_before_migration(
    const std::filesystem::path& project);

}  // namespace folio_harbor::storage
