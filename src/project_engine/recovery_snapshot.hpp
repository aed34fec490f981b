#pragma once

// A recovery slot's database (see storage/recovery_slot.hpp) and everything it holds, read
// back as one bundle.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "domain/album/album.hpp"
#include "json/record.hpp"
#include "storage/culling.hpp"
#include "storage/photo_asset.hpp"
#include "storage/recovery_slot.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::project_engine::recovery_snapshot {

using storage::ExistingSlot;
using storage::is_slot_taken;
using storage::RecoveryContext;

struct RecoveryBundle {
    domain::album::Album album;
    std::vector<storage::PhotoAssetRecord> photo_assets;
    std::vector<storage::culling::CullingEntry> culling;
    RecoveryContext context;
};
// album, photoAssets, culling, context.
const json::Fields<RecoveryBundle>& json_record(json::Tag<RecoveryBundle>);

// Writes the slot whole or not at all (storage::write_slot), from the copy of `base` when
// one is given.
[[nodiscard]] storage::StorageResult write_slot_database(
    const std::filesystem::path& slot_path, const domain::album::Album& album, const RecoveryContext& context,
    std::span<const storage::PhotoAssetRow> photo_assets, std::span<const storage::culling::CullingEntry> culling,
    ExistingSlot existing = ExistingSlot::Replace, const std::optional<std::filesystem::path>& base = std::nullopt);

[[nodiscard]] std::expected<RecoveryBundle, storage::StorageError> read_bundle(const std::filesystem::path& slot_path);

}  // namespace folio_harbor::project_engine::recovery_snapshot
