#pragma once

// The front door of the rasterizer: one spread, one page, the cover, or a region of a
// spread of the album turned into straight RGBA at a resolution. Every entry point checks
// the cancel flag and the index, computes the canvas frame, opens a RenderSession with a
// transparent premultiplied canvas of that frame's pixel size, paints the background, paints
// the elements in plan order, and converts the canvas to straight alpha once, in place. No
// partial picture leaves on any error. They run on the caller's thread; the element loop adds
// the two prefetch threads of its photos for as long as it runs.
//
// A canvas is at most 32,767 pixels a side (the 2D library's limit; a 606 mm spread at
// 1200 dpi is 28,630 px); larger ones, and canvases that cannot be allocated, are
// InvalidGeometry "invalid canvas size".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "domain/album/album.hpp"
#include "domain/album/lab_selection.hpp"
#include "rasterizer/cancel.hpp"
#include "rasterizer/decode.hpp"
#include "rasterizer/geometry.hpp"
#include "rasterizer/photo_source.hpp"
#include "rasterizer/plan.hpp"
#include "rasterizer/prefetch.hpp"
#include "rasterizer/rasterize_error.hpp"
#include "rasterizer/text/pixmap.hpp"

namespace folio_harbor::rasterizer {

struct RenderOptions {
    // Only plan[start..end) is painted; the background only when start is 0.
    std::optional<std::pair<std::size_t, std::size_t>> op_range;
    // Output sharpening of the photos drawn; medium off sharpens nothing.
    domain::album::OutputSharpening sharpening;
    // Text elements give only their drop shadows (the raster underlay under vector text).
    bool text_shadow_only = false;
    // Print renders: each JPEG photo is decoded at the smallest scale that still reaches the
    // size it is shown at (see DecodeNeed); previews keep full-size decodes.
    bool reduced_decode = false;
    // The page's prefetcher when the caller renders the same page in several op ranges (see
    // start_page_prefetch); else each render starts its own.
    std::shared_ptr<PhotoPrefetcher> page_prefetcher;
};

// The working state of one entry-point call.
struct RenderSession {
    Pixmap canvas;  // premultiplied, created transparent
    std::string background_colour = "#FFFFFF";
    const PhotoSource* photo_source = nullptr;
    PhotoCache photos;
    CanvasFrame frame;
    CancelFlag cancel = nullptr;
    std::uint32_t dpi = 0;
    domain::album::OutputSharpening sharpening;
    // Started by the entry points before the background is painted, so that the first photos
    // decode meanwhile; the element loop takes it over (or starts its own).
    std::unique_ptr<PhotoPrefetcher> prefetcher;
    // A prefetcher shared with the other renders of the page, used instead and left running.
    std::shared_ptr<PhotoPrefetcher> page_prefetcher;

    [[nodiscard]] static std::expected<RenderSession, RasterizeError> open(const PhotoSource& photo_source,
                                                                           std::uint32_t dpi, const CanvasFrame& frame,
                                                                           domain::album::OutputSharpening sharpening,
                                                                           CancelFlag cancel);
};

struct RasterizedSpread {
    std::vector<std::uint8_t> pixels;  // straight RGBA, width x height
    CanvasFrame frame;                 // for a region: the snapped region
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t dpi = 0;
};

struct RasterizedCover {
    std::vector<std::uint8_t> pixels;
    CanvasFrame frame;
    domain::album::CoverGeometryMm geometry;  // to find the panels in the picture
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t dpi = 0;
};

// The whole spread with its bleed.
// One prefetcher over the photos of every op of `elements`, in plan order, for a caller that
// renders the same page in several op ranges one after the other: each render takes its photos
// from it in turn, so the photos of the next range decode (on the same two threads, as many
// ahead) while the previous range is still painted or encoded. Print decode sizes when
// `reduced_decode`, from all the photo's uses.
// With `strips`, the photos are decoded in the order strips of that frame from the top use
// them (see rasterize_in_strips).
[[nodiscard]] std::shared_ptr<PhotoPrefetcher> start_page_prefetch(
    const std::vector<domain::album::SpreadElement>& elements, std::uint32_t dpi, const PhotoSource& photos,
    bool reduced_decode, const CanvasFrame* strips = nullptr);

// A spread, or the cover, painted a strip of rows at a time from the top.
struct StripSelection {
    std::size_t spread_index = 0;
    bool cover = false;
};
struct StripPicture {
    CanvasFrame frame;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The columns [content_left, content_right) outside which no strip has a visible pixel.
    std::uint32_t content_left = 0;
    std::uint32_t content_right = 0;
};
// The columns [first, last) of straight RGBA rows holding every pixel whose alpha is not 0;
// (width, 0) when there is none.
[[nodiscard]] std::pair<std::uint32_t, std::uint32_t> visible_columns(std::span<const std::uint8_t> rgba,
                                                                      std::uint32_t width, std::uint32_t height);
// Straight RGBA rows [top, top + rows) of the picture, as they are made; the bytes are the
// sink's only for the call.
using StripSink = std::function<std::expected<void, RasterizeError>(
    const StripPicture& picture, std::span<const std::uint8_t> rgba, std::uint32_t top, std::uint32_t rows)>;
// The frame the strips paint, or none when the selection is painted whole (a background other
// than a colour; a shape or text casting a drop shadow, which is cast from its whole layer).
[[nodiscard]] std::optional<CanvasFrame> strips_frame(const domain::album::Album& album,
                                                      const StripSelection& selection);
// The pixels of rasterize_spread (or rasterize_cover) with the same options, handed to the sink
// in strips of `strip_rows` rows: only a strip and the image elements it crosses (each
// resampled once) are held, never the whole canvas. A selection the strips cannot paint is
// rendered whole and handed over in the same strips. A sink's error ends the render with it.
[[nodiscard]] std::expected<StripPicture, RasterizeError> rasterize_in_strips(
    const domain::album::Album& album, const StripSelection& selection, std::uint32_t dpi, const PhotoSource& photos,
    const RenderOptions& options, CancelFlag cancel, std::uint32_t strip_rows, const StripSink& sink);

[[nodiscard]] std::expected<RasterizedSpread, RasterizeError> rasterize_spread(
    const domain::album::Album& album, std::size_t spread_index, std::uint32_t dpi, const PhotoSource& photos,
    const RenderOptions& options, CancelFlag cancel = nullptr);
// One page with bleed on all sides; the background is cut from the whole sheet so that it
// runs on across the fold.
[[nodiscard]] std::expected<RasterizedSpread, RasterizeError> rasterize_page(
    const domain::album::Album& album, std::size_t spread_index, domain::album::PageSide side, std::uint32_t dpi,
    const PhotoSource& photos, const RenderOptions& options, CancelFlag cancel = nullptr);
// The cover; its background, or the album's colour when it has none.
[[nodiscard]] std::expected<RasterizedCover, RasterizeError> rasterize_cover(const domain::album::Album& album,
                                                                             std::uint32_t dpi,
                                                                             const PhotoSource& photos,
                                                                             const RenderOptions& options,
                                                                             CancelFlag cancel = nullptr);
// A rectangle of the spread in millimetres, snapped to the sheet's pixel grid first.
[[nodiscard]] std::expected<RasterizedSpread, RasterizeError> rasterize_spread_region(
    const domain::album::Album& album, std::size_t spread_index, std::uint32_t dpi, const PhotoSource& photos,
    const RenderOptions& options, const CanvasFrame& region);

// The element loop: prefetches the plan's photos (or takes over the session's prefetcher),
// paints each op in order (the flag is read before each), and releases each photo after its
// last use.
[[nodiscard]] std::expected<void, RasterizeError> render_ops(RenderSession& session, const RenderPlan& ops,
                                                             bool text_shadow_only);

// The background pixmap of a frame: the kinds of draw_spread_background, with an image
// background's photo fitted, resampled, sharpened and laid on the paper colour.
[[nodiscard]] std::expected<Pixmap, RasterizeError> background_pixmap(RenderSession& session,
                                                                      const domain::album::SpreadBackground& background,
                                                                      const CanvasFrame& frame);

// Each whole pixel (r, g, b, a) becomes ((c*a + 127) / 255 for each colour, a); a trailing
// partial pixel is dropped.
[[nodiscard]] std::vector<std::uint8_t> straight_to_premultiplied(std::span<const std::uint8_t> bytes);
// The same in place, over the pool.
void premultiply_in_place(std::span<std::uint8_t> bytes);

// Converts in place: alpha 0 clears the colour, alpha 255 keeps the pixel, otherwise each
// colour becomes min(255, (c*255 + a/2) / a). The flag is read before every pixel whose index
// is a multiple of 262,144; once set, the buffer is released and Cancelled returned.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, RasterizeError> premultiplied_to_straight_cancellable(
    std::vector<std::uint8_t> bytes, CancelFlag cancel);

}  // namespace folio_harbor::rasterizer
