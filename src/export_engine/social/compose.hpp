#pragma once
// The raster primitives every social image is built from: one item (the cover's front panel
// or a spread) rendered at a long edge, cropping and Lanczos3 resampling, the soft shadow,
// colour text, the logo and text watermark stamps and the JPEG encoding.
//
// A Raster is straight RGBA; a Canvas is premultiplied RGBA, the form all drawing happens in,
// and becomes a Raster only through to_raster. "Round" sends halves away from zero and a
// float turned into an unsigned size saturates.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "domain/album/album.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/metadata.hpp"
#include "export_engine/progress.hpp"
#include "export_engine/watermark_logo.hpp"
#include "preflight/assets.hpp"
#include "rasterizer/text/pixmap.hpp"

namespace folio_harbor::export_engine::social {

// The cover (no index) or one spread by its zero-based index.
struct SocialItem {
    std::optional<std::size_t> spread;
    [[nodiscard]] static SocialItem cover() { return {}; }
    [[nodiscard]] static SocialItem spread_at(std::size_t index) { return SocialItem{index}; }
    [[nodiscard]] bool is_cover() const { return !spread.has_value(); }
    friend bool operator==(const SocialItem&, const SocialItem&) = default;
};

}  // namespace folio_harbor::export_engine::social

namespace folio_harbor::export_engine::social::compose {

using AssetContext = preflight::assets::AssetIndex;
using Canvas = rasterizer::Pixmap;

struct Raster {
    std::vector<std::uint8_t> pixels;  // straight RGBA, width × height × 4
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Fractions of the source's width and height.
struct CropRect {
    double x = 0, y = 0, width = 1, height = 1;
};

struct PixelBox {
    std::uint32_t left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

struct RectMm {
    double x = 0, y = 0, width = 0, height = 0;
};

inline constexpr std::uint32_t kMinLongEdge = 64, kMaxLongEdge = 6000;
inline constexpr std::uint32_t kMinDpi = 20, kMaxDpi = 1200;
inline constexpr std::uint32_t kMaxCanvasWidth = 536'870'911;

// Halves away from zero, saturating into 0..4,294,967,295 (NaN gives 0).
[[nodiscard]] std::uint32_t round_u32(double value);

// A transparent canvas, or "invalid {w}x{h} canvas" for a side of 0 or too wide a row.
[[nodiscard]] std::expected<Canvas, ExportError> make_canvas(std::uint32_t width, std::uint32_t height);

// The item's rectangle: the cover's front panel or the spread's trim rectangle.
[[nodiscard]] std::expected<RectMm, ExportError> item_rect_mm(const domain::album::Album& album, SocialItem item);
// The resolution render_item uses for a rectangle at a clamped long edge.
[[nodiscard]] std::uint32_t item_dpi(double width_mm, double height_mm, std::uint32_t long_edge);
[[nodiscard]] std::expected<Raster, ExportError> render_item(const domain::album::Album& album, SocialItem item,
                                                             std::uint32_t long_edge, const AssetContext& assets);

// The crop fractions in source pixels, as resample takes them.
[[nodiscard]] PixelBox crop_box(CropRect crop, std::uint32_t source_width, std::uint32_t source_height);
[[nodiscard]] std::expected<Canvas, ExportError> resample(const Raster& source, CropRect crop, std::uint32_t width,
                                                          std::uint32_t height);
// The whole picture shrunk to a long edge of at most `limit` (a copy when it already fits).
[[nodiscard]] std::expected<Raster, ExportError> downscale(const Raster& source, std::uint32_t limit);
// A copy of a block that lies inside the picture.
[[nodiscard]] Raster crop(const Raster& source, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                          std::uint32_t height);
[[nodiscard]] Raster to_raster(Canvas&& canvas);
// Source-over at an integer position, clipped.
void blit(Canvas& target, const Canvas& source, std::int64_t x, std::int64_t y);
// Every pixel set to the opaque colour.
void fill_canvas(Canvas& canvas, Rgb colour);

// The box a shadow covers on the canvas: [left, right) × [top, bottom); empty when the
// rectangle with its blur margin misses the canvas.
struct ShadowBox {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const ShadowBox&, const ShadowBox&) = default;
};
[[nodiscard]] ShadowBox shadow_box(std::uint32_t canvas_width, std::uint32_t canvas_height, float x, float y, float w,
                                   float h, std::uint32_t radius, float offset_down);
void soft_shadow(Canvas& canvas, float x, float y, float w, float h, std::uint32_t radius, float offset_down,
                 float opacity);

// "#rgb", "#rrggbb" or "#rrggbbaa" (alpha ignored), blanks around allowed; else
// invalid_social_options "colour <text>".
[[nodiscard]] std::expected<Rgb, ExportError> parse_hex(std::string_view text);

// The logo, then the text watermark (the picture taken as a 72 dpi page).
[[nodiscard]] std::expected<void, ExportError> stamp(Raster& raster,
                                                     const std::optional<watermark_logo::LogoWatermark>& logo,
                                                     const std::optional<Watermark>& watermark);
// Quality 92, sRGB profile, 72 dpi, the metadata; flattened over white.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ExportError> encode_jpeg(const Raster& raster,
                                                                                const ExportMetadata& metadata);

}  // namespace folio_harbor::export_engine::social::compose
