/*
 * Hands the content of one recovery slot to the storage layer in a single call, and reads a slot's
 * database back part by part into one bundle. The two directions share no state except the slot
 * file itself, so a bundle is a copy that no longer needs the database once it is returned.
 */
#include "project_engine/recovery_snapshot.hpp"

#include "storage/sqlite_storage.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::project_engine::recovery_snapshot {

namespace fs = std::filesystem;
using storage::SqliteStorage;
using storage::StorageError;
using storage::StorageResult;

const json::Fields<RecoveryBundle>& json_record(json::Tag<RecoveryBundle>) {
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    static const json::Fields<RecoveryBundle> fields{
        "RecoveryBundle",
        json::field("album", &RecoveryBundle::album),
        json::field("photoAssets", &RecoveryBundle::photo_assets),
        json::field("culling", &RecoveryBundle::culling),
        json::field("context", &RecoveryBundle::context),
    };
    return fields;
}

StorageResult write_slot_database(const fs::path& slot_path, const domain::album::Album& album,
                                  const RecoveryContext& context, std::span<const storage::PhotoAssetRow> photo_assets,
                                  std::span<const storage::culling::CullingEntry> culling, ExistingSlot existing,
                                  const std::optional<fs::path>& base) {
    return storage::write_slot(slot_path, {album, context, photo_assets, culling}, existing, base);
}

std::expected<RecoveryBundle, StorageError> read_bundle(const fs::path& slot_path) {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, SqliteStorage::open(slot_path));
    // Filled in place step by step; a step that fails returns its error instead, so a caller never
    // receives a partly filled bundle.
    RecoveryBundle bundle;
    CORVANE_STORAGE_TRY_ASSIGN(bundle.album, database.load_album());
    CORVANE_STORAGE_TRY_ASSIGN(bundle.photo_assets, database.list_photo_assets());
    CORVANE_STORAGE_TRY_ASSIGN(bundle.culling, database.list_culling());
    CORVANE_STORAGE_TRY_ASSIGN(bundle.context, storage::read_recovery_context(database));
    return bundle;
}

}  // namespace folio_harbor::project_engine::recovery_snapshot
