/*
 * Paints spread backgrounds into a premultiplied pixmap and treats the edges of an element's
 * pixmap. draw_spread_background picks the kind from the variant: solid colours and paper grain
 * are written straight into the bytes, while gradients and photos are drawn by cairo on a surface
 * made from the pixmap and then copied back. Colours are parsed before the first pixel changes, so
 * a bad hex string leaves the pixmap as it was. The feather and the corner mask work on a finished
 * pixmap and share no state with the background code.
 */
#include "rasterizer/effects.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rasterizer/canvas.hpp"

namespace folio_harbor::rasterizer {
namespace {

using namespace domain::album;

constexpr std::string_view kCanvasText = "invalid background canvas";

// Rounds halves away from zero, so 0.5 gives 127.5 and then 128, while -0.1 and 1.2 end at 0 and
// 255. The bounds are written as long because std::clamp takes a single type and lround returns
// long.
std::uint8_t channel_byte(float f) { return static_cast<std::uint8_t>(std::clamp(std::lround(f * 255.0f), 0L, 255L)); }

// Every pixel set to the colour, premultiplied by its own alpha.
void fill_solid(Pixmap& pixmap, const Color& color) {
    const unsigned a = channel_byte(color.a);
    // Adding 127 makes the truncating division round: a channel of 129 at alpha 128 gives 16639 /
    // 255 = 65, where plain truncation gives 64. The result cannot exceed the alpha, as
    // premultiplied pixels require.
    const std::uint8_t px[4] = {std::uint8_t((channel_byte(color.r) * a + 127) / 255),
                                std::uint8_t((channel_byte(color.g) * a + 127) / 255),
                                std::uint8_t((channel_byte(color.b) * a + 127) / 255), std::uint8_t(a)};
    for (std::size_t i = 0; i < pixmap.pixels.size(); i += 4) {
        std::copy_n(px, 4, &pixmap.pixels[i]);
    }
}

// Paints a gradient pattern over a surface of the pixmap and lays it over the pixmap.
std::expected<void, RasterizeError> fill_pattern(Pixmap& pixmap, cairo_pattern_t* pattern,
                                                 const std::vector<GradientStop>& stops) {
    for (const GradientStop& s : stops) {
        cairo_pattern_add_color_stop_rgba(pattern, s.position, s.color.r, s.color.g, s.color.b, s.color.a);
    }
    // Pixels beyond the end stops take the end colours, so stops at 0.2 and 0.8 leave a flat band
    // at either end.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    auto surface = surface_from_pixmap(pixmap, kCanvasText);
    if (!surface) {
        // The pattern belongs to this function once it is passed in, so the error path destroys it
        // too. The callers create it inside the call and keep no pointer.
        cairo_pattern_destroy(pattern);
        return std::unexpected(surface.error());
    }
    if (cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS) {
        // The block releases the context before the surface is copied back. Painting uses cairo's
        // default source-over, so translucent stops let the former content show through.
        Context cr{cairo_create(surface->get())};
        cairo_set_source(cr.get(), pattern);
        cairo_paint(cr.get());
    }
    cairo_pattern_destroy(pattern);
    copy_surface_to_pixmap(surface->get(), pixmap);
    return {};
}

// Writes tint plus one step shared by the three channels, so the grain changes lightness. The step
// depends on nothing but the pixel's place on the design grid and the settings, so repeated runs
// give the same grain; at 600 dpi a block of 2 × 2 pixels shares one step.
void paint_texture(Pixmap& pixmap, std::uint32_t dpi, const TextureBackground& t, const Color& tint) {
    const double o = std::isnan(t.opacity) ? 0.0 : std::clamp(t.opacity, 0.0, 1.0);
    if (!(o > 0.0)) {
        return;
    }
    const std::uint32_t cell = t.preset_id.find("linen") != std::string::npos ? 3 : 4;
    // Linen needs at least 100 dpi and the other presets 75. A dpi of 0 also leaves here, before
    // the divisions by dpi below.
    if (std::uint64_t(cell) * dpi < 300) {
        return;  // the grain would be finer than a pixel
    }
    const int base[3] = {int(tint.r * 255.0f), int(tint.g * 255.0f), int(tint.b * 255.0f)};
    const float half_o = float(o) * 0.5f;
    for (std::uint32_t y = 0; y < pixmap.height; ++y) {
        // The grain is designed on a 300-per-inch grid.
        const auto gy = std::int32_t((std::uint64_t(y) * 300) / dpi);
        for (std::uint32_t x = 0; x < pixmap.width; ++x) {
            const auto gx = std::int32_t((std::uint64_t(x) * 300) / dpi);
            // The products are unsigned so that they wrap instead of overflowing. Widening to 64
            // bits lets llabs take even the lowest 32-bit value, and the remainder h is 0 to 12.
            const std::int64_t mixed = std::int32_t(std::uint32_t(gx) * 37u ^ std::uint32_t(gy) * 17u);
            const auto h = std::int32_t(std::llabs(mixed) % 13);
            // Squares of `cell` grid units alternate like a chessboard: n runs from -9 to 15 on
            // one kind and from -15 to 9 on the other. At opacity 1 it is halved and truncated,
            // giving steps of -4 to 7 and -7 to 4.
            const bool even = ((gx / std::int32_t(cell)) + (gy / std::int32_t(cell))) % 2 == 0;
            const std::int32_t n = even ? 2 * h - 9 : 2 * h - 15;
            const int d = int(std::trunc(float(n) * half_o));
            std::uint8_t* p = pixmap.at(x, y);
            for (int c = 0; c < 3; ++c) {
                p[c] = std::uint8_t(std::clamp(base[c] + d, 0, 255));
            }
            p[3] = 255;
        }
    }
}

// Draws the photo at the origin without scaling, so it must already have the pixmap's size.
// `layer.photo` must not be null; draw_spread_background checks that before calling.
std::expected<void, RasterizeError> draw_layer(Pixmap& pixmap, const ImageLayer& layer) {
    auto dst = surface_from_pixmap(pixmap, kCanvasText);
    if (!dst) {
        return std::unexpected(dst.error());
    }
    auto src = surface_from_pixmap(*layer.photo, kCanvasText);
    if (!src) {
        return std::unexpected(src.error());
    }
    const double opacity = std::isnan(layer.opacity) ? 0.0 : std::clamp(layer.opacity, 0.0, 1.0);
    Context cr{cairo_create(dst->get())};
    cairo_set_source_surface(cr.get(), src->get(), 0, 0);
    // The filter is a property of the current source pattern, which cairo_set_source_surface has
    // just replaced, so it must be set after that call.
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_BILINEAR);
    cairo_set_operator(cr.get(), blend_operator(layer.blend_mode));
    cairo_paint_with_alpha(cr.get(), opacity);
    cr.reset();
    copy_surface_to_pixmap(dst->get(), pixmap);
    return {};
}

}  // namespace

std::expected<std::vector<GradientStop>, RasterizeError> gradient_stops(const std::vector<SpreadGradientStop>& stops) {
    // Sorting pointers avoids copying the colour strings. The raw offsets decide the order, before
    // they are cut: -0.5 and -0.2 both land at 0 but stay in that order. Equal offsets keep their
    // given order, which is what makes a hard colour edge come out the right way round.
    std::vector<const SpreadGradientStop*> order;
    for (const auto& s : stops) {
        order.push_back(&s);
    }
    // `<` is false whenever a NaN is involved, so such a stop keeps its place.
    std::stable_sort(order.begin(), order.end(),
                     [](const SpreadGradientStop* a, const SpreadGradientStop* b) { return a->offset < b->offset; });
    std::vector<GradientStop> out;
    for (const SpreadGradientStop* s : order) {
        auto color = parse_color(s->color_hex);
        if (!color) {
            return std::unexpected(color.error());
        }
        float position = float(s->offset);
        if (!std::isfinite(position) || !(position > 0.0f)) {
            position = 0.0f;
        }
        out.push_back({std::min(position, 1.0f), *color});
    }
    if (out.empty()) {
        out = {{0.0f, Color{1, 1, 1, 1}}, {1.0f, Color{0, 0, 0, 1}}};
    }
    return out;
}

std::expected<void, RasterizeError> draw_spread_background(Pixmap& pixmap, std::uint32_t dpi,
                                                           const SpreadBackground& background,
                                                           const ImageLayer* layer) {
    const float w = float(pixmap.width);
    const float h = float(pixmap.height);
    if (const auto* solid = std::get_if<SolidBackground>(&background)) {
        auto color = parse_color(solid->color_hex);
        if (!color) {
            return std::unexpected(color.error());
        }
        fill_solid(pixmap, *color);
        return {};
    }
    if (const auto* linear = std::get_if<LinearGradientBackground>(&background)) {
        auto stops = gradient_stops(linear->stops);
        if (!stops) {
            return std::unexpected(stops.error());
        }
        const float theta = float(linear->angle_deg) * 0.017453292f;
        // With y growing downwards, angle 0 runs from bottom to top and 90 from left to right. On
        // 200 × 100 pixels, angle 0 gives a length of 100 and a line from (100, 100) to (100, 0);
        // angle 90 gives 200 and a line from (0, 50) to (200, 50).
        const float s = std::sin(theta), c = std::cos(theta);
        // The gradient line spans the projection of the rectangle on its direction.
        const float len = std::abs(s) * w + std::abs(c) * h;
        return fill_pattern(pixmap,
                            cairo_pattern_create_linear(w / 2 - s * len / 2, h / 2 + c * len / 2, w / 2 + s * len / 2,
                                                        h / 2 - c * len / 2),
                            *stops);
    }
    if (const auto* radial = std::get_if<RadialGradientBackground>(&background)) {
        auto stops = gradient_stops(radial->stops);
        if (!stops) {
            return std::unexpected(stops.error());
        }
        const auto frac = [](double v) { return std::isnan(v) ? 0.0f : float(std::clamp(v, 0.0, 1.0)); };
        const float cx = frac(radial->center_x) * w, cy = frac(radial->center_y) * h;
        // Reaches the corner farthest from the centre, so the last stop falls there: 600 × 800
        // pixels with the centre at 0.5, 0.5 gives hypot(300, 400) = 500.
        const float radius = std::hypot(std::max(cx, w - cx), std::max(cy, h - cy));
        return fill_pattern(pixmap, cairo_pattern_create_radial(cx, cy, 0, cx, cy, radius), *stops);
    }
    if (const auto* texture = std::get_if<TextureBackground>(&background)) {
        auto tint = parse_color(texture->tint_hex);
        if (!tint) {
            return std::unexpected(tint.error());
        }
        // The tint goes down first because paint_texture may return without drawing, at opacity 0
        // or at too low a resolution.
        fill_solid(pixmap, *tint);
        paint_texture(pixmap, dpi, *texture, *tint);
        return {};
    }
    if (layer != nullptr && layer->photo != nullptr) {
        return draw_layer(pixmap, *layer);
    }
    return {};
}

// The slope is 0 at both ends, so a fade starts and stops without a visible crease: 0.25 gives
// 0.15625 and 0.5 gives 0.5. The argument is not clamped here.
float smoothstep(float t) { return t * t * (3.0f - 2.0f * t); }

void apply_edge_feather(Pixmap& pixmap, const FeatherEdges& edges, float width) {
    // The negated comparison also turns away a NaN width.
    if (!(width > 0.0f) || !(edges.top || edges.right || edges.bottom || edges.left)) {
        return;
    }
    // Distance counts whole pixels from the border, starting at 0. A width of 4 gives the weights
    // 0, 0.15625, 0.5, 0.84375 and then 1.
    const auto weight_at = [width](std::uint32_t distance) {
        return smoothstep(std::min(float(distance) / width, 1.0f));
    };
    const std::uint32_t w = pixmap.width, h = pixmap.height;
    // Columns at least `width` inside the left and right edges weigh 1 horizontally.
    const auto reach = std::uint32_t(std::min(std::ceil(width), float(w)));
    for (std::uint32_t y = 0; y < h; ++y) {
        float row_weight = 1.0f;
        if (edges.top) row_weight = std::min(row_weight, weight_at(y));
        if (edges.bottom) row_weight = std::min(row_weight, weight_at(h - 1 - y));
        for (std::uint32_t x = 0; x < w; ++x) {
            // With a reach of 10 in a row of 100 this jumps from column 10 to column 90, skipping
            // pixels that weigh 1. The last test stops narrow rows from jumping backwards: at 15
            // wide the target would be 5, and the loop would not end.
            if (row_weight >= 1.0f && x == reach && w - reach > x) {
                x = w - reach;  // the middle of a row that no edge fades
            }
            float weight = row_weight;
            if (edges.left) weight = std::min(weight, weight_at(x));
            if (edges.right) weight = std::min(weight, weight_at(w - 1 - x));
            if (weight >= 1.0f) {
                continue;
            }
            std::uint8_t* p = pixmap.at(x, y);
            for (int c = 0; c < 4; ++c) {
                p[c] = std::uint8_t(std::clamp(std::round(float(p[c]) * weight), 0.0f, 255.0f));
            }
        }
    }
}

std::expected<void, RasterizeError> apply_corner_radius_mask(Pixmap& pixmap, float radius) {
    constexpr std::string_view kPathText = "invalid corner-radius path";
    if (!(radius > 0.0f) || pixmap.width == 0 || pixmap.height == 0) {
        return {};
    }
    const float w = float(pixmap.width), h = float(pixmap.height);
    // fmin keeps the finite side, so an infinite radius rounds the short side fully.
    const double r = std::fmin(std::fmin(radius, w / 2.0f), h / 2.0f);
    // The control-point offset of a cubic quarter circle, measured from the corner.
    const double k = 0.44771522 * r;
    // The path runs clockwise from the top edge. On 100 × 40 pixels a radius of 30 is cut to 20
    // and k is about 8.95, so the left and right sides keep no straight part and become half
    // circles.
    auto mask = coverage_mask(
        pixmap.width, pixmap.height,
        [&](cairo_t* cr) {
            cairo_move_to(cr, r, 0);
            cairo_line_to(cr, w - r, 0);
            cairo_curve_to(cr, w - k, 0, w, k, w, r);
            cairo_line_to(cr, w, h - r);
            cairo_curve_to(cr, w, h - k, w - k, h, w - r, h);
            cairo_line_to(cr, r, h);
            cairo_curve_to(cr, k, h, 0, h - k, 0, h - r);
            cairo_line_to(cr, 0, r);
            cairo_curve_to(cr, 0, k, k, 0, r, 0);
            cairo_close_path(cr);
        },
        kPathText);
    if (!mask) {
        return std::unexpected(mask.error());
    }
    multiply_by_coverage(pixmap, *mask);
    return {};
}

}  // namespace folio_harbor::rasterizer
