/*
 * Answers the page's requests to copy an album's photos or a saved project into a folder, and to
 * stop such copies. A handler reads its arguments and shared state, passes paths through the path
 * guard, and then leaves the copying to the export engine. The engine gets a sink that forwards
 * progress to the page's channel and the flag of a job made from the shared registry. The cancel
 * handler goes through the same registry by job kind, so it needs no reference to a running call.
 */
#include "commands/collect_commands.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_flags.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/export_assets.hpp"
#include "commands/export_commands.hpp"
#include "commands/export_job.hpp"
#include "export_engine/collect.hpp"
#include "image_engine/file_classification.hpp"
#include "path_guard/path_guard.hpp"
#include "project_engine/active_read_roots.hpp"

namespace folio_harbor::commands {

using export_engine::ExportProgress;
using preflight::assets::ExportAsset;
namespace collect = export_engine::collect;
namespace guard = path_guard;
namespace rr = project_engine::read_roots;

namespace {

// collect_assets: `album`, `destinationDir`, `progress` (channel), `projectPath`, `assets`
// (optional); the CollectSummary, or "<code>: <text>" / the path guard's text.
void wrap_collect_assets(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, destination, args.required<std::string>("destinationDir"));
    CORVANE_TRY_ARG(invoke, progress, args.channel("progress"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, read_roots, args.state<rr::ActiveReadRoots>("read_roots"));
    CORVANE_TRY_ARG(invoke, flags, args.state<AppFlags>("flags"));

    const auto folder = guard::ensure_allowed_directory(destination);
    if (!folder) return reply_error(invoke, folder.error());
    // The project path is optional: without one the check is skipped, and the empty optional still
    // goes on to the asset index.
    if (project_path) {
        auto project = guard::ensure_allowed_read_path(*project_path, guard::extensions::kProject);
        if (!project) return reply_error(invoke, project.error());
    }
    // One refused photo ends the command before any copying: with ten assets and the seventh
    // refused, none is copied.
    if (assets)
        for (const ExportAsset& asset : *assets) {
            // An asset without an absolute path has nothing to check here, but it stays in the
            // list given to the index.
            if (!asset.absolute_path) continue;
            auto checked = guard::ensure_image_read_path(*asset.absolute_path, image_engine::is_image_name);
            if (!checked) return reply_error(invoke, checked.error());
        }

    // Lives until the handler returns, so the activity spans index building, copying and the
    // reply, error returns included.
    const ExportActivityGuard activity(flags);
    // Built before the ExportJob exists, so an index error returns without a job having been
    // started. The reference taken from it below needs `held` to stay alive through the copy.
    auto held = build_held_asset_index(album, project_path, assets, thumbnail_lookup_of(invoke), read_roots.snapshot());
    if (!held) return reply_error(invoke, CommandError(held.error()));
    const auto& index = *held;
    const ExportJob job(jobs, JobKind::Collect);
    // The sink borrows `progress`, so it must not be kept beyond this call.
    const export_engine::ProgressSink sink = [&progress](const ExportProgress& r) { progress.send(json::to_value(r)); };
    auto summary = collect::collect_assets(album, destination, index, sink, job.flag);
    reply(invoke, std::move(summary));
}

// collect_project: `projectPath`, `targetDir`, `options`, `progress`; the CollectResult.
void wrap_collect_project(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, project_path, args.required<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, target, args.required<std::string>("targetDir"));
    CORVANE_TRY_ARG(invoke, options, args.required<collect::CollectOptions>("options"));
    CORVANE_TRY_ARG(invoke, progress, args.channel("progress"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, read_roots, args.state<rr::ActiveReadRoots>("read_roots"));
    CORVANE_TRY_ARG(invoke, flags, args.state<AppFlags>("flags"));

    // The project is checked before the target, so when both are refused the page gets the
    // project's error.
    const auto project = guard::ensure_allowed_read_path(project_path, guard::extensions::kProject);
    if (!project) return reply_error(invoke, project.error());
    const auto folder = guard::ensure_allowed_directory(target);
    if (!folder) return reply_error(invoke, folder.error());

    const ExportActivityGuard activity(flags);
    const ExportJob job(jobs, JobKind::Collect);
    // The collect gets a pointer to this local, which therefore has to live until collect_project
    // returns.
    const rr::ReadRoots roots = read_roots.snapshot();
    const export_engine::ProgressSink sink = [&progress](const ExportProgress& r) { progress.send(json::to_value(r)); };
    auto result = collect::collect_project(project_path, target, options, &roots, sink, job.flag);
    // A failed collect leaves here, before any grant. After a good one the grant names the assets
    // folder under the target: a targetDir of /out gives /out/assets.
    if (!result) return reply_error(invoke, result.error());
    // The copy's photos are granted to the copy, so it opens without asking; a failed grant
    // only means it asks.
    if (result->project_path)
        (void)read_roots.store().grant_path_for_project(rr::project_id(std::filesystem::path(*result->project_path)),
                                                        (std::filesystem::path(target) / "assets").string(),
                                                        rr::RootSource::Collect);
    invoke.reply.ok(json::to_value(*result));
}

// cancel_collect: no arguments; stops every collect job running now and replies null.
void wrap_cancel_collect(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    // Cancels by kind, not by job: both collect commands use JobKind::Collect, so one call reaches
    // either sort.
    jobs.cancel(JobKind::Collect);
    invoke.reply.ok(nullptr);
}

// Both collects copy every photo and hash it twice, so they run on the worker pool.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"cancel_collect", CommandMode::AtOnce, wrap_cancel_collect},
    {"collect_assets", CommandMode::Task, wrap_collect_assets},
    {"collect_project", CommandMode::Task, wrap_collect_project},
});

}  // namespace

// The span views a constant with static storage, so callers may keep it.
std::span<const CommandRow> collect_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
