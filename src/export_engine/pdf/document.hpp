#pragma once

// The print PDF of an album: the entry points, the document builder and the seam through
// which it asks for the pictures of a page's layers.
//
// Object numbers are fixed: 1 the catalog, 2 the page tree, 3 the output profile's ICC
// stream, 4 the document information, 5 the XMP stream; from 6 on, per page, its page
// object, its content stream and the image objects made for it. The objects are written
// in that order, page by page, straight into the output: a page's pictures are dropped as
// soon as they are in the file, and only the object offsets and the stamps' numbers are
// kept across pages.
//
// Text elements are drawn into the page pictures by the rasterizer; the document embeds
// no fonts yet.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "color/pipeline.hpp"
#include "domain/album/album.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/pdf/layers.hpp"
#include "export_engine/pdf/options.hpp"
#include "export_engine/pdf/pdf_writer.hpp"
#include "export_engine/progress.hpp"
#include "export_engine/scope.hpp"
#include "preflight/assets.hpp"
#include "rasterizer/prefetch.hpp"
#include "rasterizer/spread.hpp"

namespace folio_harbor::export_engine::pdf {

// Millimetres to points, as a 32-bit float, and the margin around every page's bleed area.
inline constexpr float kPointsPerMm = 2.8346457F;
inline constexpr float kPageMargin = 18.0F;
inline constexpr float kCropMarkLength = 8.503937F;

// A rendered layer: straight RGBA and the rectangle of the drawing plane it shows.
struct LayerRaster {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    rasterizer::CanvasFrame frame;
};

using OpRange = std::optional<std::pair<std::size_t, std::size_t>>;

// Renders the background (for a range starting at 0, or no range) and the operations in
// the range of a page's sorted plan, texts with their shadows only (the glyphs are live
// text); a cancel ends it with "cancelled".
class LayerRenderer {
public:
    virtual ~LayerRenderer() = default;
    [[nodiscard]] virtual std::expected<LayerRaster, ExportError> render(const PageDef& page, OpRange range) const = 0;
    // The same picture handed to `sink` in strips of about `strip_rows` rows from the top, so
    // that it need not be held whole; by default the whole render, cut.
    [[nodiscard]] virtual std::expected<rasterizer::StripPicture, ExportError> render_strips(
        const PageDef& page, OpRange range, std::uint32_t strip_rows, const rasterizer::StripSink& sink) const;
    // Brackets the renders of one page in several ranges, so that the photos of a later range
    // may be decoded while an earlier one is still painted or encoded.
    virtual void begin_page(const PageDef&) const {}
    virtual void end_page() const {}
};

// The rasterizer's renders of the album, photos through the asset index.
class RasterizerLayers final : public LayerRenderer {
public:
    RasterizerLayers(const domain::album::Album& album, const preflight::assets::AssetIndex& assets, std::uint32_t dpi,
                     domain::album::OutputSharpening sharpening, const std::atomic<bool>* cancel)
        : album_(album), assets_(assets), dpi_(dpi), sharpening_(sharpening), cancel_(cancel) {}
    [[nodiscard]] std::expected<LayerRaster, ExportError> render(const PageDef& page, OpRange range) const override;
    [[nodiscard]] std::expected<rasterizer::StripPicture, ExportError> render_strips(
        const PageDef& page, OpRange range, std::uint32_t strip_rows, const rasterizer::StripSink& sink) const override;
    void begin_page(const PageDef& page) const override;
    void end_page() const override { page_prefetcher_.reset(); }

private:
    // The photos of the page begun, one prefetcher for all its ranges.
    mutable std::shared_ptr<rasterizer::PhotoPrefetcher> page_prefetcher_;
    const domain::album::Album& album_;
    const preflight::assets::AssetIndex& assets_;
    std::uint32_t dpi_;
    domain::album::OutputSharpening sharpening_;
    const std::atomic<bool>* cancel_;
};

struct BuildContext {
    const domain::album::Album& album;
    const PdfExportOptions& options;
    const LayerRenderer& layers;
    const ProgressSink& progress;
    const std::atomic<bool>* cancel = nullptr;
    // Null: no conversion, the built-in sRGB profile embedded.
    const color::OutputPipeline* pipeline = nullptr;
};

// The eight crop-mark segments (from, to) of a trim rectangle in points.
struct Segment {
    float x0, y0, x1, y1;
    friend bool operator==(const Segment&, const Segment&) = default;
};
[[nodiscard]] std::vector<Segment> crop_mark_segments(float x0, float y0, float x1, float y1, float length);

// The writers' own check: the preflight without analyses or acknowledgements; its blocking
// codes, joined by ", ", refuse the export with "preflight_blocked".
[[nodiscard]] std::expected<void, ExportError> ensure_preflight(const domain::album::Album& album,
                                                                const preflight::assets::AssetIndex& assets);

// The pages of a scoped export, in scope order (left before right in page mode), the
// cover last when asked for and present.
[[nodiscard]] std::vector<PageDef> scoped_pages(const domain::album::Album& album,
                                                const std::vector<std::size_t>& spreads,
                                                const PdfExportOptions& options);

// Writes the whole document into `output`; its error ends the build with nothing useful
// written.
[[nodiscard]] std::expected<void, ExportError> build_pdf(const BuildContext& context, const std::vector<PageDef>& pages,
                                                         PdfOutput& output);

// The export of a scope: checks, pages, the document streamed into a hidden temporary
// file beside the target, renamed over it only when the whole document is written and no
// cancel came. A failure or a cancel leaves no temporary file and the target untouched.
[[nodiscard]] std::expected<PdfExportSummary, ExportError> export_pdf_scoped_with_progress_and_color(
    const domain::album::Album& album, const PdfTarget& target, const PdfExportOptions& options,
    const preflight::assets::AssetIndex& assets, const std::optional<ExportScope>& scope, const ProgressSink& progress,
    const std::atomic<bool>* cancel, const color::OutputPipeline* pipeline);

// The same for a document already resolved to pages and layers (the entry points and tests),
// through `file_system` (null: the real one).
[[nodiscard]] std::expected<PdfExportSummary, ExportError> write_pdf_file(
    const BuildContext& context, const std::vector<PageDef>& pages, const PdfTarget& target,
    platform::fs::FileSystem* file_system = nullptr);

// The cover alone as a one-page PDF; no progress, and no cancel reaches it.
[[nodiscard]] std::expected<PdfExportSummary, ExportError> export_cover_pdf_with_color(
    const domain::album::Album& album, const PdfTarget& target, const PdfExportOptions& options,
    const preflight::assets::AssetIndex& assets, const color::OutputPipeline* pipeline);

}  // namespace folio_harbor::export_engine::pdf
