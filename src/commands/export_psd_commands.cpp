/*
 * Serves two commands that write layered PSD files, one for the spreads of a scope and one for the
 * cover. Both handlers check their output first and then call run_psd_frame, which checks the
 * inputs, builds the asset index, fills in the metadata, starts the job and calls the handler's
 * writer with the index and the cancel flag. The handler's options travel by reference through
 * both, so the metadata set by the frame is what the writer sees. Whatever the writer returns,
 * summary or error, becomes the reply.
 */
#include "commands/export_psd_commands.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_flags.hpp"
#include "commands/args.hpp"
#include "commands/export_assets.hpp"
#include "commands/export_commands.hpp"
#include "commands/export_frame.hpp"
#include "commands/export_job.hpp"
#include "export_engine/jpeg_export.hpp"
#include "export_engine/psd/psd_export.hpp"
#include "path_guard/path_guard.hpp"
#include "project_engine/active_read_roots.hpp"

namespace folio_harbor::commands {

using export_engine::ExportError;
using export_engine::ExportProgress;
using export_engine::psd::PsdExportOptions;
using preflight::assets::ExportAsset;

namespace guard = path_guard;

namespace {

// The frame after the output check: the read checks, the export-activity count, the asset
// index, the studio metadata and the job's cancel flag; then the writer's result is replied.
template <typename Write>
void run_psd_frame(Invoke& invoke, PsdExportOptions& options, const domain::album::Album& album,
                   const std::optional<std::string>& project_path,
                   const std::optional<std::vector<ExportAsset>>& assets, Write&& write) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, read_roots, args.state<project_engine::read_roots::ActiveReadRoots>("read_roots"));
    CORVANE_TRY_ARG(invoke, flags, args.state<AppFlags>("flags"));
    // check_export_reads also takes a watermark logo. These exports have none to offer, so an
    // empty one fills the place and the check covers the project and the assets.
    std::optional<export_engine::watermark_logo::LogoWatermark> no_logo;
    auto checked = check_export_reads(project_path, assets, no_logo);
    if (!checked) return reply_error(invoke, checked.error());

    // Taken after the checks, so a refused request is not counted as a running export, and held
    // until the function returns, on the error paths too.
    const ExportActivityGuard activity(flags);
    // `held` owns the index that the reference below points to and must stay in scope until the
    // writer is done. The null argument stands where the social export passes a thumbnail lookup.
    auto held = build_held_asset_index(album, project_path, assets, nullptr, read_roots.snapshot());
    if (!held) return reply_error(invoke, CommandError(held.error()));
    const preflight::assets::AssetIndex& index = *held;
    // An album that fails the preflight ends here, before a job exists and before the writer has
    // touched a file.
    if (auto gate = ensure_analysed_preflight(album, index, project_path); !gate)
        return reply_error(invoke, CommandError(gate.error()));
    // Has to come before write(): the callbacks captured this same options object by reference and
    // read its metadata when they run.
    options.metadata = studio_metadata_fallback(options.metadata);
    // Started after the index and the preflight, so the job spans the writing alone. `cancel`
    // points into it, which is why it lives until after the reply.
    const ExportJob job(jobs, JobKind::Export);
    auto result = write(index, job.flag.flag());
    reply(invoke, std::move(result));
}

// `album`, `outputDir`, `options`, `scope` (or null: all), `progress` (a channel),
// `projectPath`, `assets`, `fileNameTemplate`. Replies the export summary.
void wrap_export_psd(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, output_dir, args.required<std::string>("outputDir"));
    CORVANE_TRY_ARG(invoke, options, args.required<PsdExportOptions>("options"));
    CORVANE_TRY_ARG(invoke, scope, args.optional<export_engine::ExportScope>("scope"));
    CORVANE_TRY_ARG(invoke, progress, args.channel("progress"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, file_template, args.optional<std::string>("fileNameTemplate"));
    auto folder = guard::ensure_allowed_directory(output_dir);
    if (!folder) return reply_error(invoke, folder.error());
    const export_engine::ProgressSink sink = [&progress](const ExportProgress& record) {
        progress.send(json::to_value(record));
    };
    run_psd_frame(invoke, options, album, project_path, assets, [&](const auto& index, const auto* cancel) {
        // A null scope becomes scope::All here, so the writer is handed a definite scope.
        return export_engine::psd::export_spreads_psd(album, output_dir, options, index,
                                                      scope.value_or(export_engine::scope::All{}), file_template, sink,
                                                      cancel);
    });
}

// `album`, `path` (a .psd file), `options`, `projectPath`, `assets`. Replies the file summary.
void wrap_export_cover_psd(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, options, args.required<PsdExportOptions>("options"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    auto target = guard::ensure_allowed_path(path, guard::extensions::kPsd);
    if (!target) return reply_error(invoke, target.error());
    run_psd_frame(
        invoke, options, album, project_path, assets,
        [&](const auto& index, const auto* cancel) -> std::expected<export_engine::psd::PsdFileSummary, ExportError> {
            // Both ends are accepted: 150 and 600 pass, 149 and 601 are refused. The test sits in
            // the callback, so a bad path or a failed preflight is reported ahead of a bad
            // resolution.
            if (options.dpi < 150 || options.dpi > 600) return std::unexpected(ExportError::invalid_dpi(options.dpi));
            // The JPEG engine's preflight gate is applied as well as the frame's
            // ensure_analysed_preflight; its error is passed on as it is.
            if (auto gate = export_engine::jpeg::ensure_preflight(album, index); !gate)
                return std::unexpected(std::move(gate.error()));
            // Calls the single-surface writer directly. It takes the cancel flag but no progress
            // sink.
            return export_engine::psd::export_surface(album, export_engine::psd::CoverSurface{}, output_of(*target),
                                                      options, index, cancel);
        });
}

constexpr std::array kRows = std::to_array<CommandRow>({
    // Render every layer and write the files on a worker.
    {"export_psd", CommandMode::Task, wrap_export_psd},
    {"export_cover_psd", CommandMode::Task, wrap_export_cover_psd},
});

}  // namespace

std::span<const CommandRow> export_psd_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
