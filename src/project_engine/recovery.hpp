#pragma once

// The crash-recovery store in the application's data folder: recovery slots (complete
// copies of the album open in the interface, each a project database named
// "recovery-YYYYMMDD-HHMMSS[-N].albumproj"), the link "recovery.albumproj" on the newest
// slot, and the crash marker ".active" that exists while the application runs.
//
// The manager keeps nothing in memory; every operation looks at the folder. New slots
// are written under a temporary name and moved into a free name in one step, so readers
// never see half a slot and a slot is never overwritten. Each document keeps its ten
// newest slots.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "domain/album/album.hpp"
#include "json/record.hpp"
#include "path_guard/guarded_path.hpp"
#include "platform/platform_paths.hpp"
#include "project_engine/recovery_snapshot.hpp"
#include "storage/culling.hpp"
#include "storage/photo_asset.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::project_engine::recovery {

using recovery_snapshot::RecoveryBundle;
using recovery_snapshot::RecoveryContext;
using storage::StorageError;
using storage::StorageResult;

inline constexpr std::string_view kSlotPrefix = "recovery-";
inline constexpr std::string_view kSlotExtension = ".albumproj";
inline constexpr std::string_view kLatestLinkName = "recovery.albumproj";
inline constexpr std::string_view kCrashMarkerName = ".active";
inline constexpr std::size_t kSlotsPerDocument = 10;

// The description of one slot sent to the interface.
struct RecoverySlot {
    std::string id;
    std::string path;
    std::string timestamp_iso;
    std::uint32_t spread_count = 0;
    std::uint64_t size_bytes = 0;
    bool is_latest = false;
    bool readable = false;
    std::optional<std::string> project_path;
    std::optional<std::string> project_name;
    std::optional<std::int64_t> project_save_generation;
    bool project_exists = false;
    bool project_saved_since_slot = false;
    friend bool operator==(const RecoverySlot&, const RecoverySlot&) = default;
};
const json::Fields<RecoverySlot>& json_record(json::Tag<RecoverySlot>);

// The order of slots: (seconds since the epoch of the stamp, collision suffix).
using SlotSortKey = std::pair<std::int64_t, std::uint32_t>;

// The key of the text after "recovery-" (and before ".albumproj"), or none.
[[nodiscard]] std::optional<SlotSortKey> slot_sort_key(std::string_view rest);
// The InvalidPath error "invalid recovery slot id \"<id>\": <reason>".
[[nodiscard]] StorageError invalid_slot(std::string_view id, std::string_view reason);
// The reason the id is refused, or none for a well-formed id.
[[nodiscard]] std::optional<std::string_view> slot_id_problem(std::string_view id);
// "%Y%m%d-%H%M%S" of the time in UTC.
[[nodiscard]] std::string format_stamp(std::int64_t unix_seconds);

using Clock = std::function<std::chrono::system_clock::time_point()>;

class RecoveryManager {
public:
    explicit RecoveryManager(std::filesystem::path root, Clock clock = {});
    // Rooted at the data folder of `paths`.
    [[nodiscard]] static RecoveryManager for_application(const platform::PlatformPaths& paths);

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }

    // ---- crash marker ----
    [[nodiscard]] StorageResult mark_app_active() const;
    [[nodiscard]] StorageResult mark_app_clean_exit() const;
    [[nodiscard]] bool is_recovery_available() const;
    // Removes the temporary files of cut-off slot writes: the fixed "<slot>.tmp" names of
    // earlier versions, and the unique names of processes that are no longer running.
    [[nodiscard]] std::expected<std::uint64_t, StorageError> cleanup_temporary_slots() const;

    // ---- slots ----
    // Well-formed slot ids in the folder, newest first; other names are skipped.
    [[nodiscard]] std::expected<std::vector<std::string>, StorageError> slot_ids() const;
    [[nodiscard]] std::optional<std::string> newest_slot_id() const;
    [[nodiscard]] bool is_latest_id(std::string_view id) const;
    [[nodiscard]] std::expected<std::filesystem::path, StorageError> slot_path(std::string_view id) const;
    [[nodiscard]] std::expected<std::filesystem::path, StorageError> validated_existing_slot_path(
        std::string_view id) const;

    [[nodiscard]] std::expected<RecoverySlot, StorageError> write_recovery_snapshot(
        const domain::album::Album& album, const RecoveryContext& context,
        std::span<const storage::PhotoAssetRow> photo_assets,
        std::span<const storage::culling::CullingEntry> culling) const;
    [[nodiscard]] std::expected<RecoverySlot, StorageError> slot_metadata(std::string_view id, bool is_latest) const;
    [[nodiscard]] std::expected<std::vector<RecoverySlot>, StorageError> list_recovery_slots() const;
    // None when the slot's file disappeared since it was listed.
    [[nodiscard]] std::expected<std::optional<domain::album::Album>, StorageError> read_recovery_slot(
        std::string_view id) const;
    [[nodiscard]] std::expected<std::optional<RecoveryBundle>, StorageError> read_recovery_slot_bundle(
        std::string_view id) const;

    [[nodiscard]] StorageResult point_latest_at(const std::filesystem::path& slot_file) const;
    [[nodiscard]] StorageResult repoint_latest() const;
    [[nodiscard]] StorageResult prune() const;
    [[nodiscard]] StorageResult remove_project_files(const std::filesystem::path& database) const;

    [[nodiscard]] StorageResult clear_recovery() const;
    [[nodiscard]] StorageResult clear_recovery_slot(std::string_view id) const;
    [[nodiscard]] std::expected<std::uint64_t, StorageError> clear_recovery_for_project(
        const path_guard::GuardedPath& project) const;

private:
    [[nodiscard]] std::chrono::system_clock::time_point now() const;
    [[nodiscard]] std::filesystem::path latest_link() const { return root_ / kLatestLinkName; }

    std::filesystem::path root_;
    Clock clock_;
};

}  // namespace folio_harbor::project_engine::recovery
