/*
 * Turns a cover front or a spread into pixels and supplies the steps for composing social images
 * from them. Two pixel forms run through it: Raster holds straight alpha and Canvas holds
 * premultiplied alpha. render_item yields a Raster, resample scales it into a Canvas, blit and
 * soft_shadow paint on a Canvas, and to_raster converts back for crop, stamp and encode_jpeg.
 * Handing pixels from one form to the other without these conversions would give wrong colours
 * wherever alpha is below 255.
 */
#include "export_engine/social/compose.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "color/pipeline.hpp"
#include "color/profiles.hpp"
#include "export_engine/jpeg.hpp"
#include "image_io/resample.hpp"
#include "rasterizer/effects_filters.hpp"
#include "rasterizer/spread.hpp"
#include "rasterizer/text/color.hpp"
#include "rasterizer/text/watermark.hpp"

namespace folio_harbor::export_engine::social::compose {

namespace {

using domain::album::Album;

rasterizer::RenderOptions item_render_options() {
    rasterizer::RenderOptions options;
    options.sharpening =
        domain::album::OutputSharpening{domain::album::SharpenMedium::Matte, domain::album::SharpenStrength::Standard};
    // JPEG photos decode at the smallest scale that still covers the size they are drawn at:
    // a contact-sheet cell must not decode every 24 MP photo whole.
    options.reduced_decode = true;
    return options;
}

// Made on the first call and shared by later ones, so encoding several images does not build the
// pipeline again.
const color::OutputPipeline& srgb_pipeline() {
    static const color::OutputPipeline pipeline = [] {
        auto made =
            color::OutputPipeline::create(color::BuiltInProfile::srgb, std::nullopt, color::profiles::ProfileStore({}));
        return std::move(*made);
    }();
    return pipeline;
}

ExportError geometry(std::string_view what) {
    return ExportError::rasterize(rasterizer::RasterizeError::invalid_geometry(what));
}

// Rounds and limits to [low, high]. The first test is negated so that NaN gives low, and both
// limits are tested before the cast, which would be undefined for a value outside the integer's
// range.
std::int64_t clamp_rounded(double value, std::int64_t low, std::int64_t high) {
    const double r = std::round(value);
    if (!(r >= static_cast<double>(low))) return low;
    if (r > static_cast<double>(high)) return high;
    return std::max(low, std::min(high, static_cast<std::int64_t>(r)));
}

}  // namespace

// Halves round away from zero, so 2.5 gives 3. Negative values and NaN give 0, and values too
// large give the greatest 32-bit number, so the cast is always in range.
std::uint32_t round_u32(double value) {
    const double r = std::round(value);
    if (!(r > 0)) return 0;
    if (r >= 4'294'967'295.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

std::expected<Canvas, ExportError> make_canvas(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || width > kMaxCanvasWidth) {
        return std::unexpected(ExportError::jpeg_encode(fmt::format("invalid {}x{} canvas", width, height)));
    }
    return Canvas(width, height);
}

// The item's rectangle in album millimetres: the front panel for the cover, the trimmed area for a
// spread. The cover must be dealt with first, because the spread index is dereferenced after it.
std::expected<RectMm, ExportError> item_rect_mm(const Album& album, SocialItem item) {
    if (item.is_cover()) {
        if (!album.cover) return std::unexpected(ExportError::cover_missing());
        const auto& f = album.cover->geometry_mm.front_rect;
        return RectMm{f.x_mm, f.y_mm, f.width_mm, f.height_mm};
    }
    if (*item.spread >= album.spreads.size()) return std::unexpected(ExportError::invalid_spread_index(*item.spread));
    const auto& t = album.spreads[*item.spread].geometry_mm.spread_trim_rect_mm;
    return RectMm{t.x_mm, t.y_mm, t.width_mm, t.height_mm};
}

// Finds the dpi at which the longer side has about long_edge pixels. A side of 254 mm is 10
// inches, so an edge of 1350 asks for 135 dpi before the final clamp. Rounding and both clamps
// mean the rendered edge can miss the request, so callers needing an exact size must resample.
std::uint32_t item_dpi(double width_mm, double height_mm, std::uint32_t long_edge) {
    const std::uint32_t edge = std::clamp(long_edge, kMinLongEdge, kMaxLongEdge);
    double longer = std::isnan(height_mm) ? width_mm : std::max(width_mm, height_mm);
    // A side below 1 mm, or NaN, counts as 1 mm, which keeps the division finite.
    if (!(longer >= 1)) longer = 1;
    return std::clamp(round_u32(edge / (longer / 25.4)), kMinDpi, kMaxDpi);
}

// A spread is rasterized for its trim rectangle directly. The cover is rasterized whole, and its
// front is then cut out in pixels.
std::expected<Raster, ExportError> render_item(const Album& album, SocialItem item, std::uint32_t long_edge,
                                               const AssetContext& assets) {
    auto rect = item_rect_mm(album, item);
    if (!rect) return std::unexpected(std::move(rect.error()));
    const std::uint32_t dpi = item_dpi(rect->width, rect->height, long_edge);
    if (!item.is_cover()) {
        auto region =
            rasterizer::rasterize_spread_region(album, *item.spread, dpi, assets, item_render_options(),
                                                rasterizer::CanvasFrame{rect->x, rect->y, rect->width, rect->height});
        if (!region) return std::unexpected(ExportError::rasterize(region.error()));
        return Raster{std::move(region->pixels), region->width, region->height};
    }
    auto whole = rasterizer::rasterize_cover(album, dpi, assets, item_render_options());
    if (!whole) return std::unexpected(ExportError::rasterize(whole.error()));
    // Pixels per millimetre. The frame's origin is subtracted below because the raster starts
    // there and not at album zero: at 254 dpi, a front at 200 mm in a frame starting at -3 mm
    // begins at pixel 2030.
    const double k = dpi / 25.4;
    const std::int64_t w = whole->width;
    const std::int64_t h = whole->height;
    // Must come before the clamps, whose upper bound w - 1 would otherwise be negative.
    if (w == 0 || h == 0) return std::unexpected(geometry("decoded image has zero dimensions"));
    // The start is held to the last pixel and the size to what remains after it, so at least one
    // pixel is left and the box stays inside the raster; crop does no bounds check of its own.
    const std::int64_t left = clamp_rounded((rect->x - whole->frame.x_mm) * k, 0, w - 1);
    const std::int64_t top = clamp_rounded((rect->y - whole->frame.y_mm) * k, 0, h - 1);
    const std::int64_t cw = clamp_rounded(rect->width * k, 1, w - left);
    const std::int64_t ch = clamp_rounded(rect->height * k, 1, h - top);
    const Raster cover{std::move(whole->pixels), whole->width, whole->height};
    return crop(cover, static_cast<std::uint32_t>(left), static_cast<std::uint32_t>(top),
                static_cast<std::uint32_t>(cw), static_cast<std::uint32_t>(ch));
}

// Turns a fractional crop into whole pixels, at least 1 x 1 and inside the image. On 2160 x 1440,
// a top of 0.03125 and a height of 0.9375 give 45 and 1350. W and H must not be zero, or W - 1
// would wrap around.
PixelBox crop_box(CropRect c, std::uint32_t W, std::uint32_t H) {
    auto unit = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    PixelBox box;
    box.left = std::min(round_u32(unit(c.x) * W), W - 1);
    box.top = std::min(round_u32(unit(c.y) * H), H - 1);
    box.width = std::clamp(round_u32(unit(c.width) * W), 1U, W - box.left);
    box.height = std::clamp(round_u32(unit(c.height) * H), 1U, H - box.top);
    return box;
}

// Scales the cropped part of a straight-alpha raster to exactly width x height, without keeping
// proportions, and returns it premultiplied.
std::expected<Canvas, ExportError> resample(const Raster& source, CropRect crop_rect, std::uint32_t width,
                                            std::uint32_t height) {
    if (source.width == 0 || source.height == 0) return std::unexpected(geometry("decoded image has zero dimensions"));
    const std::size_t expected = std::size_t{source.width} * source.height * 4;
    // The resizer gets a bare pointer with dimensions, so a buffer of another length has to be
    // refused before it is read.
    if (source.pixels.size() != expected) {
        return std::unexpected(
            geometry(fmt::format("decoded image buffer is {} bytes, expected {}", source.pixels.size(), expected)));
    }
    auto canvas = make_canvas(width, height);
    if (!canvas) return canvas;
    const PixelBox box = crop_box(crop_rect, source.width, source.height);
    std::vector<std::uint8_t> resized = image_io::resize_rgba(
        image_io::RgbaView{source.pixels.data(), source.width, source.height, std::size_t{source.width} * 4},
        image_io::SourceBox{double(box.left), double(box.top), double(box.width), double(box.height)}, width, height);
    canvas->pixels = rasterizer::straight_to_premultiplied(resized);
    return canvas;
}

// Limits the longer side and keeps the proportions: 3000 x 2000 with limit 1000 becomes 1000 x
// 667. An image already within the limit is returned as a copy, never enlarged, and a very thin
// one keeps at least one pixel on its short side.
std::expected<Raster, ExportError> downscale(const Raster& source, std::uint32_t limit) {
    std::uint32_t e = std::max(source.width, source.height);
    if (e == 0) e = 1;
    if (limit >= e) return source;
    const double f = static_cast<double>(limit) / e;
    const std::uint32_t w = std::max(1U, round_u32(source.width * f));
    const std::uint32_t h = std::max(1U, round_u32(source.height * f));
    auto canvas = resample(source, CropRect{}, w, h);
    if (!canvas) return std::unexpected(std::move(canvas.error()));
    return to_raster(std::move(*canvas));
}

// Copies the box row by row. The caller must keep it inside the source, because nothing is checked
// here.
Raster crop(const Raster& source, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
    Raster out{std::vector<std::uint8_t>(std::size_t{width} * height * 4), width, height};
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint8_t* from = source.pixels.data() + ((std::size_t{y} + row) * source.width + x) * 4;
        std::copy(from, from + std::size_t{width} * 4, out.pixels.data() + std::size_t{row} * width * 4);
    }
    return out;
}

// Takes over the canvas's buffer and divides the colours by alpha in place, rounding to nearest: a
// stored 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128. The canvas has no pixels left
// afterwards.
Raster to_raster(Canvas&& canvas) {
    std::vector<std::uint8_t> px = std::move(canvas.pixels);
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        const std::uint32_t a = px[i + 3];
        // Opaque pixels are the same in both forms.
        if (a == 255) continue;
        for (std::size_t c = 0; c < 3; ++c) {
            // A fully transparent pixel has no colour to recover and becomes black, which also
            // avoids dividing by zero. The cap at 255 covers a colour stored larger than its
            // alpha.
            px[i + c] =
                a == 0 ? 0 : static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (px[i + c] * 255 + a / 2) / a));
        }
    }
    return Raster{std::move(px), canvas.width, canvas.height};
}

void blit(Canvas& target, const Canvas& source, std::int64_t x, std::int64_t y) {
    rasterizer::draw_pixmap(target, source, x, y, 1.0F);
}

// Overwrites what was there, so it has to run before anything is drawn. At alpha 255 the colour
// needs no premultiplying.
void fill_canvas(Canvas& canvas, Rgb colour) {
    for (std::size_t i = 0; i + 3 < canvas.pixels.size(); i += 4) {
        canvas.pixels[i] = colour.r;
        canvas.pixels[i + 1] = colour.g;
        canvas.pixels[i + 2] = colour.b;
        canvas.pixels[i + 3] = 255;
    }
}

// The part of the canvas a shadow can reach: the rectangle moved down by dy and widened by three
// blur radii plus 2 pixels, then cut to the canvas. With radius 4 the margin is 14, so x 100 and
// width 50 span columns 86 to 164. A rectangle far outside gives right <= left or bottom <= top.
ShadowBox shadow_box(std::uint32_t cw, std::uint32_t ch, float x, float y, float w, float h, std::uint32_t radius,
                     float dy) {
    const double r = radius == 0 ? 1 : radius;
    const double g = 3 * r + 2;
    ShadowBox box;
    box.left = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(double(x) - g)));
    box.right = std::min<std::int64_t>(cw, static_cast<std::int64_t>(std::ceil(double(x) + w + g)));
    box.top = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(double(y) + dy - g)));
    box.bottom = std::min<std::int64_t>(ch, static_cast<std::int64_t>(std::ceil(double(y) + dy + h + g)));
    return box;
}

// Draws a blurred black rectangle into the canvas by way of an 8-bit coverage mask that spans just
// the box from shadow_box, so the cost follows the shadow's size and not the canvas's. Call it
// before blitting the picture that casts the shadow, or the shadow will darken that picture.
void soft_shadow(Canvas& canvas, float x, float y, float w, float h, std::uint32_t radius, float dy, float opacity) {
    // Converting NaN or infinity to an integer is undefined, so such input draws nothing.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(dy)) return;
    const std::uint32_t r = radius == 0 ? 1 : radius;
    const ShadowBox box = shadow_box(canvas.width, canvas.height, x, y, w, h, radius, dy);
    if (box.right <= box.left || box.bottom <= box.top) return;
    const auto mw = static_cast<std::uint32_t>(box.right - box.left);
    const auto mh = static_cast<std::uint32_t>(box.bottom - box.top);
    std::vector<std::uint8_t> mask(std::size_t{mw} * mh, 0);
    // Converts a canvas position to a mask position and holds it within the mask. With the box
    // starting at 86, an edge at 100 becomes 14 and one at 150 becomes 64.
    auto bound = [](double v, std::int64_t origin, std::uint32_t size) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::round(v)) - origin, 0, size);
    };
    const std::int64_t c0 = bound(x, box.left, mw), c1 = bound(double(x) + w, box.left, mw);
    const std::int64_t r0 = bound(double(y) + dy, box.top, mh), r1 = bound(double(y) + dy + h, box.top, mh);
    for (std::int64_t row = r0; row < r1; ++row) {
        std::fill(mask.begin() + row * mw + c0, mask.begin() + row * mw + c1, std::uint8_t{255});
    }
    // Three box blurs in a row come close to a Gaussian. Each spreads coverage by r, which is why
    // the box allows for three radii.
    for (int pass = 0; pass < 3; ++pass) rasterizer::box_blur(mask, mw, mh, r);
    const double o = std::clamp(double(opacity), 0.0, 1.0);
    for (std::uint32_t row = 0; row < mh; ++row) {
        for (std::uint32_t col = 0; col < mw; ++col) {
            // Coverage times opacity: 255 at 0.5 gives 127.5, rounded to 128. Since the colour is
            // black, the source pixel is the same straight or premultiplied.
            const auto a =
                static_cast<std::uint8_t>(std::clamp(std::round(mask[std::size_t{row} * mw + col] * o), 0.0, 255.0));
            if (a == 0) continue;
            const std::uint8_t src[4] = {0, 0, 0, a};
            rasterizer::blend_pixel(
                canvas.at(static_cast<std::uint32_t>(box.left) + col, static_cast<std::uint32_t>(box.top) + row), src);
        }
    }
}

// Each channel goes from 0..1 to a byte by rounding, so 0.5 gives 128. Alpha is not carried into
// the result.
std::expected<Rgb, ExportError> parse_hex(std::string_view text) {
    auto colour = rasterizer::parse_color(text);
    if (!colour) return std::unexpected(ExportError::invalid_social_options(fmt::format("colour {}", text)));
    auto byte = [](float c) { return static_cast<std::uint8_t>(std::clamp(std::round(double(c) * 255), 0.0, 255.0)); };
    return Rgb{byte(colour->r), byte(colour->g), byte(colour->b)};
}

// Marks the raster in place, the logo first and the text over it. A failed logo ends the call
// before the text is drawn.
std::expected<void, ExportError> stamp(Raster& raster, const std::optional<watermark_logo::LogoWatermark>& logo,
                                       const std::optional<Watermark>& watermark) {
    if (logo) {
        auto stamped = watermark_logo::apply_logo_watermark(raster.pixels, raster.width, raster.height, *logo);
        if (!stamped) return stamped;
    }
    if (watermark) {
        // The text watermark works on a rasterized page, so the pixels are moved into a temporary
        // one. Its frame is derived from the same 72 dpi to keep millimetres and pixels in step:
        // 720 pixels make 254 mm.
        rasterizer::RasterizedSpread page;
        page.pixels = std::move(raster.pixels);
        page.width = raster.width;
        page.height = raster.height;
        page.dpi = 72;
        page.frame = rasterizer::CanvasFrame{0, 0, raster.width * 25.4 / 72, raster.height * 25.4 / 72};
        auto drawn = rasterizer::apply_watermark(
            page, rasterizer::WatermarkMark{watermark->text, watermark->opacity, watermark->tiled});
        // Moved back before the error is looked at, so the raster has its buffer again even when
        // drawing fails.
        raster.pixels = std::move(page.pixels);
        if (!drawn) return std::unexpected(ExportError::rasterize(drawn.error()));
    }
    return {};
}

// Works on a copy of the pixels, so the caller's raster stays usable, at the cost of a second
// buffer while encoding.
std::expected<std::vector<std::uint8_t>, ExportError> encode_jpeg(const Raster& raster,
                                                                  const ExportMetadata& metadata) {
    jpeg::Raster copy{raster.pixels, raster.width, raster.height, 72};
    return jpeg::encode_raster_jpeg_unchecked(copy, 92, srgb_pipeline(), metadata);
}

}  // namespace folio_harbor::export_engine::social::compose
