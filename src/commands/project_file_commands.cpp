/*
 * Answers the commands that open, save, snapshot, replace, duplicate and relink a project file,
 * and those that read or change its photo list and marks. A wrapper decodes the call's arguments,
 * fetches the shared state it needs, runs the matching handler and replies with the value or the
 * error. Handlers turn the path text into a guarded path before any project work, then hand over
 * to PersistenceService or the storage layer. Whole-file writes and the relink write run inside
 * with_project_lock, and folder access in ActiveReadRoots is updated after that write has
 * succeeded. Preview and relink also register a job, whose token carries a stop request into the
 * walk.
 */
#include "commands/project_file_commands.hpp"

#include <array>
#include <utility>

#include <sys/stat.h>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "json/record.hpp"
#include "path_guard/path_facts.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/rfc3339.hpp"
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

// The quoted names are the keys of the JSON reply, so renaming one changes what the page receives,
// while the C++ member can be renamed freely.
const json::Fields<SyncReply>& json_record(json::Tag<SyncReply>) {
    static const json::Fields<SyncReply> fields{
        "SyncReply",
        json::field("synced", &SyncReply::synced),
        json::field("folders", &SyncReply::folders),
    };
    // The table is a function-local static: built once on first use, and still valid after the
    // reference is returned.
    return fields;
}

// Here the JSON keys are camelCase and the members snake_case, so the pairing in this table is
// what connects them.
const json::Fields<AssetStatusReply>& json_record(json::Tag<AssetStatusReply>) {
    static const json::Fields<AssetStatusReply> fields{
        "AssetStatusReply",
        json::field("assetCount", &AssetStatusReply::asset_count),
        json::field("missingCount", &AssetStatusReply::missing_count),
    };
    return fields;
}

namespace {

// Sent as the whole error text when a copy is aimed at a project this process holds the lock for.
constexpr std::string_view kCopyIsOpen = "project.copy_is_open";
// Names the snapshot of the current state when a restore is given an album to keep but no label of
// its own.
constexpr std::string_view kDefaultRestoreLabel = "Before restoring";

// Whether the checked name holds a regular file now (a link swapped in does not count).
bool names_regular_file(const guard::GuardedPath& path) {
    // A failed status query gives false as well, so callers cannot tell a missing file from one
    // that could not be examined.
    auto status = path.status();
    return status && S_ISREG(status->st_mode);
}

// Common entry for handlers that work on the project or write to it. Pure reads of the generation
// and save time, and the source of a duplicate, go through ensure_allowed_read_path instead. The
// GuardError becomes a CommandError when a handler passes it on.
std::expected<guard::GuardedPath, guard::GuardError> checked_project(std::string_view path) {
    return guard::ensure_allowed_path(path, guard::extensions::kProject);
}

// Guard, root and storage errors all have to convert to CommandError to leave a handler through
// this alias.
template <class T>
using Result = std::expected<T, CommandError>;

}  // namespace

// Fills in missing mark fields before the entries are decoded. Working on a by-value copy, it
// leaves the caller's JSON as it was. For example {"flag": "pick"} keeps its flag and gains
// ratingSource and labelSource "user", while {} gains all three. A value that is not an array
// comes back unchanged, which leaves rejecting it to the decoder.
json::Value with_mark_defaults(json::Value entries) {
    if (json::Array* list = entries.as_array()) {
        for (json::Value& entry : *list) {
            json::Object* object = entry.as_object();
            // Entries that are not objects are skipped here, not dropped, so the decoder still
            // sees them.
            if (object == nullptr) continue;
            // The test is for the key and not its value: an explicit null stays null and is not
            // replaced by the default.
            if (!object->contains("flag")) object->insert_or_assign("flag", json::Value("none"));
            if (!object->contains("ratingSource")) object->insert_or_assign("ratingSource", json::Value("user"));
            if (!object->contains("labelSource")) object->insert_or_assign("labelSource", json::Value("user"));
        }
    }
    return entries;
}

// ---- opening and saving ----

Result<Album> open_project(ProjectLockState& lock, ActiveReadRoots& roots, std::string_view path) {
    // Loads the album under the project lock and then makes the project the active one for folder
    // access. The path check comes first because both the lock and the load work on the guarded
    // path.
    const auto project = CORVANE_TRY(checked_project(path));
    auto album = CORVANE_TRY(with_project_lock(lock, project, LockMode::Keep, [&]() -> Result<Album> {
        // The generation that is read along with the album is dropped here; a page that wants it
        // asks with project_save_generation.
        return std::move(CORVANE_TRY(PersistenceService{}.open_with_generation(project)).album);
    }));
    // Reached after a successful load, so a refused lock or an unreadable file leaves the active
    // folders on the project that was open before.
    roots.open(project);
    return album;
}

// Saves over the project being edited and returns the new save generation. FromExisting::Yes sets
// it apart from save-as and copy, and no source generation is passed.
Result<std::int64_t> save_project(ProjectLockState& lock, ActiveReadRoots& roots, std::string_view path,
                                  const Album& album) {
    const auto project = CORVANE_TRY(checked_project(path));
    const auto generation = CORVANE_TRY(with_project_lock(lock, project, LockMode::Keep, [&]() -> Result<std::int64_t> {
        return save_album_atomic_from(project, album, FromExisting::Yes, std::nullopt);
    }));
    // Runs after the lock callback has succeeded, so a failed save does not touch the stored
    // folder access. An error from this step replaces the generation in the reply, although the
    // project file has been written by then.
    CORVANE_TRY(roots.persist_after_save(project));
    return generation;
}

// Writes the album to another path and moves the session there. The caller may pass the generation
// it started from; an absent one travels on as nullopt.
Result<std::int64_t> save_project_as(ProjectLockState& lock, ActiveReadRoots& roots, std::string_view path,
                                     const Album& album, std::optional<std::int64_t> source_generation) {
    const auto project = CORVANE_TRY(checked_project(path));
    const auto generation = CORVANE_TRY(with_project_lock(lock, project, LockMode::Keep, [&]() -> Result<std::int64_t> {
        return save_album_atomic_from(project, album, FromExisting::No, source_generation);
    }));
    // Folder access is stored for the new path first and the project is made active second. If
    // storing fails, open does not run and no switch is made to the new project.
    CORVANE_TRY(roots.persist_as(project));
    roots.open(project);
    return generation;
}

// Writes the album to another path while the session stays with the project it has open: the lock
// is Transient, and roots.open is not called as it is in save_project_as.
Result<std::int64_t> save_project_copy(ProjectLockState& lock, ActiveReadRoots& roots, std::string_view path,
                                       const Album& album) {
    const auto project = CORVANE_TRY(checked_project(path));
    // Refuses a target this process already owns the lock for, before anything is written.
    // Otherwise the copy would overwrite a project that is open here.
    if (lock.is_owned(project)) return std::unexpected(CommandError(std::string(kCopyIsOpen)));
    const auto generation =
        CORVANE_TRY(with_project_lock(lock, project, LockMode::Transient, [&]() -> Result<std::int64_t> {
            return save_album_atomic_from(project, album, FromExisting::No, std::nullopt);
        }));
    CORVANE_TRY(roots.persist_as(project));
    return generation;
}

// Reads the generation without taking the project lock, and needs just the read guard because
// nothing is written.
Result<std::int64_t> project_save_generation(std::string_view path) {
    const auto project = CORVANE_TRY(guard::ensure_allowed_read_path(path, guard::extensions::kProject));
    // The peek gets the path supplied by the guard object and not the caller's text, which keeps
    // the read tied to what was checked.
    return storage::peek_save_generation(fs::path(project.descriptor_path()));
}

Result<std::string> project_saved_at(std::string_view path) {
    // A save replaces the file whole, so its modification time is the time of the last save.
    const auto project = CORVANE_TRY(guard::ensure_allowed_read_path(path, guard::extensions::kProject));
    // A failed status and a name that is not a regular file share one error, so a folder with a
    // project extension is also reported as not found.
    const auto status = project.status();
    if (!status || !S_ISREG(status->st_mode)) {
        return std::unexpected(CommandError("project_not_found: " + project.text()));
    }
    // The time is cut to whole milliseconds and scaled back to the nanoseconds the formatter
    // takes. With tv_sec 10 and tv_nsec 123,456,789 the sum is 10,000 + 123 = 10,123 ms, passed on
    // as 10,123,000,000 ns.
    constexpr std::int64_t kNsPerMs = 1'000'000;
    // tv_sec is widened to 64 bits before the multiplication, so the product does not depend on
    // the width of the platform's time type.
    const std::int64_t ms = std::int64_t{status->st_mtim.tv_sec} * 1000 + status->st_mtim.tv_nsec / kNsPerMs;
    return platform::format_rfc3339_utc(ms * kNsPerMs);
}

// ---- snapshots, duplicate, replace ----

Result<storage::SnapshotMeta> create_snapshot(std::string_view path, std::string_view label,
                                              const std::optional<Album>& album) {
    // Takes the snapshot from the album the page sent, when there is one, and otherwise from the
    // project itself. The first form lets unsaved edits be captured without saving them. No
    // project lock is requested here, unlike in restore_snapshot.
    const auto project = CORVANE_TRY(checked_project(path));
    const PersistenceService service;
    if (album) return service.create_snapshot_of(project, label, *album);
    return service.create_snapshot(project, label);
}

Result<std::vector<storage::SnapshotMeta>> list_snapshots(std::string_view path) {
    return PersistenceService{}.list_snapshots(CORVANE_TRY(checked_project(path)));
}

Result<void> delete_snapshot(std::string_view path, std::string_view snapshot_id) {
    // The id is handed on as text; an unknown one is for the service to answer, and its result is
    // returned unchanged.
    return PersistenceService{}.delete_snapshot(CORVANE_TRY(checked_project(path)), snapshot_id);
}

// Puts a snapshot back and returns the resulting album for the page to show. With a current album
// the service also keeps that state under a label, so the restore can be undone; without one,
// before_label is ignored.
Result<Album> restore_snapshot(ProjectLockState& lock, std::string_view path, std::string_view snapshot_id,
                               const std::optional<Album>& current, const std::optional<std::string>& before_label) {
    const auto project = CORVANE_TRY(checked_project(path));
    // The restore rewrites the project file, so it runs under the lock like a save.
    return with_project_lock(lock, project, LockMode::Keep, [&]() -> Result<Album> {
        const PersistenceService service;
        if (current) {
            // The default stands in for an absent label only. An empty string that was sent counts
            // as a label and is passed on.
            const std::string label = before_label.value_or(std::string(kDefaultRestoreLabel));
            return service.restore_snapshot_keeping(project, snapshot_id, *current, label);
        }
        return service.restore_snapshot(project, snapshot_id);
    });
}

// Copies a project file and then its stored folder access. The source needs read access and is not
// locked; the destination gets the full check and a Transient lock, since it is the one written.
Result<void> duplicate_project(ProjectLockState& lock, ActiveReadRoots& roots, std::string_view source,
                               std::string_view destination) {
    const auto from = CORVANE_TRY(guard::ensure_allowed_read_path(source, guard::extensions::kProject));
    const auto to = CORVANE_TRY(checked_project(destination));
    CORVANE_TRY(with_project_lock(lock, to, LockMode::Transient,
                                  [&]() -> Result<void> { return PersistenceService{}.duplicate(from, to); }));
    const std::string from_id = rr::project_id(from);
    const std::string to_id = rr::project_id(to);
    // Folder access is stored by project id. When both paths give the same id the record is
    // already in place, and copying it onto itself is skipped.
    if (from_id != to_id) CORVANE_TRY(roots.store().copy(from_id, to_id));
    return {};
}

// Swaps the contents of an existing project for another album, passing before_label on to the
// service for the state being replaced. In contrast to a save, it refuses a path with no project
// file behind it.
Result<std::int64_t> replace_project(ProjectLockState& lock, ActiveReadRoots& roots, std::string_view path,
                                     const Album& album, std::string_view before_label) {
    const auto project = CORVANE_TRY(checked_project(path));
    // Checked before the lock is requested, so a missing project is answered with
    // project_not_found and not with a lock or storage error.
    if (!names_regular_file(project)) return std::unexpected(CommandError("project_not_found: " + project.text()));
    const auto generation = CORVANE_TRY(with_project_lock(lock, project, LockMode::Keep, [&]() -> Result<std::int64_t> {
        return PersistenceService{}.replace_project(project, album, before_label);
    }));
    CORVANE_TRY(roots.persist_after_save(project));
    return generation;
}

// ---- photo library and marks ----

namespace {

// Codes the marks commands attach to storage failures, one for reading and one for writing.
constexpr std::string_view kCullingReadFailed = "culling_read_failed";
constexpr std::string_view kCullingWriteFailed = "culling_write_failed";

}  // namespace

// Path check and sync are two nested steps: a refused path returns first and the rows are not
// looked at.
Result<SyncReply> sync_photo_assets(std::string_view path, std::span<const storage::PhotoAssetRow> rows) {
    const auto counts = CORVANE_TRY(PersistenceService{}.sync_photo_assets(CORVANE_TRY(checked_project(path)), rows));
    // Filled by position, so the order here has to follow the member order of SyncReply.
    return SyncReply{counts.rows, counts.folders};
}

Result<AssetStatusReply> project_photo_asset_status(std::string_view path) {
    const auto status =
        CORVANE_TRY(PersistenceService{}.project_photo_asset_status(CORVANE_TRY(checked_project(path))));
    return AssetStatusReply{status.total, status.missing};
}

Result<std::vector<storage::PhotoAssetRecord>> list_project_photo_assets(std::string_view path) {
    return PersistenceService{}.list_photo_assets(CORVANE_TRY(checked_project(path)));
}

Result<std::uint64_t> remove_photo_asset(std::string_view path, std::span<const std::string> photo_ids) {
    return PersistenceService{}.remove_photo_assets(CORVANE_TRY(checked_project(path)), photo_ids);
}

// With culling commands every storage failure carries the culling code.
Result<std::vector<storage::culling::CullingEntry>> list_photo_culling(std::string_view path) {
    // The path check sits inside the call, so a guard error returns from here as it is, without
    // the culling code that the next line adds to storage errors.
    auto entries = PersistenceService{}.list_culling(CORVANE_TRY(checked_project(path)));
    if (!entries) return std::unexpected(CommandError::coded(kCullingReadFailed, entries.error()));
    // The service's result is a different expected type from the one returned, so the list is
    // moved out of it to avoid copying the entries.
    return std::move(*entries);
}

Result<void> upsert_photo_culling(std::string_view path, std::span<const storage::culling::CullingEntry> entries) {
    // As in the read above, a refused path keeps its own error; a failure from the service itself
    // gets the write code.
    auto written = PersistenceService{}.upsert_culling(CORVANE_TRY(checked_project(path)), entries);
    if (!written) return std::unexpected(CommandError::coded(kCullingWriteFailed, written.error()));
    return {};
}

// ---- missing files and relinking ----

Result<std::vector<std::string>> check_missing_files(std::string_view path) {
    return PersistenceService{}.check_missing_files(CORVANE_TRY(checked_project(path)));
}

namespace {

// The guard's checks of a relink, then the refusal of a folder that may never be granted
// (before anything is walked).
Result<guard::GuardedPath> check_relink_paths(ActiveReadRoots& roots, std::string_view path, std::string_view old_root,
                                              std::string_view new_root) {
    // The old folder gets a syntax check alone, as it is just a prefix to be replaced and may be
    // gone from the disk. The new folder must pass as a readable directory.
    CORVANE_TRY(guard::validate_syntax(old_root));
    CORVANE_TRY(guard::ensure_allowed_read_directory(new_root));
    auto project = CORVANE_TRY(checked_project(path));
    // The new folder will be granted read access after a relink, so a protected one is turned down
    // here. Preview applies the same test, which keeps it from offering a relink that would then
    // be refused.
    if (rr::is_protected_root(fs::path(new_root), roots.store().access_folders())) {
        return std::unexpected(rr::RootError::protected_root());
    }
    return project;
}

constexpr std::string_view kPreviewCancelled = "relink.cancelled: a newer preview replaced this one";
constexpr std::string_view kRelinkCancelled = "relink.cancelled: stopped before anything was changed";

}  // namespace

// Reports what a relink would do without changing the project, and so takes no project lock. The
// job object has to live until the end of the function: the walk polls its token and the stop test
// below asks it again.
Result<relink::RelinkPreview> preview_relink(JobRegistry& jobs, ActiveReadRoots& roots, std::string_view path,
                                             std::string_view old_root, std::string_view new_root) {
    const auto project = CORVANE_TRY(check_relink_paths(roots, path, old_root, new_root));
    // A newer preview stops the one before it: that answer would no longer be looked at.
    const Job job = jobs.start(JobKind::RelinkPreview, {JobKind::RelinkPreview});
    auto preview = PersistenceService{}.preview_relink(project, old_root, new_root, job.token());
    // Tested before the preview is looked at, so a superseded walk gives the cancelled message
    // whether it ended early, failed or ran to the end.
    if (job.stop_requested()) return std::unexpected(CommandError(std::string(kPreviewCancelled)));
    return preview;
}

// Repoints photos from the old folder to the new one in three steps: plan by walking the folders
// without the lock, apply under it, then grant access to the new folder. The order keeps the long
// walk from blocking saves.
Result<relink::RelinkResult> relink_folder(JobRegistry& jobs, ProjectLockState& lock, ActiveReadRoots& roots,
                                           std::string_view path, std::string_view old_root,
                                           std::string_view new_root) {
    const auto project = CORVANE_TRY(check_relink_paths(roots, path, old_root, new_root));
    // A relink stops the previews still walking: they describe the folders before it.
    const Job job = jobs.start(JobKind::Relink, {JobKind::RelinkPreview});
    const PersistenceService service;
    auto plan = CORVANE_TRY(service.plan_relink(project, old_root, new_root, job.token()));
    // The write runs under the project lock, on the file as it is then: a save that ran
    // during the walk has replaced the file the plan was read from, and an update written
    // there would vanish. Another copy holding the project refuses the relink.
    auto result =
        CORVANE_TRY(with_project_lock(lock, project, LockMode::Transient, [&]() -> Result<relink::RelinkResult> {
            // The plan is moved in and cannot be used again after this call. The same token goes
            // along, so a stop request can still take effect in this phase.
            return service.apply_relink(project, std::move(plan), job.token());
        }));
    // Uses the flag in the result and not job.stop_requested(). A stop that arrives once the write
    // is done would set the latter, and the message that nothing was changed would then be untrue.
    if (result.cancelled) return std::unexpected(CommandError(std::string(kRelinkCancelled)));
    // Access is granted after a completed relink, so a failed or cancelled one opens no new
    // folder. For the open project the grant goes through the active roots and applies to the
    // running session.
    if (roots.is_open(project)) {
        CORVANE_TRY(roots.grant(new_root, rr::RootSource::Relink));
    } else {
        // The project is not the open one, so the folder is recorded in the store under its id and
        // the active session gains no access to it.
        CORVANE_TRY(roots.store().grant_path_for_project(rr::project_id(project), new_root, rr::RootSource::Relink));
    }
    return result;
}

// ---- wrappers ----

namespace {

// Pattern for the wrappers below: each CORVANE_TRY_ARG line binds a name to a decoded argument or
// to shared state, and the handler runs once all of them are there. The quoted strings are the
// names the page and the state registry use.
void wrap_open_project(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply(invoke, open_project(lock, roots, path));
}

void wrap_save_project(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, album, args.required<Album>("album"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply(invoke, save_project(lock, roots, path, album));
}

void wrap_save_project_as(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, album, args.required<Album>("album"));
    // An absent sourceGeneration is accepted and reaches the handler as nullopt.
    CORVANE_TRY_ARG(invoke, source_generation, args.optional<std::int64_t>("sourceGeneration"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply(invoke, save_project_as(lock, roots, path, album, source_generation));
}

void wrap_save_project_copy(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, album, args.required<Album>("album"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply(invoke, save_project_copy(lock, roots, path, album));
}

void wrap_project_save_generation(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply(invoke, project_save_generation(path));
}

void wrap_project_saved_at(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply(invoke, project_saved_at(path));
}

void wrap_create_snapshot(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, label, args.required<std::string>("label"));
    // Optional: its presence decides whether the snapshot is taken from the page's album or from
    // the project.
    CORVANE_TRY_ARG(invoke, album, args.optional<Album>("album"));
    reply(invoke, create_snapshot(path, label, album));
}

void wrap_list_snapshots(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply(invoke, list_snapshots(path));
}

void wrap_delete_snapshot(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, snapshot_id, args.required<std::string>("snapshotId"));
    reply(invoke, delete_snapshot(path, snapshot_id));
}

void wrap_restore_snapshot(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, snapshot_id, args.required<std::string>("snapshotId"));
    // Both this and beforeLabel may be missing; restore_snapshot then restores without keeping the
    // present state.
    CORVANE_TRY_ARG(invoke, current, args.optional<Album>("current"));
    CORVANE_TRY_ARG(invoke, before_label, args.optional<std::string>("beforeLabel"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    reply(invoke, restore_snapshot(lock, path, snapshot_id, current, before_label));
}

void wrap_duplicate_project(Invoke& invoke) {
    const Args args(invoke);
    // The keys are src and dest here, not path as in most of the other commands.
    CORVANE_TRY_ARG(invoke, source, args.required<std::string>("src"));
    CORVANE_TRY_ARG(invoke, destination, args.required<std::string>("dest"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply(invoke, duplicate_project(lock, roots, source, destination));
}

void wrap_replace_project(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, album, args.required<Album>("album"));
    // Required, while restore_snapshot accepts a missing label and supplies a default.
    CORVANE_TRY_ARG(invoke, before_label, args.required<std::string>("beforeLabel"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply(invoke, replace_project(lock, roots, path, album, before_label));
}

void wrap_sync_photo_assets(Invoke& invoke) {
    const Args args(invoke);
    // The project path arrives as projectPathArg in this command and in remove_photo_asset; the
    // handler's error for a bad path is the same as elsewhere.
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("projectPathArg"));
    CORVANE_TRY_ARG(invoke, assets, args.required<std::vector<storage::PhotoAssetRow>>("assets"));
    reply(invoke, sync_photo_assets(path, assets));
}

void wrap_project_photo_asset_status(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply(invoke, project_photo_asset_status(path));
}

// The list as reply text, written from the rows as they are read, here on the worker: a
// library of 20,000 photos as records and then a value tree, written out again on the main
// thread, took twice as long as reading it.
Result<std::string> list_project_photo_assets_text(std::string_view path) {
    // The database object is local and closes on return, which is fine because the reply text is a
    // string of its own.
    auto database = CORVANE_TRY(project_engine::persistence_service::open_existing(CORVANE_TRY(checked_project(path))));
    return database.list_photo_assets_json();
}

// Answers without the usual reply() helper, because the handler has already produced JSON text.
// Error and success are therefore sent by hand.
void wrap_list_project_photo_assets(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    auto listed = list_project_photo_assets_text(path);
    if (!listed) {
        reply_error(invoke, std::move(listed).error());
        return;
    }
    // ok_text takes the text as the finished reply body; passing it through reply() would encode
    // it again as a JSON string.
    invoke.reply.ok_text(std::move(*listed));
}

void wrap_remove_photo_asset(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("projectPathArg"));
    CORVANE_TRY_ARG(invoke, photo_ids, args.required<std::vector<std::string>>("photoIds"));
    reply(invoke, remove_photo_asset(path, photo_ids));
}

void wrap_list_photo_culling(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply(invoke, list_photo_culling(path));
}

// Fetches the raw entries value instead of using args.required, since the missing mark fields must
// be filled in before decoding.
void wrap_upsert_photo_culling(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    const json::Value* given = args.member("entries");
    if (given == nullptr) {
        // Builds the missing-key answer by hand, as the raw lookup gives a null pointer and no
        // error of its own.
        reject(invoke, invalid_args("entries", invoke.command, missing_key_reason(invoke.command, "entries")));
        return;
    }
    // given points to const data, so the by-value parameter receives a copy and the request's
    // arguments stay unmodified.
    auto entries = json::read_from_value<std::vector<storage::culling::CullingEntry>>(with_mark_defaults(*given));
    // One entry that does not decode rejects the whole call before the database is touched, so a
    // list is not half written for that reason.
    if (!entries) {
        reject(invoke, invalid_args("entries", invoke.command, entries.error().message()));
        return;
    }
    reply(invoke, upsert_photo_culling(path, *entries));
}

void wrap_check_missing_files(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply(invoke, check_missing_files(path));
}

// Fetches no lock state, in line with a preview that does not write.
void wrap_preview_relink(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, old_root, args.required<std::string>("oldRoot"));
    CORVANE_TRY_ARG(invoke, new_root, args.required<std::string>("newRoot"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply(invoke, preview_relink(jobs, roots, path, old_root, new_root));
}

// Needs all three shared objects: jobs to stop running previews, the lock for the write and the
// roots for the grant.
void wrap_relink_folder(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, old_root, args.required<std::string>("oldRoot"));
    CORVANE_TRY_ARG(invoke, new_root, args.required<std::string>("newRoot"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, lock, args.state<ProjectLockState>("lock_state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    reply(invoke, relink_folder(jobs, lock, roots, path, old_root, new_root));
}

// Preview and relink walk whole folder trees (and compute fingerprints), the missing-file
// check looks at every photo's file and the photo list of a large library is megabytes of
// records, so they run on the worker pool instead of holding the event loop (and with it the
// pictures the page is waiting for).
constexpr std::array kRows = std::to_array<CommandRow>({
    {"check_missing_files", CommandMode::Task, wrap_check_missing_files},
    {"create_snapshot", CommandMode::AtOnce, wrap_create_snapshot},
    {"delete_snapshot", CommandMode::AtOnce, wrap_delete_snapshot},
    {"duplicate_project", CommandMode::AtOnce, wrap_duplicate_project},
    {"list_photo_culling", CommandMode::AtOnce, wrap_list_photo_culling},
    {"list_project_photo_assets", CommandMode::Task, wrap_list_project_photo_assets},
    {"list_snapshots", CommandMode::AtOnce, wrap_list_snapshots},
    {"open_project", CommandMode::AtOnce, wrap_open_project},
    {"preview_relink", CommandMode::Task, wrap_preview_relink},
    {"project_photo_asset_status", CommandMode::AtOnce, wrap_project_photo_asset_status},
    {"project_save_generation", CommandMode::AtOnce, wrap_project_save_generation},
    {"project_saved_at", CommandMode::AtOnce, wrap_project_saved_at},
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

// The span points at a constant with static lifetime, so it stays valid for the dispatcher. The
// rows are kept in alphabetical order of command name; put a new one in its place and choose Task
// if it walks folders or builds a large reply.
std::span<const CommandRow> project_file_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
