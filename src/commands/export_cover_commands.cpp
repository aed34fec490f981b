#include "commands/export_cover_commands.hpp"

#include <fcntl.h>

#include <array>

#include "commands/export_frame.hpp"
#include "export_engine/cover_template.hpp"
#include "export_engine/pdf/document.hpp"

namespace folio_harbor::commands {

namespace guard = path_guard;

namespace {

// `album`, `path` (a .pdf file), `options`, `projectPath`, `assets`, `color`. Replies the PDF
// summary.
void wrap_export_cover_pdf(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, options, args.required<export_engine::pdf::PdfExportOptions>("options"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<preflight::assets::ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, color_spec, args.optional<color::OutputColorSpec>("color"));
    auto target = guard::ensure_allowed_path(path, guard::extensions::kPdf);
    if (!target) return reply_error(invoke, target.error());
    run_export_frame(invoke, options, album, project_path, assets, color_spec,
                     [&](const auto& index, const auto& pipeline) {
                         return export_engine::pdf::export_cover_pdf_with_color(album, output_of(*target), options,
                                                                                index, &pipeline);
                     });
}

// `path` (a png, jpg, jpeg, tif, tiff or psd file to read). Replies the template picture as
// a PNG data address with its shown and source sizes, or "cover_template_…: " and the text.
void wrap_load_cover_template(Invoke& invoke) {
    namespace cover_template = export_engine::cover_template;
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    auto source = guard::ensure_allowed_read_path(path, guard::extensions::kCoverTemplate);
    if (!source) return reply_error(invoke, source.error());
    // The checked file itself, whatever its name holds now; never waiting on a FIFO.
    auto opened = source->reopen(O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!opened) {
        const cover_template::CoverTemplateError error{cover_template::CoverTemplateError::Kind::Unreadable,
                                                       opened.error().description()};
        return reply_error(invoke, CommandError(error.reply_text()));
    }
    auto loaded = cover_template::load_cover_template_from(opened->get(), cover_template::template_extension(path));
    if (!loaded) return reply_error(invoke, CommandError(loaded.error().reply_text()));
    invoke.reply.ok(json::to_value(*loaded));
}

constexpr std::array kRows = std::to_array<CommandRow>({
    // Renders the cover and writes the one-page file on a worker.
    {"export_cover_pdf", CommandMode::Task, wrap_export_cover_pdf},
    // Decodes and scales the template on a worker.
    {"load_cover_template", CommandMode::Task, wrap_load_cover_template},
});

}  // namespace

std::span<const CommandRow> export_cover_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
