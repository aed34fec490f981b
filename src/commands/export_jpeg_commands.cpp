/*
 * Serves four commands that render album spreads, single pages or the cover to JPEG files. A
 * handler reads its arguments, has the output path or folder checked, and gives run_export_frame a
 * callback; the frame supplies the asset index and the output pipeline, and the callback joins
 * them with the handler's arguments in a call to the JPEG engine. The callbacks capture the
 * handler's locals by reference, so they may run only while that handler is on the stack. The
 * folder export adds a progress channel and a job whose flag carries a cancel to the engine.
 */
#include "commands/export_jpeg_commands.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/app_flags.hpp"
#include "commands/args.hpp"
#include "commands/export_assets.hpp"
#include "commands/export_commands.hpp"
#include "commands/export_frame.hpp"
#include "commands/export_job.hpp"
#include "domain/spread/enum_codec.hpp"
#include "export_engine/jpeg_export.hpp"
#include "path_guard/path_guard.hpp"
#include "project_engine/active_read_roots.hpp"

namespace folio_harbor::commands {

using export_engine::ExportProgress;
using export_engine::jpeg::JpegExportOptions;
using preflight::assets::ExportAsset;

namespace guard = path_guard;

namespace {

// `album`, `spreadIndex`, `path`, `options`, then `projectPath`, `assets`, `color` (each
// optional). Replies the file's summary.
void wrap_export_spread_jpeg(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, spread_index, args.required<std::uint64_t>("spreadIndex"));
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, options, args.required<JpegExportOptions>("options"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, color_spec, args.optional<color::OutputColorSpec>("color"));
    // The output is checked before the frame starts, so a refused path is answered without an
    // index built or a pixel rendered. The checked `target` stays a local here because the
    // callback takes its output from it through output_of while the engine runs.
    auto target = guard::ensure_allowed_path(path, guard::extensions::kJpeg);
    if (!target) return reply_error(invoke, target.error());
    run_export_frame(invoke, options, album, project_path, assets, color_spec,
                     [&](const auto& index, const auto& pipeline) {
                         return export_engine::jpeg::export_spread_jpeg_with_color(
                             album, spread_index, output_of(*target), options, index, pipeline);
                     });
}

// As export_spread_jpeg with `side` ("left" or "right") after `spreadIndex`.
void wrap_export_page_jpeg(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, spread_index, args.required<std::uint64_t>("spreadIndex"));
    // Decoded to a PageSide along with the other arguments, so the engine gets an enum value and
    // has no text to interpret.
    CORVANE_TRY_ARG(invoke, side, args.required<domain::album::PageSide>("side"));
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, options, args.required<JpegExportOptions>("options"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, color_spec, args.optional<color::OutputColorSpec>("color"));
    auto target = guard::ensure_allowed_path(path, guard::extensions::kJpeg);
    if (!target) return reply_error(invoke, target.error());
    run_export_frame(invoke, options, album, project_path, assets, color_spec,
                     [&](const auto& index, const auto& pipeline) {
                         return export_engine::jpeg::export_page_jpeg_with_color(
                             album, spread_index, side, output_of(*target), options, index, pipeline);
                     });
}

// `album`, `outputDir`, `options`, `scope` (or null), `progress` (a channel), `projectPath`,
// `assets`, `color`, `fileNameTemplate` (or null). Replies the export summary; a cancel is a
// summary with `cancelled` true.
void wrap_export_all_spreads_jpeg(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, output_dir, args.required<std::string>("outputDir"));
    CORVANE_TRY_ARG(invoke, options, args.required<JpegExportOptions>("options"));
    // An absent scope stays an empty optional and goes to the engine in that form; the PSD export,
    // by contrast, turns it into scope::All itself.
    CORVANE_TRY_ARG(invoke, scope, args.optional<export_engine::ExportScope>("scope"));
    CORVANE_TRY_ARG(invoke, progress, args.channel("progress"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, color_spec, args.optional<color::OutputColorSpec>("color"));
    CORVANE_TRY_ARG(invoke, file_template, args.optional<std::string>("fileNameTemplate"));
    auto folder = guard::ensure_allowed_directory(output_dir);
    if (!folder) return reply_error(invoke, folder.error());
    // Started before the frame, so a stop that arrives while the frame is still preparing has
    // already raised the flag when the engine first polls it. The engine gets the flag's address,
    // so `job` has to outlive the run_export_frame call.
    const ExportJob job(jobs, JobKind::Export);
    // Turns a progress record into JSON for the channel. It refers to `progress` by reference and
    // must not be kept beyond this call.
    const export_engine::ProgressSink sink = [&progress](const ExportProgress& record) {
        progress.send(json::to_value(record));
    };
    run_export_frame(invoke, options, album, project_path, assets, color_spec,
                     [&](const auto& index, const auto& pipeline) {
                         return export_engine::jpeg::export_all_spreads_jpeg_scoped_with_template_and_color(
                             album, output_dir, options, index, scope, file_template, sink, job.flag.flag(), pipeline);
                     });
}

// `album`, `path`, `options`, `projectPath`, `assets`, `color`. Replies the file's summary.
void wrap_export_cover_jpeg(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, options, args.required<JpegExportOptions>("options"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, color_spec, args.optional<color::OutputColorSpec>("color"));
    // As for a spread or a page, one file is written, so it is the file path that is checked and
    // not a folder.
    auto target = guard::ensure_allowed_path(path, guard::extensions::kJpeg);
    if (!target) return reply_error(invoke, target.error());
    run_export_frame(invoke, options, album, project_path, assets, color_spec,
                     [&](const auto& index, const auto& pipeline) {
                         // No sink and no cancel flag are passed: once started, a cover runs to
                         // its summary or its error.
                         return export_engine::jpeg::export_cover_jpeg_with_color(album, output_of(*target), options,
                                                                                  index, pipeline);
                     });
}

// The names are the ones a caller invokes, so renaming a row breaks its callers. The handlers
// render whole images, and Task mode keeps that work off the thread that dispatches commands.
constexpr std::array kRows = std::to_array<CommandRow>({
    // Each renders and writes its file(s) on a worker.
    {"export_spread_jpeg", CommandMode::Task, wrap_export_spread_jpeg},
    {"export_page_jpeg", CommandMode::Task, wrap_export_page_jpeg},
    {"export_all_spreads_jpeg", CommandMode::Task, wrap_export_all_spreads_jpeg},
    {"export_cover_jpeg", CommandMode::Task, wrap_export_cover_jpeg},
});

}  // namespace

// The span points into a constexpr array with static storage, so the caller may keep it for the
// life of the program.
std::span<const CommandRow> export_jpeg_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
