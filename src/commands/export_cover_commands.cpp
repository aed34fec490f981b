#include "commands/export_cover_commands.hpp"

#include <array>

#include "commands/export_frame.hpp"
#include "export_engine/pdf/document.hpp"

namespace folio_harbor::commands {

namespace guard = path_guard;

namespace {

constexpr std::array kRows = std::to_array<CommandRow>({
    // Renders the cover and writes the one-page file on a worker.
    {"export_cover_pdf", CommandMode::Task, wrap_export_cover_pdf},
});

}  // namespace

void wrap_export_cover_pdf(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, album, args.required<domain::album::Album>("album"));
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, options, args.required<export_engine::pdf::PdfExportOptions>("options"));
    CORVANE_TRY_ARG(invoke, project_path, args.optional<std::string>("projectPath"));
    CORVANE_TRY_ARG(invoke, assets, args.optional<std::vector<export_engine::assets::ExportAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, color_spec, args.optional<color::OutputColorSpec>("color"));
    auto target = guard::ensure_allowed_path(path, guard::extensions::kPdf);
    if (!target) return refuse_path(invoke, target.error());
    run_export_frame(
        invoke, options, album, project_path, assets, color_spec, [&](const auto& index, const auto& pipeline) {
            const export_engine::pdf::PdfTarget pdf_target{path, target->folder_exists() ? target->dir_fd() : -1,
                                                           target->name()};
            return export_engine::pdf::export_cover_pdf_with_color(album, pdf_target, options, index, &pipeline);
        });
}

std::span<const CommandRow> export_cover_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
