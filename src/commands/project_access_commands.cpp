/*
 * Answers the commands around a project file: which folders a document may read, which output
 * names are taken, the recent list, the project lock and showing a file in the file manager.
 * Wrappers at the end unpack the arguments and pass them to the functions above, where project,
 * output and reveal paths go through the path guard first. Granting a folder is the longest path:
 * the waiting folders are worked out from the photos, the request is held against them, the
 * project is made the active one, and then the roots are granted one by one. ActiveReadRoots
 * carries the open document's record and roots between calls, so the order of checking, opening
 * and granting matters.
 */
#include "commands/project_access_commands.hpp"

#include <array>
#include <utility>

#include <sys/stat.h>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "json/record.hpp"
#include "path_guard/path_facts.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/platform_paths.hpp"
#include "project_engine/output_conflicts.hpp"
#include "project_engine/persistence_service.hpp"
#include "project_engine/project_lock.hpp"
#include "project_engine/recent.hpp"
#include "project_engine/reveal.hpp"

namespace folio_harbor::commands {

namespace fs = std::filesystem;
namespace guard = path_guard;
namespace roots_ns = project_engine::read_roots;
using roots_ns::ActiveReadRoots;
using roots_ns::PendingReadRoots;
using roots_ns::ReadAssetRef;
using roots_ns::RootRecord;
using roots_ns::RootSource;

namespace {

// The photos stored in a saved project, in ascending path order; none when the project
// cannot be opened or listed.
std::vector<ReadAssetRef> project_photos(const guard::GuardedPath& project) {
    // The guard can pass a path whose file does not exist yet, so this returns before the service
    // is asked to list it.
    if (!project.existed()) return {};
    auto records = project_engine::persistence_service::PersistenceService{}.list_photo_asset_paths(project);
    if (!records) return {};
    std::vector<ReadAssetRef> photos;
    photos.reserve(records->size());
    for (auto& record : *records) photos.push_back({std::move(record.id), std::move(record.absolute_path)});
    return photos;
}

// The open document's record and roots when `project` is the open project, else the
// project's file as stored.
std::pair<RootRecord, roots_ns::ReadRoots> session_roots(ActiveReadRoots& active, const guard::GuardedPath& project) {
    // A project that is not open is looked up in the store without being opened, so a mere
    // question about it does not replace the active document.
    if (active.is_open(project)) return {active.record(), active.snapshot()};
    return active.store().load_for_project(roots_ns::project_id(project));
}

// Holds the photos of the saved project against its roots and record. Photos come from the file,
// so those added since the last save are not counted; for these the caller sends its own list to
// pending_read_assets.
PendingReadRoots pending_of(ActiveReadRoots& active, const guard::GuardedPath& project) {
    const auto [record, roots] = session_roots(active, project);
    const std::vector<ReadAssetRef> photos = project_photos(project);
    return roots_ns::count_waiting_photos(roots, record, photos);
}

// The whole request is refused with one of these texts when the grantable check fails. The first
// belongs to a grant for a project named by its path, the second to a grant for the open document.
constexpr std::string_view kNotGrantableInProject =
    "read_root_error: the folder is not a grantable folder of this project";
constexpr std::string_view kNotGrantableInDocument =
    "read_root_error: the folder is not a grantable folder of this document";

// Grants each root in order; the record of the last grant (or `record` for none).
std::expected<RootRecord, CommandError> grant_each(ActiveReadRoots& active, std::span<const std::string> roots,
                                                   RootSource source) {
    // Marked before any grant: if this fails nothing is granted, and if a later grant fails the
    // document still counts as prompted.
    CORVANE_TRY(active.mark_prompted());
    RootRecord record = active.record();
    // Stops at the first failure and undoes nothing. For roots A, B and C where B fails, A stays
    // granted, B's error is returned and C is not tried.
    for (const std::string& root : roots) record = CORVANE_TRY(active.grant(root, source));
    // Sets the flag on the returned copy, so the reply shows it whichever record came back last,
    // also when `roots` is empty.
    record.prompted = true;
    return record;
}

std::expected<std::vector<std::string>, CommandError> existing_output_names(std::string_view directory,
                                                                            std::span<const std::string> names) {
    const auto folder = CORVANE_TRY(guard::ensure_allowed_directory(directory));
    // The search gets the folder as the guard returned it, not the caller's text;
    // prepare_output_subfolder does the same.
    return project_engine::output_conflicts::existing_names(folder, names);
}

std::expected<std::string, CommandError> prepare_output_subfolder(std::string_view directory, std::string_view base,
                                                                  std::span<const std::string> names) {
    const auto folder = CORVANE_TRY(guard::ensure_allowed_directory(directory));
    return project_engine::output_conflicts::prepare_subfolder(folder, base, names);
}

// Made for each command, so no copy of the recent list is held in this code between calls.
project_engine::recent::RecentProjectsStore recent_store() {
    return project_engine::recent::RecentProjectsStore::for_application(platform::PlatformPaths::from_environment());
}

// The entry is stored under the guard's form of the path. Removal uses that form too, so both must
// go on passing project.text(), or a differently written path might not match its entry.
std::expected<void, CommandError> add_recent_project(std::string_view path, std::string_view title,
                                                     const project_engine::recent::RecentProjectCard& card) {
    const auto project = CORVANE_TRY(guard::ensure_allowed_path(path, guard::extensions::kProject));
    return recent_store().add_with_card(project.text(), title, card);
}

std::expected<void, CommandError> remove_recent_project(std::string_view path) {
    // The read check passes a missing file, so the entry of a project that has since been deleted
    // or moved can still be taken off the list.
    const auto project = CORVANE_TRY(guard::ensure_allowed_read_path(path, guard::extensions::kProject));
    return recent_store().remove(project.text());
}

std::expected<void, CommandError> reveal_in_finder(std::string_view path) {
    const auto entry = CORVANE_TRY(guard::ensure_allowed_read_entry(path, guard::extensions::kNone));
    auto revealed = project_engine::reveal::reveal_in_file_manager(entry);
    // A failure of the file manager gets this lead before its text, while a path refused by the
    // guard goes out with the guard's own error.
    if (!revealed) return std::unexpected(CommandError("could not open the file manager: " + revealed.error()));
    return {};
}

}  // namespace

// A refused path gives the same false as a missing file, so the command has no error of its own
// and its caller cannot tell the two apart.
bool project_file_exists(std::string_view path) {
    // The read check passes a missing file and holds an existing one only when it is regular.
    auto checked = guard::ensure_allowed_read_path(path, guard::extensions::kProject);
    return checked && checked->existed();
}

// Works out the waiting folders without opening the project or granting anything. A project file
// that does not exist passes the read check and is counted with an empty photo list.
std::expected<PendingReadRoots, CommandError> pending_read_folders(ActiveReadRoots& active,
                                                                   std::string_view project_path) {
    return pending_of(active, CORVANE_TRY(guard::ensure_allowed_read_path(project_path, guard::extensions::kProject)));
}

// The counterpart for the open document, which may have no project file: the photos come from the
// caller, and the roots and the record from the active state. With no path to check, it cannot
// fail.
PendingReadRoots pending_read_assets(ActiveReadRoots& active, std::span<const ReadAssetRef> assets) {
    return roots_ns::count_waiting_photos(active.snapshot(), active.record(), assets);
}

// Grants folders to a project named by its path. Just the folders its saved photos wait for can be
// granted, so a caller cannot add an unrelated one.
std::expected<RootRecord, CommandError> grant_read_roots(ActiveReadRoots& active, std::string_view project_path,
                                                         std::span<const std::string> roots, RootSource source) {
    const auto project = CORVANE_TRY(guard::ensure_allowed_read_path(project_path, guard::extensions::kProject));
    // Checked before the project is opened, so a refused request leaves the active document as it
    // was. One folder that is not grantable refuses the whole list.
    if (!roots_ns::all_grantable(pending_of(active, project), roots)) {
        return std::unexpected(CommandError(std::string(kNotGrantableInProject)));
    }
    // Grants go to whichever document is active, so the project must be the active one first, or
    // they would land on another. One that is already open is not opened again.
    if (!active.is_open(project)) active.open(project);
    return grant_each(active, roots, source);
}

// Grants folders to the open document, held against the photos the caller lists instead of a
// project file. Nothing is opened, because the active document is the target, and the source is
// fixed to Approval.
std::expected<RootRecord, CommandError> grant_session_read_roots(ActiveReadRoots& active,
                                                                 std::span<const std::string> roots,
                                                                 std::span<const ReadAssetRef> assets) {
    if (!roots_ns::all_grantable(pending_read_assets(active, assets), roots)) {
        return std::unexpected(CommandError(std::string(kNotGrantableInDocument)));
    }
    return grant_each(active, roots, RootSource::Approval);
}

std::expected<void, CommandError> dismiss_read_roots(ActiveReadRoots& active, std::string_view project_path) {
    const auto project = CORVANE_TRY(guard::ensure_allowed_read_path(project_path, guard::extensions::kProject));
    // The mark goes to the active document, so the project is made active first. Dismissing grants
    // nothing; it just records that the user has been asked.
    if (!active.is_open(project)) active.open(project);
    return active.mark_prompted();
}

std::expected<std::vector<std::string>, CommandError> list_read_roots(ActiveReadRoots& active,
                                                                      std::string_view project_path) {
    const auto project = CORVANE_TRY(guard::ensure_allowed_read_path(project_path, guard::extensions::kProject));
    // Goes through session_roots, so listing another project's folders does not make it the active
    // one.
    const auto [record, roots] = session_roots(active, project);
    std::vector<std::string> texts;
    for (const fs::path& root : roots.roots()) texts.push_back(path_guard::path_text(root));
    return texts;
}

// ---- wrappers ----

namespace {

void wrap_project_file_exists(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    invoke.reply.ok(project_file_exists(path));
}

void wrap_project_lock_warning(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, lock_state, args.state<project_engine::project_lock::ProjectLockState>("lock_state"));
    const auto warning = lock_state.warning();
    // Having no warning is an ordinary answer here, sent as null and not as an error.
    invoke.reply.ok(warning ? json::to_value(*warning) : json::Value(nullptr));
}

void wrap_release_project_lock(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, lock_state, args.state<project_engine::project_lock::ProjectLockState>("lock_state"));
    lock_state.release();
    invoke.reply.ok(nullptr);
}

void wrap_begin_new_document(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, folders, args.required<std::vector<std::string>>("folders"));
    CORVANE_TRY_ARG(invoke, active, args.state<ActiveReadRoots>("read_roots"));
    invoke.reply.ok(json::to_value(active.begin_new_document(folders)));
}

void wrap_pending_read_folders(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, project_path, args.required<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, active, args.state<ActiveReadRoots>("read_roots"));
    // Runs on the worker pool while the grant and dismiss commands run at once, so this path
    // should stay a plain lookup and not open a project or change the record.
    reply(invoke, pending_read_folders(active, project_path));
}

void wrap_pending_read_assets(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, assets, args.required<std::vector<ReadAssetRef>>("assets"));
    CORVANE_TRY_ARG(invoke, active, args.state<ActiveReadRoots>("read_roots"));
    invoke.reply.ok(json::to_value(pending_read_assets(active, assets)));
}

void wrap_grant_read_roots(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, project_path, args.required<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, roots, args.required<std::vector<std::string>>("roots"));
    CORVANE_TRY_ARG(invoke, source, args.optional<RootSource>("source"));
    CORVANE_TRY_ARG(invoke, active, args.state<ActiveReadRoots>("read_roots"));
    // A request without `source` counts as an approval. The session variant below takes no such
    // argument.
    reply(invoke, grant_read_roots(active, project_path, roots, source.value_or(RootSource::Approval)));
}

void wrap_grant_session_read_roots(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, roots, args.required<std::vector<std::string>>("roots"));
    CORVANE_TRY_ARG(invoke, assets, args.required<std::vector<ReadAssetRef>>("assets"));
    CORVANE_TRY_ARG(invoke, active, args.state<ActiveReadRoots>("read_roots"));
    reply(invoke, grant_session_read_roots(active, roots, assets));
}

void wrap_dismiss_read_roots(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, project_path, args.required<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, active, args.state<ActiveReadRoots>("read_roots"));
    reply(invoke, dismiss_read_roots(active, project_path));
}

void wrap_list_read_roots(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, project_path, args.required<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, active, args.state<ActiveReadRoots>("read_roots"));
    reply(invoke, list_read_roots(active, project_path));
}

void wrap_existing_output_names(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, directory, args.required<std::string>("directory"));
    CORVANE_TRY_ARG(invoke, names, args.required<std::vector<std::string>>("names"));
    reply(invoke, existing_output_names(directory, names));
}

void wrap_prepare_output_subfolder(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, directory, args.required<std::string>("directory"));
    CORVANE_TRY_ARG(invoke, base, args.required<std::string>("base"));
    CORVANE_TRY_ARG(invoke, names, args.required<std::vector<std::string>>("names"));
    reply(invoke, prepare_output_subfolder(directory, base, names));
}

void wrap_add_recent_project(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, title, args.required<std::string>("title"));
    CORVANE_TRY_ARG(invoke, spread_count, args.optional<std::uint32_t>("spreadCount"));
    CORVANE_TRY_ARG(invoke, cover_url, args.optional<std::string>("coverUrl"));
    CORVANE_TRY_ARG(invoke, page_width_mm, args.optional<std::uint32_t>("pageWidthMm"));
    CORVANE_TRY_ARG(invoke, page_height_mm, args.optional<std::uint32_t>("pageHeightMm"));
    // The braces fill the card by position: spread count, cover, page width, page height. Three of
    // the four have the same type, so a swapped pair would still compile.
    reply(invoke, add_recent_project(path, title, {spread_count, cover_url, page_width_mm, page_height_mm}));
}

// The list goes straight out as a success; unlike adding and removing, it has no error branch.
void wrap_list_recent_projects(Invoke& invoke) { invoke.reply.ok(json::to_value(recent_store().list())); }

void wrap_remove_recent_project(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply(invoke, remove_recent_project(path));
}

void wrap_reveal_in_finder(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply(invoke, reveal_in_finder(path));
}

// The pending folders of a project resolve the path of every photo it holds, so that check
// runs on the worker pool instead of holding the event loop.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"add_recent_project", CommandMode::AtOnce, wrap_add_recent_project},
    {"begin_new_document", CommandMode::AtOnce, wrap_begin_new_document},
    {"dismiss_read_roots", CommandMode::AtOnce, wrap_dismiss_read_roots},
    {"existing_output_names", CommandMode::AtOnce, wrap_existing_output_names},
    {"grant_read_roots", CommandMode::AtOnce, wrap_grant_read_roots},
    {"grant_session_read_roots", CommandMode::AtOnce, wrap_grant_session_read_roots},
    {"list_read_roots", CommandMode::AtOnce, wrap_list_read_roots},
    {"list_recent_projects", CommandMode::AtOnce, wrap_list_recent_projects},
    {"pending_read_assets", CommandMode::AtOnce, wrap_pending_read_assets},
    {"pending_read_folders", CommandMode::Task, wrap_pending_read_folders},
    {"prepare_output_subfolder", CommandMode::AtOnce, wrap_prepare_output_subfolder},
    {"project_file_exists", CommandMode::AtOnce, wrap_project_file_exists},
    {"project_lock_warning", CommandMode::AtOnce, wrap_project_lock_warning},
    {"release_project_lock", CommandMode::AtOnce, wrap_release_project_lock},
    {"remove_recent_project", CommandMode::AtOnce, wrap_remove_recent_project},
    {"reveal_in_finder", CommandMode::AtOnce, wrap_reveal_in_finder},
});

}  // namespace

// The span views the constant table above, which lives for the whole program.
std::span<const CommandRow> project_access_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
