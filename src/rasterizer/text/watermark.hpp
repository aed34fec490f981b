#pragma once

// Watermarks over finished pictures: the photographer's text, either one large mark across
// the middle turned by 30 degrees (white on dark pictures, near-black on bright ones, chosen
// from the mean luma of the middle half) or a lattice of small white marks with a black
// shadow, each turned the same way. Sizes are millimetres of the picture's frame.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rasterizer/geometry.hpp"
#include "rasterizer/rasterize_error.hpp"
#include "rasterizer/text/pixmap.hpp"
#include "text_engine/shaping.hpp"

namespace folio_harbor::rasterizer {

struct RasterizedSpread;
struct RasterizedCover;

// The mark's text and how it is drawn (the export option of the same name).
struct WatermarkMark {
    std::string text;
    float opacity = 0.3f;
    bool tiled = false;
};

struct MarkLayout {
    text_engine::ShapedTextMm shaped;
    std::string colour;  // "#FFFFFF" or "#1A1A1A"
    double size_mm = 0;
    double box_width_mm = 0;
    double box_height_mm = 0;
    double left_mm = 0;
    double top_mm = 0;
    std::uint8_t red = 0, green = 0, blue = 0;
};

struct TiledMark {
    std::vector<std::pair<double, double>> centres;
    double size_mm = 0;
    double widest_mm = 0;
    text_engine::ShapedTextMm shaped;
    double box_width_mm = 0;
    std::string text;  // trimmed, as the tiles show it
};

// The mark's style (Inter 400, centred, line height 1.1, letter spacing 0.02 em) shaped at
// `size_mm` in a box; shaping errors are TextShape for "watermark".
[[nodiscard]] std::expected<text_engine::ShapedTextMm, RasterizeError> shape_mark(std::string_view text, double size_mm,
                                                                                  double box_width_mm,
                                                                                  double box_height_mm);

// The single mark: none for blank text.
[[nodiscard]] std::expected<std::optional<MarkLayout>, RasterizeError> watermark_layout(const CanvasFrame& frame,
                                                                                        std::string_view text,
                                                                                        double luma);
// The tile lattice: none for blank text, an empty frame or a text without width.
[[nodiscard]] std::expected<std::optional<TiledMark>, RasterizeError> tiled_mark(const CanvasFrame& frame,
                                                                                 std::string_view text);

// Mean luma (0..255) of the middle half over white, from fewer than 128 x 128 samples; 255
// for an empty or short picture.
[[nodiscard]] double mean_luma_of_pixmap(const Pixmap& canvas);
[[nodiscard]] double mean_luma_of_straight_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                std::uint32_t height);

// The single mark onto a premultiplied canvas; the luma is measured on it unless given.
[[nodiscard]] std::expected<void, RasterizeError> draw_watermark_with_luma(Pixmap& canvas, const CanvasFrame& frame,
                                                                           std::uint32_t dpi, std::string_view text,
                                                                           float opacity, std::optional<double> luma);
[[nodiscard]] std::expected<void, RasterizeError> draw_tiled_watermark(Pixmap& canvas, const CanvasFrame& frame,
                                                                       std::uint32_t dpi, std::string_view text,
                                                                       float opacity);
// One tile of the lattice centred at (x, y) frame millimetres: the mark turned 30 degrees about
// its centre, white over a black shadow 0.12 of the size down and right, the opacity clamped
// to [0, 1]. Exports that stamp the tiled style themselves draw the centres they keep.
[[nodiscard]] std::expected<void, RasterizeError> draw_tiled_mark(Pixmap& canvas, const CanvasFrame& frame,
                                                                  std::uint32_t dpi, const TiledMark& tile,
                                                                  double centre_x_mm, double centre_y_mm,
                                                                  float opacity);
// The tiled style when asked for, else the single mark.
[[nodiscard]] std::expected<void, RasterizeError> draw_watermark_mark_with_luma(
    Pixmap& canvas, const CanvasFrame& frame, std::uint32_t dpi, const WatermarkMark& mark, std::optional<double> luma);

// The mark over a finished picture, in place; on an error the picture is unchanged.
[[nodiscard]] std::expected<void, RasterizeError> apply_watermark(RasterizedSpread& picture, const WatermarkMark& mark);
[[nodiscard]] std::expected<void, RasterizeError> apply_watermark(RasterizedCover& picture, const WatermarkMark& mark);

}  // namespace folio_harbor::rasterizer
