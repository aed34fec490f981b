#pragma once

// The pieces of the export command frame every export command shares: the read checks of
// the project, the photos and the logo, the output colour pipeline, and the error replies.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "color/pipeline.hpp"
#include "commands/app_flags.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/dispatcher.hpp"
#include "commands/export_assets.hpp"
#include "commands/export_commands.hpp"
#include "export_engine/output_target.hpp"
#include "export_engine/watermark_logo.hpp"
#include "path_guard/path_guard.hpp"
#include "preflight/assets.hpp"
#include "project_engine/active_read_roots.hpp"

namespace folio_harbor::commands {

// Checks the project file, every asset path and the logo picture (a blank logo path is not
// checked). A checked logo path becomes the descriptor path of its guard, which the result
// holds for as long as the logo is to be read.
[[nodiscard]] std::expected<std::optional<path_guard::GuardedPath>, path_guard::GuardError> check_export_reads(
    const std::optional<std::string>& project_path,
    const std::optional<std::vector<preflight::assets::ExportAsset>>& assets,
    std::optional<export_engine::watermark_logo::LogoWatermark>& logo);

// The export's output pipeline (sRGB working space, profiles from the data folder), or the
// reply text of its error.
[[nodiscard]] std::expected<color::OutputPipeline, std::string> export_output_pipeline(
    const std::optional<color::OutputColorSpec>& color_spec);

// The checked file as an export's target: written through the held folder when that folder
// existed at the check, else by its path (which then reports the missing folder).
[[nodiscard]] export_engine::OutputTarget output_of(const path_guard::GuardedPath& target);

// The frame of the exports with an output pipeline, after their output check: the read
// checks (project, photos, logo), the export-activity count, the asset index, the
// preflight gate with the album's analyses, the studio metadata and the pipeline; then
// `write(index, pipeline)`, whose result is replied.
template <typename Options, typename Write>
void run_export_frame(Invoke& invoke, Options& options, const domain::album::Album& album,
                      const std::optional<std::string>& project_path,
                      const std::optional<std::vector<preflight::assets::ExportAsset>>& assets,
                      const std::optional<color::OutputColorSpec>& color_spec, Write&& write) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, read_roots, args.state<project_engine::read_roots::ActiveReadRoots>("read_roots"));
    CORVANE_TRY_ARG(invoke, flags, args.state<AppFlags>("flags"));
    auto logo = check_export_reads(project_path, assets, options.logo_watermark);
    if (!logo) return reply_error(invoke, logo.error());

    const ExportActivityGuard activity(flags);
    auto held = build_held_asset_index(album, project_path, assets, nullptr, read_roots.snapshot());
    if (!held) return reply_error(invoke, CommandError(held.error()));
    const preflight::assets::AssetIndex& index = *held;
    if (auto gate = ensure_analysed_preflight(album, index, project_path); !gate)
        return reply_error(invoke, CommandError(gate.error()));
    options.metadata = studio_metadata_fallback(options.metadata);
    auto pipeline = export_output_pipeline(color_spec);
    if (!pipeline) return reply_error(invoke, CommandError(std::move(pipeline.error())));
    reply(invoke, write(index, *pipeline));
}

}  // namespace folio_harbor::commands
