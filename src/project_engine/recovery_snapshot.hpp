#pragma once

// A recovery slot's database: an ordinary project database written from the album the
// interface holds, its photo library and marks, plus the table `recovery_context` naming
// the saved project the album belongs to.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "domain/album/album.hpp"
#include "json/record.hpp"
#include "storage/culling.hpp"
#include "storage/photo_asset.hpp"
#include "storage/sqlite_storage.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::project_engine::recovery_snapshot {

struct RecoveryContext {
    std::optional<std::string> project_path;
    std::optional<std::string> project_name;
    std::optional<std::int64_t> project_save_generation;
    friend bool operator==(const RecoveryContext&, const RecoveryContext&) = default;
};
// projectPath, projectName, projectSaveGeneration; null for absent values.
const json::Fields<RecoveryContext>& json_record(json::Tag<RecoveryContext>);

struct RecoveryBundle {
    domain::album::Album album;
    std::vector<storage::PhotoAssetRecord> photo_assets;
    std::vector<storage::culling::CullingEntry> culling;
    RecoveryContext context;
};
// album, photoAssets, culling, context.
const json::Fields<RecoveryBundle>& json_record(json::Tag<RecoveryBundle>);

// Writes the slot under a temporary name and moves it into place only when complete, so
// `slot_path` always holds either nothing or a whole slot. When `replace` is NoReplace an
// existing file at `slot_path` is never overwritten (the write then fails with EEXIST as
// its I/O error and the temporary file is removed).
enum class ExistingSlot { Replace, NoReplace };
[[nodiscard]] storage::StorageResult write_slot_database(const std::filesystem::path& slot_path,
                                                         const domain::album::Album& album,
                                                         const RecoveryContext& context,
                                                         std::span<const storage::PhotoAssetRow> photo_assets,
                                                         std::span<const storage::culling::CullingEntry> culling,
                                                         ExistingSlot existing = ExistingSlot::Replace);

[[nodiscard]] storage::StorageResult write_context(const storage::SqliteStorage& database,
                                                   const RecoveryContext& context);
// The empty context for a database without the table or without its row; a table without
// the generation column reads with no generation.
[[nodiscard]] std::expected<RecoveryContext, storage::StorageError> read_context(const storage::SqliteStorage& database);
[[nodiscard]] std::expected<RecoveryBundle, storage::StorageError> read_bundle(const std::filesystem::path& slot_path);

// Whether the error is the refusal to overwrite an existing slot.
[[nodiscard]] bool is_slot_taken(const storage::StorageError& error);

}  // namespace folio_harbor::project_engine::recovery_snapshot
