#pragma once

// The crash-recovery commands: write a slot of the open album, read, list and clear
// slots, and tell whether anything may be restored, through the RecoveryManager of the
// application's data folder registered as shared state; all are answered at once.
//
// Start-up and exit use the crash marker functions below.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_error.hpp"
#include "commands/dispatcher.hpp"
#include "domain/album/album.hpp"
#include "json/record.hpp"
#include "platform/platform_paths.hpp"
#include "project_engine/recovery.hpp"
#include "storage/culling.hpp"
#include "storage/photo_asset.hpp"

namespace folio_harbor::commands {

// The argument of write_recovery (object form, or an array of the six values in order).
struct RecoveryWriteRequest {
    domain::album::Album album;
    std::optional<std::string> project_path;
    std::optional<std::string> project_name;
    std::optional<std::int64_t> project_save_generation;
    std::vector<storage::PhotoAssetRow> photo_assets;
    std::vector<storage::culling::CullingEntry> culling;
};
const json::Fields<RecoveryWriteRequest>& json_record(json::Tag<RecoveryWriteRequest>);

using project_engine::recovery::RecoveryManager;

// Start-up (setup hook): removes temporary slots left by a cut-off write and writes the
// crash marker. The error is the line to log: "Failed to write the crash-recovery marker: ...".
[[nodiscard]] std::expected<void, std::string> mark_app_active(const RecoveryManager& manager);
// Exit (after the project lock was released): removes the crash marker. The error is the
// line to log: "Failed to remove the crash-recovery marker: ...".
[[nodiscard]] std::expected<void, std::string> mark_app_clean_exit(const RecoveryManager& manager);

// ---- handlers ----

[[nodiscard]] std::expected<void, CommandError> write_recovery(const RecoveryManager& manager,
                                                               const RecoveryWriteRequest& request);
[[nodiscard]] std::expected<std::optional<domain::album::Album>, CommandError> read_recovery(
    const RecoveryManager& manager);
[[nodiscard]] std::expected<std::optional<domain::album::Album>, CommandError> read_recovery_slot(
    const RecoveryManager& manager, std::string_view slot_id);
[[nodiscard]] std::expected<std::optional<project_engine::recovery::RecoveryBundle>, CommandError>
read_recovery_slot_bundle(const RecoveryManager& manager, std::string_view slot_id);
[[nodiscard]] std::expected<std::vector<project_engine::recovery::RecoverySlot>, CommandError> list_recovery_slots(
    const RecoveryManager& manager);
[[nodiscard]] std::expected<void, CommandError> clear_recovery(const RecoveryManager& manager,
                                                               const std::optional<std::string>& slot_id);
[[nodiscard]] std::expected<void, CommandError> clear_recovery_slot(const RecoveryManager& manager,
                                                                    std::string_view slot_id);
[[nodiscard]] std::expected<std::uint64_t, CommandError> clear_recovery_for_project(const RecoveryManager& manager,
                                                                                    std::string_view project_path);

[[nodiscard]] std::span<const CommandRow> recovery_command_rows();

}  // namespace folio_harbor::commands
