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

#include "json/record.hpp"
#include "storage/culling.hpp"
#include "storage/photo_asset.hpp"
#include "storage/sqlite_storage.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::domain::album {
struct Album;
}

namespace folio_harbor::storage {

struct RecoveryContext {
    std::optional<std::string> project_path;
    std::optional<std::string> project_name;
    std::optional<std::int64_t> project_save_generation;
    friend bool operator==(const RecoveryContext&, const RecoveryContext&) = default;
};
// projectPath, projectName, projectSaveGeneration; null for absent values.
const json::Fields<RecoveryContext>& json_record(json::Tag<RecoveryContext>);

struct SlotContent {
    const domain::album::Album& album;
    const RecoveryContext& context;
    std::span<const PhotoAssetRow> photo_assets;
    std::span<const culling::CullingEntry> culling;
};

// Whether a slot may take the place of a file already at its name.
enum class ExistingSlot { Replace, NoReplace };

// Writes the slot under a temporary name of its own (unique to this write, so copies of
// the program writing at once never meet) and moves it into place only when complete, so
// `slot_path` always holds either nothing or a whole slot, private to the user (0600). The
// slot is built without a journal on disk or flushes (nobody else sees the temporary
// name) and flushed once as a whole before it takes its name. With NoReplace an existing
// file at `slot_path` is never overwritten: the write then fails with EEXIST as its I/O
// error (see is_slot_taken) and the temporary file is removed. With `base` (an earlier
// slot) the slot starts as a copy of that file and only the rows that differ are written;
// the slot holds the same content either way, and a base that cannot be copied or brought
// up to date leaves the write from scratch.
[[nodiscard]] StorageResult write_slot(const std::filesystem::path& slot_path, const SlotContent& content,
                                       ExistingSlot existing,
                                       const std::optional<std::filesystem::path>& base = std::nullopt);

// Whether the error is the refusal to overwrite an existing slot.
[[nodiscard]] bool is_slot_taken(const StorageError& error);

// The context stored in a slot. The empty context for a database without the table or
// without its row; a table without the generation column reads with no generation.
[[nodiscard]] std::expected<RecoveryContext, StorageError> read_recovery_context(const SqliteStorage& database);

// The spreads of the stored album, counted without reading the album, or an error when the
// project row or the spreads cannot be read.
[[nodiscard]] std::expected<std::uint32_t, StorageError> read_spread_count(const SqliteStorage& database);

// The project id stored in the database's project row.
[[nodiscard]] std::expected<std::string, StorageError> read_project_uuid(const SqliteStorage& database);

}  // namespace folio_harbor::storage
