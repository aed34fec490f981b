#pragma once

// The JPEG print exports: one spread, one page of a spread, the cover, or every spread of a
// scope into a folder. Each checks the options and the preflight gate, renders straight RGBA
// at the requested resolution, stamps the logo and then the text watermark, and writes the
// file with write_raster_jpeg (flattened, converted, one atomic write).

#include <atomic>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "color/pipeline.hpp"
#include "domain/album/album.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/jpeg.hpp"
#include "export_engine/progress.hpp"
#include "export_engine/scope.hpp"
#include "preflight/assets.hpp"

namespace folio_harbor::export_engine::jpeg {

// Nothing, or preflight_blocked with the blocking issue codes joined by ", " (no photo
// analyses, no acknowledgements, no lab).
[[nodiscard]] std::expected<void, ExportError> ensure_preflight(const domain::album::Album& album,
                                                                const preflight::assets::AssetIndex& assets);

// The file name of a spread in the folder: the template rendered for the slug and the spread
// number, or "<slug>_spread_<nn>", then ".jpg".
[[nodiscard]] std::string spread_file_name(const std::optional<std::string>& file_template, std::string_view slug,
                                           std::uint64_t spread_number);

// Sends one progress record when there is a sink.
void report_progress(const ProgressSink& progress, std::size_t completed, std::size_t total, std::string_view stage,
                     std::string_view label);

// What a per-spread writer answers: the file written, or none when a cancel stopped it.
using SpreadFileResult = std::expected<std::optional<std::string>, ExportError>;

// The walk of the exports that write one file per spread: the folder made with its parents,
// the scope resolved, then `write(spread index, place, count)` for each spread in order, a
// cancel seen before a spread or answered by the writer ending the walk as a cancelled
// summary. Files written before an error stay.
[[nodiscard]] std::expected<ExportSummary, ExportError> for_each_spread_file(
    const domain::album::Album& album, const std::filesystem::path& output_dir, const ExportScope& scope,
    const std::atomic<bool>* cancel,
    const std::function<SpreadFileResult(std::size_t index, std::size_t place, std::size_t count)>& write);

[[nodiscard]] std::expected<JpegFileSummary, ExportError> export_spread_jpeg_with_color(
    const domain::album::Album& album, std::size_t spread_index, const OutputTarget& target,
    const JpegExportOptions& options, const preflight::assets::AssetIndex& assets,
    const color::OutputPipeline& pipeline);

// A side the spread lacks is missing_page, found before anything is rendered.
[[nodiscard]] std::expected<JpegFileSummary, ExportError> export_page_jpeg_with_color(
    const domain::album::Album& album, std::size_t spread_index, domain::album::PageSide side,
    const OutputTarget& target, const JpegExportOptions& options, const preflight::assets::AssetIndex& assets,
    const color::OutputPipeline& pipeline);

[[nodiscard]] std::expected<JpegFileSummary, ExportError> export_cover_jpeg_with_color(
    const domain::album::Album& album, const OutputTarget& target, const JpegExportOptions& options,
    const preflight::assets::AssetIndex& assets, const color::OutputPipeline& pipeline);

// Every spread of the scope into the folder (made with its parents). A cancel, seen before a
// spread or inside its render, ends the run as a success with `cancelled` set; the files
// written before a failure stay.
[[nodiscard]] std::expected<ExportSummary, ExportError> export_all_spreads_jpeg_scoped_with_template_and_color(
    const domain::album::Album& album, const std::filesystem::path& output_dir, const JpegExportOptions& options,
    const preflight::assets::AssetIndex& assets, const std::optional<ExportScope>& scope,
    const std::optional<std::string>& file_template, const ProgressSink& progress, const std::atomic<bool>* cancel,
    const color::OutputPipeline& pipeline);

}  // namespace folio_harbor::export_engine::jpeg
