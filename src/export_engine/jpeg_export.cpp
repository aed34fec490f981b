/*
 * Renders parts of an album and writes them as JPEG files, either one picture at a time or as a
 * run with one file per spread. Each public export first passes check_all, then hands the
 * rasterizer's result to finish, which stamps the marks and writes the file. The run over many
 * spreads gives for_each_spread_file a callback that renders, names and writes one spread, while
 * the walk itself owns the folder, the order, the cancel checks and the summary. Failures travel
 * back as ExportError values, and a cancelled run is a successful summary with a flag set.
 */
#include "export_engine/jpeg_export.hpp"

#include <chrono>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "export_engine/file_name.hpp"
#include "export_engine/watermark_logo.hpp"
#include "platform/fs/target_path.hpp"
#include "preferences/file_name_template.hpp"
#include "preflight/preflight_run.hpp"
#include "rasterizer/spread.hpp"
#include "rasterizer/text/watermark.hpp"

namespace folio_harbor::export_engine::jpeg {

namespace {

using domain::album::Album;
using domain::album::PageSide;

// Only the sharpening comes from the caller. Reduced decoding is switched on for every JPEG
// export, and the other render options keep their defaults.
rasterizer::RenderOptions render_options(const JpegExportOptions& options) {
    rasterizer::RenderOptions render;
    render.sharpening = options.sharpening;
    render.reduced_decode = true;
    return render;
}

// The options are tested first, so when both the options and the album are at fault the caller
// hears about the options. The exports call this before they render or create anything, so a
// refusal here leaves no folder or file behind.
std::expected<void, ExportError> check_all(const Album& album, const JpegExportOptions& options,
                                           const preflight::assets::AssetIndex& assets) {
    if (auto checked = check_options(options); !checked) return checked;
    return ensure_preflight(album, assets);
}

// The logo, then the text watermark, on the straight picture.
template <typename Picture>
std::expected<void, ExportError> stamp_marks(Picture& picture, const JpegExportOptions& options) {
    // The order matters: where the two marks overlap, the text is drawn over the logo. A logo that
    // fails ends the stamping before any text is drawn.
    if (options.logo_watermark) {
        auto stamped = watermark_logo::apply_logo_watermark(picture.pixels, picture.width, picture.height,
                                                            *options.logo_watermark);
        if (!stamped) return stamped;
    }
    if (options.watermark) {
        const rasterizer::WatermarkMark mark{options.watermark->text, options.watermark->opacity,
                                             options.watermark->tiled};
        // The rasterizer has its own error type, so its failure is wrapped here, while a logo
        // error above goes back as it is.
        if (auto drawn = rasterizer::apply_watermark(picture, mark); !drawn)
            return std::unexpected(ExportError::rasterize(drawn.error()));
    }
    return {};
}

// The shared tail of the spread, page and cover exports. It is a template so that it accepts
// whatever picture type each rasterizer call returns, as long as that has pixels, width, height
// and dpi. It takes the render result by value because it moves the pixels out of it, and a failed
// render passes through as a wrapped error without touching the target.
template <typename Picture>
std::expected<JpegFileSummary, ExportError> finish(std::expected<Picture, rasterizer::RasterizeError> rendered,
                                                   const OutputTarget& target, const JpegExportOptions& options,
                                                   const color::OutputPipeline& pipeline) {
    if (!rendered) return std::unexpected(ExportError::rasterize(rendered.error()));
    if (auto marked = stamp_marks(*rendered, options); !marked) return std::unexpected(std::move(marked.error()));
    // Stamping has to be done by now, since the pixel buffer leaves the rendered picture here
    // instead of being copied.
    Raster raster{std::move(rendered->pixels), rendered->width, rendered->height, rendered->dpi};
    return write_raster_jpeg(raster, target, options, pipeline);
}

}  // namespace

std::expected<void, ExportError> ensure_preflight(const Album& album, const preflight::assets::AssetIndex& assets) {
    const preflight::PreflightResult result = preflight::run_preflight_with_analysis(album, assets, nullptr, {});
    // This flag alone decides. The codes gathered below only serve the error text: two codes A and
    // B become "A, B".
    if (result.can_export) return {};
    std::string codes;
    for (const std::string& code : result.blocking_codes()) {
        if (!codes.empty()) codes += ", ";
        codes += code;
    }
    return std::unexpected(ExportError::preflight_blocked(codes));
}

std::string spread_file_name(const std::optional<std::string>& file_template, std::string_view slug,
                             std::uint64_t spread_number) {
    // The name is built by a callback so that the slug alone is shortened when the name has to
    // fit: the callback gets the cut slug and adds the number or template text around it. It
    // returns the name without the extension, which is passed separately.
    return platform::fs::fitted_file_name(slug, ".jpg", [&](std::string_view cut) {
        if (file_template)
            return preferences::file_name_template::render_file_name_template(*file_template, cut, spread_number);
        // Two digits is a minimum width, not a limit: slug "summer" gives "summer_spread_03" for
        // spread 3 and "summer_spread_123" for spread 123.
        return fmt::format("{}_spread_{:02}", cut, spread_number);
    });
}

std::expected<JpegFileSummary, ExportError> export_spread_jpeg_with_color(const Album& album, std::size_t spread_index,
                                                                          const OutputTarget& target,
                                                                          const JpegExportOptions& options,
                                                                          const preflight::assets::AssetIndex& assets,
                                                                          const color::OutputPipeline& pipeline) {
    if (auto checked = check_all(album, options, assets); !checked) return std::unexpected(std::move(checked.error()));
    // The index counts from zero and is tested after the gate, so an album that preflight blocks
    // reports that even when the index is out of range too.
    if (spread_index >= album.spreads.size()) return std::unexpected(ExportError::invalid_spread_index(spread_index));
    return finish(rasterizer::rasterize_spread(album, spread_index, options.dpi, assets, render_options(options)),
                  target, options, pipeline);
}

std::expected<JpegFileSummary, ExportError> export_page_jpeg_with_color(const Album& album, std::size_t spread_index,
                                                                        PageSide side, const OutputTarget& target,
                                                                        const JpegExportOptions& options,
                                                                        const preflight::assets::AssetIndex& assets,
                                                                        const color::OutputPipeline& pipeline) {
    if (auto checked = check_all(album, options, assets); !checked) return std::unexpected(std::move(checked.error()));
    // This must stay ahead of the next line, which indexes the spreads without a check of its own.
    if (spread_index >= album.spreads.size()) return std::unexpected(ExportError::invalid_spread_index(spread_index));
    const auto& spread = album.spreads[spread_index];
    // Only the requested side is looked at, so a spread with just a right page can still export
    // that page.
    const bool present = side == PageSide::Left ? spread.left_page.has_value() : spread.right_page.has_value();
    if (!present) return std::unexpected(ExportError::missing_page(spread_index, side));
    return finish(rasterizer::rasterize_page(album, spread_index, side, options.dpi, assets, render_options(options)),
                  target, options, pipeline);
}

std::expected<JpegFileSummary, ExportError> export_cover_jpeg_with_color(const Album& album, const OutputTarget& target,
                                                                         const JpegExportOptions& options,
                                                                         const preflight::assets::AssetIndex& assets,
                                                                         const color::OutputPipeline& pipeline) {
    // The cover has no index or side to test, so the gate is followed directly by the render.
    if (auto checked = check_all(album, options, assets); !checked) return std::unexpected(std::move(checked.error()));
    return finish(rasterizer::rasterize_cover(album, options.dpi, assets, render_options(options)), target, options,
                  pipeline);
}

std::expected<ExportSummary, ExportError> export_all_spreads_jpeg_scoped_with_template_and_color(
    const Album& album, const std::filesystem::path& output_dir, const JpegExportOptions& options,
    const preflight::assets::AssetIndex& assets, const std::optional<ExportScope>& scope,
    const std::optional<std::string>& file_template, const ProgressSink& progress, const std::atomic<bool>* cancel,
    const color::OutputPipeline& pipeline) {
    // The template is tested before the preflight run and before the folder is made, so a bad one
    // fails at once instead of at the first file name.
    if (file_template && !preferences::file_name_template::is_valid_file_name_template(*file_template))
        return std::unexpected(ExportError::invalid_file_name_template(*file_template));
    if (auto checked = check_all(album, options, assets); !checked) return std::unexpected(std::move(checked.error()));
    const std::string slug = file_name::slugify(album.settings.name);
    // No scope means all spreads. The callback captures by reference, which holds because the walk
    // calls it only before it returns.
    return for_each_spread_file(
        album, output_dir, scope.value_or(ExportScope{scope::All{}}), cancel,
        [&](std::size_t index, std::size_t place, std::size_t count) -> SpreadFileResult {
            // Labels and file names use the spread's own number, not its index in the album or its
            // place in the run.
            const std::uint64_t number = album.spreads[index].spread_number;
            // The count sent here is of finished files, so it is the place itself, and place + 1
            // once the file is written. For the second of three spreads the sink gets 1 of 3, then
            // 2 of 3.
            report_progress(progress, place, count, "rasterizing", fmt::format("Spread {}", number));
            auto rendered =
                rasterizer::rasterize_spread(album, index, options.dpi, assets, render_options(options), cancel);
            // A cancel inside the render becomes an empty result, which the walk records as a
            // cancelled run. This test must come before finish, which would wrap it like any other
            // render error and fail the whole run.
            if (!rendered && rendered.error().kind() == rasterizer::RasterizeError::Kind::Cancelled)
                return std::optional<std::string>{};
            const std::string name = spread_file_name(file_template, slug, number);
            auto written = finish(std::move(rendered), output_dir / name, options, pipeline);
            if (!written) return std::unexpected(std::move(written.error()));
            report_progress(progress, place + 1, count, "encoded", name);
            return std::move(written->path);
        });
}

void report_progress(const ProgressSink& progress, std::size_t completed, std::size_t total, std::string_view stage,
                     std::string_view label) {
    // An empty sink is allowed, and calling it untested would throw std::bad_function_call.
    if (progress) progress(ExportProgress::make(std::uint32_t(completed), std::uint32_t(total), stage, label));
}

std::expected<ExportSummary, ExportError> for_each_spread_file(
    const Album& album, const std::filesystem::path& output_dir, const ExportScope& scope,
    const std::atomic<bool>* cancel,
    const std::function<SpreadFileResult(std::size_t index, std::size_t place, std::size_t count)>& write) {
    std::error_code made;
    // The error_code overload reports failure without throwing. A folder that already exists is
    // not an error. The folder is made before the scope is resolved, so it remains even when the
    // scope turns out to be invalid.
    std::filesystem::create_directories(output_dir, made);
    if (made) return std::unexpected(ExportError::io_text(made.message()));
    auto indexes = scope.resolve(album);
    if (!indexes) return std::unexpected(std::move(indexes.error()));
    // A steady clock keeps the elapsed time right when the system time is changed. It starts after
    // the folder and scope work, so only the walk is timed.
    const auto started = std::chrono::steady_clock::now();
    ExportSummary summary;
    const std::size_t count = indexes->size();
    for (std::size_t place = 0; place < count; ++place) {
        // Tested before each spread, so a cancel set before the first one gives a cancelled
        // summary with no files. An empty scope skips the loop and gives an uncancelled one.
        if (rasterizer::is_cancelled(cancel)) {
            summary.cancelled = true;
            break;
        }
        auto written = write((*indexes)[place], place, count);
        // The result has two layers. The outer one holds an error, which ends the walk and drops
        // the summary; the inner one is empty when the writer was cancelled, which keeps the
        // summary with the files so far.
        if (!written) return std::unexpected(std::move(written.error()));
        if (!*written) {
            summary.cancelled = true;
            break;
        }
        summary.files.push_back(std::move(**written));
    }
    // Counts the files written, not the spreads asked for: a cancel after two of five gives 2.
    summary.spread_count = std::uint32_t(summary.files.size());
    summary.elapsed_ms = std::uint64_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    return summary;
}

}  // namespace folio_harbor::export_engine::jpeg
