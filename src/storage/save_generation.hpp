#pragma once

// The save generation: a counter in `project_meta.save_generation` that every save of a
// project file raises by one, so a file saved again since a known moment can be told apart.
// NULL and a file without the column read as 0. A generation that cannot be raised is
// refused, never wrapped round.

#include <cstdint>
#include <expected>
#include <filesystem>

#include "storage/connection.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::storage::save_generation {

// The largest generation: one that cannot be raised by another save.
inline constexpr std::int64_t kMaxSaveGeneration = INT64_MAX;

// The generation of the database behind the connection. A `project_meta` with the column
// but without the row of id 1 fails with "Query returned no rows"; a file holding
// kMaxSaveGeneration reads as damaged (generation_cannot_be_raised).
[[nodiscard]] std::expected<std::int64_t, StorageError> read(Connection& connection);

// InvalidDatabase "save generation <n> cannot be raised".
[[nodiscard]] StorageError generation_cannot_be_raised(std::int64_t generation);

}  // namespace folio_harbor::storage::save_generation

namespace folio_harbor::storage {

// Reads a project file's generation without opening it as a project: read-only, no
// settings, no checks, nothing created (a missing file fails with Sqlite).
[[nodiscard]] std::expected<std::int64_t, StorageError> peek_save_generation(const std::filesystem::path& path);

}  // namespace folio_harbor::storage
