/*
 * Runs the print checks on an album and keeps the user's acknowledgments of their issues in the
 * project file. A check run drops refused paths, builds the asset index, loads the photo analyses,
 * resolves the lab, runs the checks and applies the stored acknowledgments last. The two
 * acknowledgment commands take a stricter way: they go through one function that opens a project
 * that already exists, and they report their failures. The read roots are the one piece of host
 * state used here, and a check run takes a single snapshot of them.
 */
#include "commands/preflight_commands.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/export_assets.hpp"
#include "domain/album/album.hpp"
#include "domain/album/lab_selection.hpp"
#include "image_engine/file_classification.hpp"
#include "image_engine/vision/analysis_cache.hpp"
#include "lab_catalog/legacy.hpp"
#include "lab_catalog/resolve.hpp"
#include "lab_catalog/spine.hpp"
#include "lab_catalog/store.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/platform_paths.hpp"
#include "platform/rfc3339.hpp"
#include "preflight/acknowledgments.hpp"
#include "preflight/lab_profile.hpp"
#include "preflight/preflight_run.hpp"
#include "project_engine/active_read_roots.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::commands {

namespace ack = preflight::acknowledgments;
namespace assets = preflight::assets;
namespace guard = path_guard;
namespace pf = preflight;
using domain::album::CoverMode;
using preflight::lab_profile::LabProfile;
using project_engine::read_roots::ActiveReadRoots;

namespace {

// What the checks read of a resolved lab settings; the spine width follows the
// product's rule with the paper's sheet caliper.
pf::PreflightLab preflight_lab_of(const lab_catalog::ResolvedLabSpec& spec) {
    pf::PreflightLab lab;
    lab.product_id = spec.selection.product_id;
    lab.paper_id = spec.selection.paper_id;
    // The trim size is a pair with the width first and the height second.
    lab.page_width_mm = spec.trim_mm[0];
    lab.page_height_mm = spec.trim_mm[1];
    lab.min_pages = spec.page_rule.min;
    lab.max_pages = spec.page_rule.max;
    lab.page_step = spec.page_rule.step;
    lab.icc_present = spec.icc_present;
    // The rule and the caliper are captured by value, because the checks call this later, with
    // their own page count, when the spec may be gone: the profile path passes a temporary. A rule
    // that gives no width for a page count yields nullopt.
    lab.spine_width_mm = [rule = spec.spine, caliper = spec.sheet_caliper_mm](std::uint64_t pages) {
        const auto width = lab_catalog::spine::spine_width_mm(rule, pages, caliper);
        return width ? std::optional(*width) : std::nullopt;
    };
    // A spec without a cover leaves lab.cover at its default.
    if (spec.cover) {
        using lab_catalog::CoverKind;
        // Two kinds are named and the last branch takes the rest, so a kind added to CoverKind is
        // checked as Window until it gets a branch of its own here.
        const CoverMode mode = spec.cover->kind == CoverKind::PhotoWrap  ? CoverMode::Wrap
                               : spec.cover->kind == CoverKind::Material ? CoverMode::FrontPanel
                                                                         : CoverMode::Window;
        lab.cover = pf::PreflightLab::CoverOption{spec.cover->printable, mode, spec.cover->spine_safe_mm};
    }
    return lab;
}

// At most one of the two is set. A lab means the checks can use it; an error means the selection
// failed with no profile to fall back on; both empty means the request named neither a selection
// nor a profile.
struct LabOutcome {
    std::optional<pf::PreflightLab> lab;
    std::optional<lab_catalog::CatalogError> unresolved;
};

// A selection is preferred, resolved through the catalog store (the installed catalogs and
// the photographer's lab profiles); a profile serves when there is none or it does not
// resolve.
LabOutcome preflight_lab_spec(const std::optional<domain::album::LabSelection>& selection,
                              const std::optional<LabProfile>& profile) {
    if (selection) {
        auto resolved =
            lab_catalog::CatalogStore::from_paths(platform::PlatformPaths::from_environment()).resolve(*selection);
        if (resolved) return {preflight_lab_of(*resolved), std::nullopt};
        // The error is kept just when nothing can stand in. With a profile present it is dropped,
        // the profile's lab is used, and the result carries no lab_unresolved issue.
        if (!profile) return {std::nullopt, std::move(resolved.error())};
    }
    if (profile) return {preflight_lab_of(lab_catalog::legacy::resolve_profile(*profile)), std::nullopt};
    return {};
}

// Shapes the warning through a collector of its own, so it has the same form as the issues of the
// checks, then appends it to a result that is already finished. That is why it comes last and
// takes no part in the sorting.
pf::PreflightResult with_unresolved_lab_issue(pf::PreflightResult result, const lab_catalog::CatalogError& error) {
    pf::IssueCollector extra;
    extra.push(pf::IssueLevel::Warning, "preflight.lab_unresolved", std::nullopt, std::nullopt,
               pf::args({{"reason", error.message()}}));
    result.issues.push_back(extra.issues().front());
    return result;
}

// Stops at the first refused path. An asset without an absolute path is passed over, and an empty
// list counts as not refused.
bool any_path_refused(const std::vector<assets::ExportAsset>& list) {
    for (const auto& asset : list)
        if (asset.absolute_path && !guard::ensure_image_read_path(*asset.absolute_path, image_engine::is_image_name))
            return true;
    return false;
}

// The project path and the asset list are taken by value because a refused one is reset here, and
// all later steps must see it as absent. The checks then still run on the album itself, with less
// to go on.
pf::PreflightResult run_preflight(const domain::album::Album& album, std::optional<std::string> project_path,
                                  std::optional<std::vector<assets::ExportAsset>> asset_list,
                                  const std::optional<LabProfile>& profile,
                                  const std::optional<domain::album::LabSelection>& selection,
                                  const ActiveReadRoots& read_roots) {
    // Clearing the path also decides the last step: with no project path, the acknowledgments are
    // loaded for no project.
    if (project_path && !guard::ensure_allowed_read_path(*project_path, guard::extensions::kProject))
        project_path.reset();
    // One refused path drops the whole list, not just its entry: with three assets and the second
    // refused, the index is built as if no list had been sent.
    if (asset_list && any_path_refused(*asset_list)) asset_list.reset();
    const auto index = build_asset_index(album, project_path, asset_list, {}, read_roots.snapshot());
    // The analyses of the album's photos from the analysis cache (none without one).
    const pf::AnalysisMap analyses = image_engine::vision::load_default_for_album(assets::referenced_photo_ids(album));
    const LabOutcome lab = preflight_lab_spec(selection, profile);
    // The pointer leads into the local `lab`, which lives until this function returns. Null tells
    // the checks that there is no lab to check against.
    auto result = pf::run_preflight_with_analysis(album, index, lab.lab ? &*lab.lab : nullptr, analyses);
    if (lab.unresolved) result = with_unresolved_lab_issue(std::move(result), *lab.unresolved);
    const auto acknowledgments =
        ack::load_for_project(project_path ? std::optional<std::filesystem::path>(*project_path) : std::nullopt);
    // Applied after the unresolved-lab issue has been added, so that issue goes through the
    // acknowledgments like the others. Swapping the two steps would leave it out.
    return ack::apply(std::move(result), acknowledgments);
}

// Puts the error's code before its text, so the receiver can tell the kinds apart. Path guard
// refusals do not pass through here and keep their own text.
CommandError acknowledgment_error(const ack::AcknowledgmentError& error) {
    return CommandError(std::string(error.code()) + ": " + error.display());
}

// The project file behind a checked path, which must already exist: acknowledging never
// makes a project.
std::expected<storage::SqliteStorage, CommandError> existing_project(const std::string& path) {
    const auto project = CORVANE_TRY(guard::ensure_allowed_path(path, guard::extensions::kProject));
    // The error_code overload keeps the file test from throwing. A failed lookup, a missing file
    // and a folder all give false and end in the same missing-project error, before the database
    // is opened.
    std::error_code error;
    if (!std::filesystem::is_regular_file(project.text(), error))
        return std::unexpected(acknowledgment_error(
            ack::AcknowledgmentError::storage(storage::StorageError::project_file_missing(project.text()).message())));
    auto database = storage::SqliteStorage::open(project.text());
    if (!database)
        return std::unexpected(acknowledgment_error(ack::AcknowledgmentError::storage(database.error().message())));
    return std::move(*database);
}

// Opens the project for this one call and records the issue under its spread, element and code,
// with the current time in UTC. A missing `by` is stored as "user"; a name that was sent is stored
// as it came.
std::expected<ack::PreflightAcknowledgment, CommandError> acknowledge(const std::string& path,
                                                                      const std::string& spread_id,
                                                                      const std::string& element_id,
                                                                      const std::string& issue_code,
                                                                      const std::optional<std::string>& by) {
    const auto database = CORVANE_TRY(existing_project(path));
    auto stored = ack::record(database, spread_id, element_id, issue_code, by.value_or("user"),
                              platform::format_rfc3339_utc(platform::unix_now_ns()));
    if (!stored) return std::unexpected(acknowledgment_error(stored.error()));
    return std::move(*stored);
}

// Uses the same existence check as acknowledging, so asking about a missing project gives an error
// and not an empty list.
std::expected<std::vector<ack::PreflightAcknowledgment>, CommandError> list_acknowledgments(const std::string& path) {
    const auto database = CORVANE_TRY(existing_project(path));
    auto rows = ack::list(database);
    if (!rows) return std::unexpected(acknowledgment_error(rows.error()));
    return std::move(*rows);
}

// run_preflight: `album`, `projectPath`, `assets`, `labProfile`, `labSelection` (all but the
// album optional); the sorted PreflightResult. It has no error reply of its own: a refused
// path or asset list is left out, an unresolved lab becomes the last issue.
void wrap_run_preflight(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, asset_list, args.optional<std::vector<assets::ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, profile, args.optional<LabProfile>("labProfile"));
    CORVANE_TRY_ARG(invoke, selection, args.optional<domain::album::LabSelection>("labSelection"));
    // Host state, not an argument of the request. This command runs on the worker pool, so the run
    // works from one snapshot instead of reading the roots again at each step.
    CORVANE_TRY_ARG(invoke, read_roots, args.state<ActiveReadRoots>("read_roots"));
    invoke.reply.ok(json::to_value(run_preflight(album, project_path, asset_list, profile, selection, read_roots)));
}

// acknowledge_preflight_issue: `projectPath`, `spreadId`, `elementId`, `issueCode`,
// `acknowledgedBy` (optional); the stored acknowledgment, or
// "preflight.acknowledgment_<kind>: <text>" / the path guard's text.
void wrap_acknowledge_preflight_issue(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, spread_id, args.required<std::string>("spreadId"));
    CORVANE_TRY_ARG(invoke, element_id, args.required<std::string>("elementId"));
    CORVANE_TRY_ARG(invoke, issue_code, args.required<std::string>("issueCode"));
    CORVANE_TRY_ARG(invoke, by, args.optional<std::string>("acknowledgedBy"));
    reply(invoke, acknowledge(path, spread_id, element_id, issue_code, by));
}

// list_preflight_acknowledgments: `projectPath`; every stored acknowledgment, oldest first.
void wrap_list_preflight_acknowledgments(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("projectPath"));
    reply(invoke, list_acknowledgments(path));
}

// The preflight stats every photo, opens the project and shapes every text, so it runs on
// the worker pool; the acknowledgment commands touch one small table.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"acknowledge_preflight_issue", CommandMode::AtOnce, wrap_acknowledge_preflight_issue},
    {"list_preflight_acknowledgments", CommandMode::AtOnce, wrap_list_preflight_acknowledgments},
    {"run_preflight", CommandMode::Task, wrap_run_preflight},
});

}  // namespace

// The span views the constant table above, which lives for the whole program.
std::span<const CommandRow> preflight_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
