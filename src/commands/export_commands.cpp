/*
 * Carries a PDF export from its arguments to its reply, and lets a second command interrupt it.
 * The two meet in the JobRegistry: the export hands its job's flag to the writer, and cancel
 * addresses jobs there by kind. An export step that fails replies with its error and returns, so
 * the writer runs after all checks have passed. Guards, index, job and pipeline are locals of the
 * wrapper, and the writer borrows from them until it returns.
 */
#include "commands/export_commands.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "color/pipeline.hpp"
#include "commands/app_flags.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/export_assets.hpp"
#include "commands/export_frame.hpp"
#include "commands/export_job.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/pdf/document.hpp"
#include "export_engine/scope.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/platform_paths.hpp"
#include "preferences/application_store.hpp"
#include "preflight/assets.hpp"
#include "project_engine/active_read_roots.hpp"

namespace folio_harbor::commands {

using export_engine::ExportError;
using export_engine::ExportMetadata;
using export_engine::ExportProgress;
using preflight::assets::ExportAsset;

namespace guard = path_guard;

ExportMetadata studio_metadata_fallback(const ExportMetadata& requested) {
    if (!requested.is_empty()) return requested;
    const auto loaded = preferences::application_preferences_store(platform::PlatformPaths::from_environment()).load();
    return ExportMetadata{loaded.preferences.studio.creator, loaded.preferences.studio.copyright_notice};
}

namespace {

// export_pdf: `album`, `path` (a .pdf file), `options`, `scope` (or null), `progress` (a
// channel), `projectPath`, `assets` and `color` (each optional or null). Replies the export's
// summary, or "<code>: <message>".
void wrap_export_pdf(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, options, args.required<export_engine::pdf::PdfExportOptions>("options"));
    CORVANE_TRY_ARG(invoke, scope, args.optional<export_engine::ExportScope>("scope"));
    CORVANE_TRY_ARG(invoke, progress, args.channel("progress"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, color_spec, args.optional<color::OutputColorSpec>("color"));
    CORVANE_TRY_ARG(invoke, read_roots, args.state<project_engine::read_roots::ActiveReadRoots>("read_roots"));
    CORVANE_TRY_ARG(invoke, flags, args.state<AppFlags>("flags"));

    // Every path is checked before anything else happens.
    auto target = guard::ensure_allowed_path(path, guard::extensions::kPdf);
    if (!target) return reply_error(invoke, target.error());
    // Rewrites the path inside `options.logo_watermark`, so this must run before `options` reaches
    // the writer. `logo` looks unused afterwards but has to stay in scope, because it holds what
    // the new path refers to.
    auto logo = check_export_reads(project_path, assets, options.logo_watermark);
    if (!logo) return reply_error(invoke, logo.error());

    // Starts after the path checks, so a refused path is not counted as a running export. Its
    // scope is the rest of the wrapper, early returns included.
    const ExportActivityGuard activity(flags);
    auto held = build_held_asset_index(album, project_path, assets, thumbnail_lookup_of(invoke), read_roots.snapshot());
    if (!held) return reply_error(invoke, CommandError(held.error()));
    // A reference into `held`, which therefore must not be moved or reset before the writer has
    // finished.
    const preflight::assets::AssetIndex& index = *held;
    if (auto gate = ensure_analysed_preflight(album, index, project_path); !gate)
        return reply_error(invoke, CommandError(gate.error()));
    options.metadata = studio_metadata_fallback(options.metadata);
    // Has to live until the writer returns, since the writer is given this job's flag.
    const ExportJob job(jobs, JobKind::Export);

    auto pipeline = export_output_pipeline(color_spec);
    if (!pipeline) return reply_error(invoke, CommandError(std::move(pipeline.error())));

    // If the folder did not exist at the check, -1 stands in for its descriptor and the target
    // still carries the path. The descriptor is taken from `target`, which must stay alive through
    // the write.
    const export_engine::pdf::PdfTarget pdf_target{path, target->folder_exists() ? target->dir_fd() : -1,
                                                   target->name()};
    // Captures `progress` by reference, which holds because the writer is called from this same
    // scope and returns its summary before the wrapper ends.
    const export_engine::ProgressSink sink = [&progress](const ExportProgress& record) {
        progress.send(json::to_value(record));
    };
    auto summary = export_engine::pdf::export_pdf_scoped_with_progress_and_color(
        album, pdf_target, options, index, scope, sink, job.flag.flag(), &*pipeline);
    reply(invoke, std::move(summary));
}

// cancel_export: no arguments; stops every export and collect job running now and replies
// null.
void wrap_cancel_export(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    // The export queue runs collects among its exports, so its cancel stops those too.
    jobs.cancel(JobKind::Export);
    jobs.cancel(JobKind::Collect);
    invoke.reply.ok(nullptr);
}

// Cancelling has to stay AtOnce: as a task it could wait for a worker behind the very exports it
// is meant to stop.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"cancel_export", CommandMode::AtOnce, wrap_cancel_export},
    // Renders every page and writes the whole file.
    {"export_pdf", CommandMode::Task, wrap_export_pdf},
});

}  // namespace

std::span<const CommandRow> export_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
