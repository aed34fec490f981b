#pragma once

// The pieces of the export command frame every export command shares: the read checks of
// the project, the photos and the logo, the output colour pipeline, and the error replies.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "color/pipeline.hpp"
#include "commands/dispatcher.hpp"
#include "export_engine/assets.hpp"
#include "export_engine/watermark_logo.hpp"
#include "path_guard/path_guard.hpp"

namespace folio_harbor::commands {

// Checks the project file, every asset path and the logo picture (a blank logo path is not
// checked). A checked logo path becomes the descriptor path of its guard, which the result
// holds for as long as the logo is to be read.
[[nodiscard]] std::expected<std::optional<path_guard::GuardedPath>, path_guard::GuardError> check_export_reads(
    const std::optional<std::string>& project_path,
    const std::optional<std::vector<export_engine::assets::ExportAsset>>& assets,
    std::optional<export_engine::watermark_logo::LogoWatermark>& logo);

// The export's output pipeline (sRGB working space, profiles from the data folder), or the
// reply text of its error.
[[nodiscard]] std::expected<color::OutputPipeline, std::string> export_output_pipeline(
    const std::optional<color::OutputColorSpec>& color_spec);

// Replies the text as the error.
void reply_error_text(Invoke& invoke, std::string text);
// Replies a path guard refusal.
void refuse_path(Invoke& invoke, const path_guard::GuardError& error);

}  // namespace folio_harbor::commands
