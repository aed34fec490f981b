#include "commands/project_file_commands.hpp"

#include <array>
#include <type_traits>
#include <utility>

#include <sys/stat.h>

#include "commands/args.hpp"
#include "commands/guard_reply.hpp"
#include "json/record.hpp"
#include "path_guard/path_facts.hpp"
#include "project_engine/persistence_service.hpp"
#include "project_engine/read_roots.hpp"
#include "storage/save_generation.hpp"

namespace folio_harbor::commands {

namespace fs = std::filesystem;
namespace guard = path_guard;
namespace rr = project_engine::read_roots;
namespace relink = project_engine::relink;
using domain::album::Album;
using project_engine::persistence_service::FromExisting;
using project_engine::persistence_service::PersistenceService;
using project_engine::persistence_service::save_album_atomic_from;
using project_engine::project_lock::LockMode;
using project_engine::project_lock::with_project_lock;

const json::Fields<SyncReply>& json_record(json::Tag<SyncReply>) {
    static const json::Fields<SyncReply> fields{
        "SyncReply",
        json::field("synced", &SyncReply::synced),
        json::field("folders", &SyncReply::folders),
    };
    return fields;
}

const json::Fields<AssetStatusReply>& json_record(json::Tag<AssetStatusReply>) {
    static const json::Fields<AssetStatusReply> fields{
        "AssetStatusReply",
        json::field("assetCount", &AssetStatusReply::asset_count),
        json::field("missingCount", &AssetStatusReply::missing_count),
    };
    return fields;
}

namespace {

constexpr std::string_view kCopyIsOpen = "project.copy_is_open";
constexpr std::string_view kDefaultRestoreLabel = "Before restoring";

template <class T>
std::expected<T, std::string> from_storage(std::expected<T, storage::StorageError> result) {
    if (!result) return std::unexpected(storage_error_reply(result.error()));
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

// Whether the checked name holds a regular file now (a link swapped in does not count).
bool names_regular_file(const guard::GuardedPath& path) {
    auto status = path.status();
    return status && S_ISREG(status->st_mode);
}

std::expected<guard::GuardedPath, std::string> checked_project(std::string_view path) {
    return guard_replied(guard::ensure_allowed_path(path, guard::extensions::kProject));
}

// With culling commands every storage failure carries the culling code.
template <class T>
std::expected<T, std::string> with_code(std::string_view code, std::expected<T, storage::StorageError> result) {
    if (!result) return std::unexpected(std::string(code) + result.error().message());
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

template <class T>
void reply_with(Invoke& invoke, std::expected<T, std::string> result) {
    if (!result) {
        invoke.reply.err(json::Value(std::move(result.error())));
        return;
    }
    if constexpr (std::is_void_v<T>) {
        invoke.reply.ok(nullptr);
    } else {
        invoke.reply.ok(json::to_value(*result));
    }
}

}  // namespace

std::string storage_error_reply(const storage::StorageError& error) {
    const char* code = error.kind() == storage::StorageError::Kind::NewerProject ? "project_newer_version: " : "storage_error: ";
    return code + error.message();
}

json::Value with_mark_defaults(json::Value entries) {
    if (json::Array* list = entries.as_array()) {
        for (json::Value& entry : *list) {
            json::Object* object = entry.as_object();
            if (object == nullptr) continue;
            if (!object->contains("flag")) object->insert_or_assign("flag", json::Value("none"));
            if (!object->contains("ratingSource")) object->insert_or_assign("ratingSource", json::Value("user"));
            if (!object->contains("labelSource")) object->insert_or_assign("labelSource", json::Value("user"));
        }
    }
    return entries;
}

// ---- opening and saving ----

std::expected<Album, std::string> open_project(ProjectLockState& lock, ActiveReadRoots& roots, std::string_view path) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    auto opened = with_project_lock(lock, *checked, LockMode::Keep, [&]() -> std::expected<Album, std::string> {
        auto result = PersistenceService{}.open_with_generation(*checked);
        if (!result) return std::unexpected(storage_error_reply(result.error()));
        return std::move(result->album);
    });
    if (!opened) return opened;
    roots.open(*checked);
    return opened;
}

std::expected<std::int64_t, std::string> save_project(ProjectLockState& lock, ActiveReadRoots& roots,
                                                      std::string_view path, const Album& album) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    auto saved = with_project_lock(lock, *checked, LockMode::Keep, [&] {
        return from_storage(save_album_atomic_from(*checked, album, FromExisting::Yes, std::nullopt));
    });
    if (!saved) return saved;
    if (auto persisted = roots.persist_after_save(*checked); !persisted) {
        return std::unexpected(persisted.error().reply_text());
    }
    return saved;
}

std::expected<std::int64_t, std::string> save_project_as(ProjectLockState& lock, ActiveReadRoots& roots,
                                                         std::string_view path, const Album& album,
                                                         std::optional<std::int64_t> source_generation) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    auto saved = with_project_lock(lock, *checked, LockMode::Keep, [&] {
        return from_storage(save_album_atomic_from(*checked, album, FromExisting::No, source_generation));
    });
    if (!saved) return saved;
    if (auto persisted = roots.persist_as(*checked); !persisted) return std::unexpected(persisted.error().reply_text());
    roots.open(*checked);
    return saved;
}

std::expected<std::int64_t, std::string> save_project_copy(ProjectLockState& lock, ActiveReadRoots& roots,
                                                           std::string_view path, const Album& album) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    if (lock.is_owned(*checked)) return std::unexpected(std::string(kCopyIsOpen));
    auto saved = with_project_lock(lock, *checked, LockMode::Transient, [&] {
        return from_storage(save_album_atomic_from(*checked, album, FromExisting::No, std::nullopt));
    });
    if (!saved) return saved;
    if (auto persisted = roots.persist_as(*checked); !persisted) return std::unexpected(persisted.error().reply_text());
    return saved;
}

std::expected<std::int64_t, std::string> project_save_generation(std::string_view path) {
    auto checked = guard_replied(guard::ensure_allowed_read_path(path, guard::extensions::kProject));
    if (!checked) return std::unexpected(std::move(checked.error()));
    return from_storage(storage::peek_save_generation(fs::path(checked->descriptor_path())));
}

// ---- snapshots, duplicate, replace ----

std::expected<storage::SnapshotMeta, std::string> create_snapshot(std::string_view path, std::string_view label,
                                                                  const std::optional<Album>& album) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    const PersistenceService service;
    if (album) return from_storage(service.create_snapshot_of(*checked, label, *album));
    return from_storage(service.create_snapshot(*checked, label));
}

std::expected<std::vector<storage::SnapshotMeta>, std::string> list_snapshots(std::string_view path) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    return from_storage(PersistenceService{}.list_snapshots(*checked));
}

std::expected<void, std::string> delete_snapshot(std::string_view path, std::string_view snapshot_id) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    return from_storage(PersistenceService{}.delete_snapshot(*checked, snapshot_id));
}

std::expected<Album, std::string> restore_snapshot(ProjectLockState& lock, std::string_view path,
                                                   std::string_view snapshot_id, const std::optional<Album>& current,
                                                   const std::optional<std::string>& before_label) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    // The restore rewrites the project file, so it runs under the lock like a save.
    return with_project_lock(lock, *checked, LockMode::Keep, [&]() -> std::expected<Album, std::string> {
        const PersistenceService service;
        if (current) {
            const std::string label = before_label.value_or(std::string(kDefaultRestoreLabel));
            return from_storage(service.restore_snapshot_keeping(*checked, snapshot_id, *current, label));
        }
        return from_storage(service.restore_snapshot(*checked, snapshot_id));
    });
}

std::expected<void, std::string> duplicate_project(ProjectLockState& lock, ActiveReadRoots& roots,
                                                   std::string_view source, std::string_view destination) {
    auto checked_source = guard_replied(guard::ensure_allowed_read_path(source, guard::extensions::kProject));
    if (!checked_source) return std::unexpected(std::move(checked_source.error()));
    auto checked_destination = checked_project(destination);
    if (!checked_destination) return std::unexpected(std::move(checked_destination.error()));
    auto copied = with_project_lock(lock, *checked_destination, LockMode::Transient, [&] {
        return from_storage(PersistenceService{}.duplicate(*checked_source, *checked_destination));
    });
    if (!copied) return copied;
    const std::string from = rr::project_id(*checked_source);
    const std::string to = rr::project_id(*checked_destination);
    if (from != to) {
        if (auto granted = roots.store().copy(from, to); !granted) return std::unexpected(granted.error().reply_text());
    }
    return {};
}

std::expected<std::int64_t, std::string> replace_project(ProjectLockState& lock, ActiveReadRoots& roots,
                                                         std::string_view path, const Album& album,
                                                         std::string_view before_label) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    if (!names_regular_file(*checked)) return std::unexpected("project_not_found: " + checked->text());
    auto saved = with_project_lock(lock, *checked, LockMode::Keep, [&] {
        return from_storage(PersistenceService{}.replace_project(*checked, album, before_label));
    });
    if (!saved) return saved;
    if (auto persisted = roots.persist_after_save(*checked); !persisted) {
        return std::unexpected(persisted.error().reply_text());
    }
    return saved;
}

// ---- photo library and marks ----

std::expected<SyncReply, std::string> sync_photo_assets(std::string_view path,
                                                        std::span<const storage::PhotoAssetRow> rows) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    auto counts = PersistenceService{}.sync_photo_assets(*checked, rows);
    if (!counts) return std::unexpected(storage_error_reply(counts.error()));
    return SyncReply{counts->rows, counts->folders};
}

std::expected<AssetStatusReply, std::string> project_photo_asset_status(std::string_view path) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    auto status = PersistenceService{}.project_photo_asset_status(*checked);
    if (!status) return std::unexpected(storage_error_reply(status.error()));
    return AssetStatusReply{status->total, status->missing};
}

std::expected<std::vector<storage::PhotoAssetRecord>, std::string> list_project_photo_assets(std::string_view path) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    return from_storage(PersistenceService{}.list_photo_assets(*checked));
}

std::expected<std::uint64_t, std::string> remove_photo_asset(std::string_view path,
                                                             std::span<const std::string> photo_ids) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    return from_storage(PersistenceService{}.remove_photo_assets(*checked, photo_ids));
}

std::expected<std::vector<storage::culling::CullingEntry>, std::string> list_photo_culling(std::string_view path) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    return with_code("culling_read_failed: ", PersistenceService{}.list_culling(*checked));
}

std::expected<void, std::string> upsert_photo_culling(std::string_view path,
                                                      std::span<const storage::culling::CullingEntry> entries) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    return with_code("culling_write_failed: ", PersistenceService{}.upsert_culling(*checked, entries));
}

// ---- missing files and relinking ----

std::expected<std::vector<std::string>, std::string> check_missing_files(std::string_view path) {
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    return from_storage(PersistenceService{}.check_missing_files(*checked));
}

namespace {

// The guard's checks of a relink, then the refusal of a folder that may never be granted
// (before anything is walked).
std::expected<guard::GuardedPath, std::string> check_relink_paths(ActiveReadRoots& roots, std::string_view path,
                                                           std::string_view old_root, std::string_view new_root) {
    if (auto old_checked = guard_replied(guard::validate_syntax(old_root)); !old_checked) {
        return std::unexpected(std::move(old_checked.error()));
    }
    if (auto new_checked = guard_replied(guard::ensure_allowed_read_directory(new_root)); !new_checked) {
        return std::unexpected(std::move(new_checked.error()));
    }
    auto checked = checked_project(path);
    if (!checked) return std::unexpected(std::move(checked.error()));
    if (rr::is_protected_root(fs::path(new_root), roots.store().access_folders())) {
        return std::unexpected(rr::RootError::protected_root().reply_text());
    }
    return checked;
}

constexpr std::string_view kPreviewCancelled = "relink.cancelled: a newer preview replaced this one";
constexpr std::string_view kRelinkCancelled = "relink.cancelled: stopped before anything was changed";

}  // namespace

std::expected<relink::RelinkPreview, std::string> preview_relink(JobRegistry& jobs, ActiveReadRoots& roots,
                                                                 std::string_view path, std::string_view old_root,
                                                                 std::string_view new_root) {
    auto checked = check_relink_paths(roots, path, old_root, new_root);
    if (!checked) return std::unexpected(std::move(checked.error()));
    // A newer preview stops the one before it: that answer would no longer be looked at.
    const Job job = jobs.start(JobKind::RelinkPreview, {JobKind::RelinkPreview});
    auto preview = PersistenceService{}.preview_relink(*checked, old_root, new_root, job.token());
    if (job.stop_requested()) return std::unexpected(std::string(kPreviewCancelled));
    if (!preview) return std::unexpected(storage_error_reply(preview.error()));
    return relink::RelinkPreview{preview->total, preview->found, std::move(preview->not_found)};
}

std::expected<relink::RelinkResult, std::string> relink_folder(JobRegistry& jobs, ActiveReadRoots& roots,
                                                               std::string_view path, std::string_view old_root,
                                                               std::string_view new_root) {
    auto checked = check_relink_paths(roots, path, old_root, new_root);
    if (!checked) return std::unexpected(std::move(checked.error()));
    // A relink stops the previews still walking: they describe the folders before it.
    const Job job = jobs.start(JobKind::Relink, {JobKind::RelinkPreview});
    auto result = PersistenceService{}.relink_folder(*checked, old_root, new_root, job.token());
    if (!result) return std::unexpected(storage_error_reply(result.error()));
    if (result->cancelled) return std::unexpected(std::string(kRelinkCancelled));

    if (roots.is_open(*checked)) {
        if (auto granted = roots.grant(new_root, rr::RootSource::Relink); !granted) {
            return std::unexpected(granted.error().reply_text());
        }
    } else if (auto granted = roots.store().grant_path_for_project(rr::project_id(*checked), new_root,
                                                                            rr::RootSource::Relink);
               !granted) {
        return std::unexpected(granted.error().reply_text());
    }
    return std::move(*result);
}

// ---- wrappers ----

namespace {

void wrap_open_project(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply_with(invoke, open_project(lock, roots, path));
}

void wrap_save_project(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, album, args.required<Album>("album"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply_with(invoke, save_project(lock, roots, path, album));
}

void wrap_save_project_as(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, album, args.required<Album>("album"));
    CORVANE_TRY_ARG(invoke, source_generation, args.optional<std::int64_t>("sourceGeneration"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply_with(invoke, save_project_as(lock, roots, path, album, source_generation));
}

void wrap_save_project_copy(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, album, args.required<Album>("album"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply_with(invoke, save_project_copy(lock, roots, path, album));
}

void wrap_project_save_generation(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply_with(invoke, project_save_generation(path));
}

void wrap_create_snapshot(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, label, args.required<std::string>("label"));
    CORVANE_TRY_ARG(invoke, album, args.optional<Album>("album"));
    reply_with(invoke, create_snapshot(path, label, album));
}

void wrap_list_snapshots(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply_with(invoke, list_snapshots(path));
}

void wrap_delete_snapshot(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, snapshot_id, args.required<std::string>("snapshotId"));
    reply_with(invoke, delete_snapshot(path, snapshot_id));
}

void wrap_restore_snapshot(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, snapshot_id, args.required<std::string>("snapshotId"));
    CORVANE_TRY_ARG(invoke, current, args.optional<Album>("current"));
    CORVANE_TRY_ARG(invoke, before_label, args.optional<std::string>("beforeLabel"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    reply_with(invoke, restore_snapshot(lock, path, snapshot_id, current, before_label));
}

void wrap_duplicate_project(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, source, args.required<std::string>("src"));
    CORVANE_TRY_ARG(invoke, destination, args.required<std::string>("dest"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply_with(invoke, duplicate_project(lock, roots, source, destination));
}

void wrap_replace_project(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, album, args.required<Album>("album"));
    CORVANE_TRY_ARG(invoke, before_label, args.required<std::string>("beforeLabel"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply_with(invoke, replace_project(lock, roots, path, album, before_label));
}

void wrap_sync_photo_assets(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("projectPathArg"));
    CORVANE_TRY_ARG(invoke, assets, args.required<std::vector<storage::PhotoAssetRow>>("assets"));
    reply_with(invoke, sync_photo_assets(path, assets));
}

void wrap_project_photo_asset_status(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply_with(invoke, project_photo_asset_status(path));
}

void wrap_list_project_photo_assets(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply_with(invoke, list_project_photo_assets(path));
}

void wrap_remove_photo_asset(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("projectPathArg"));
    CORVANE_TRY_ARG(invoke, photo_ids, args.required<std::vector<std::string>>("photoIds"));
    reply_with(invoke, remove_photo_asset(path, photo_ids));
}

void wrap_list_photo_culling(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply_with(invoke, list_photo_culling(path));
}

void wrap_upsert_photo_culling(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    const json::Value* given = args.member("entries");
    if (given == nullptr) {
        reject(invoke, invalid_args("entries", invoke.command, missing_key_reason(invoke.command, "entries")));
        return;
    }
    auto entries = json::read_from_value<std::vector<storage::culling::CullingEntry>>(with_mark_defaults(*given));
    if (!entries) {
        reject(invoke, invalid_args("entries", invoke.command, entries.error().message()));
        return;
    }
    reply_with(invoke, upsert_photo_culling(path, *entries));
}

void wrap_check_missing_files(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply_with(invoke, check_missing_files(path));
}

void wrap_preview_relink(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, old_root, args.required<std::string>("oldRoot"));
    CORVANE_TRY_ARG(invoke, new_root, args.required<std::string>("newRoot"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply_with(invoke, preview_relink(jobs, roots, path, old_root, new_root));
}

void wrap_relink_folder(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, old_root, args.required<std::string>("oldRoot"));
    CORVANE_TRY_ARG(invoke, new_root, args.required<std::string>("newRoot"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply_with(invoke, relink_folder(jobs, roots, path, old_root, new_root));
}

// Preview and relink walk whole folder trees (and compute fingerprints), so they run on
// the worker pool instead of holding the event loop.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"check_missing_files", CommandMode::AtOnce, wrap_check_missing_files},
    {"create_snapshot", CommandMode::AtOnce, wrap_create_snapshot},
    {"delete_snapshot", CommandMode::AtOnce, wrap_delete_snapshot},
    {"duplicate_project", CommandMode::AtOnce, wrap_duplicate_project},
    {"list_photo_culling", CommandMode::AtOnce, wrap_list_photo_culling},
    {"list_project_photo_assets", CommandMode::AtOnce, wrap_list_project_photo_assets},
    {"list_snapshots", CommandMode::AtOnce, wrap_list_snapshots},
    {"open_project", CommandMode::AtOnce, wrap_open_project},
    {"preview_relink", CommandMode::Task, wrap_preview_relink},
    {"project_photo_asset_status", CommandMode::AtOnce, wrap_project_photo_asset_status},
    {"project_save_generation", CommandMode::AtOnce, wrap_project_save_generation},
    {"relink_folder", CommandMode::Task, wrap_relink_folder},
    {"remove_photo_asset", CommandMode::AtOnce, wrap_remove_photo_asset},
    {"replace_project", CommandMode::AtOnce, wrap_replace_project},
    {"restore_snapshot", CommandMode::AtOnce, wrap_restore_snapshot},
    {"save_project", CommandMode::AtOnce, wrap_save_project},
    {"save_project_as", CommandMode::AtOnce, wrap_save_project_as},
    {"save_project_copy", CommandMode::AtOnce, wrap_save_project_copy},
    {"sync_photo_assets", CommandMode::AtOnce, wrap_sync_photo_assets},
    {"upsert_photo_culling", CommandMode::AtOnce, wrap_upsert_photo_culling},
});

}  // namespace

std::span<const CommandRow> project_file_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
