/*
 * Paints layers, keylines and shapes onto pixmaps of premultiplied RGBA. A shape is drawn straight
 * onto the target, or first at full strength on a layer that is then faded in as a whole. A layer
 * placed at whole pixels in normal mode is blended by hand; other layers go through Cairo, where
 * possible on a small cut-out of the target that is copied back afterwards. Positions are canvas
 * pixels throughout, and a pixmap's origin says which canvas pixel its first one is. Cairo draws
 * on a surface, so its result reaches the pixmap only with the copy after the context is released.
 */
#include "rasterizer/shapes.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "rasterizer/canvas.hpp"
#include "rasterizer/effects.hpp"

namespace folio_harbor::rasterizer {
namespace {

using domain::album::ShapeElement;
using domain::album::ShapeKind;

// At four bytes a pixel the widest row is 2,147,483,644 bytes, which still fits a signed 32-bit
// number.
constexpr std::uint32_t kMaxPixmapWidth = 536'870'911;
// No single-precision value lies between 0 and this one, so a test against half of it passes for
// every positive float and fails for zero, negatives and NaN.
constexpr float kTiny = 0x1p-149f;  // the smallest single-precision value above 2^-150

float round_half_away(float v) { return std::round(v); }

// A single-precision value rounded to a 32-bit pixel position, NaN at 0, saturating.
std::int32_t pixel_position(float v) {
    if (std::isnan(v)) {
        return 0;
    }
    const float r = round_half_away(v);
    // The literal becomes 2147483648 in single precision. The largest float below it is
    // 2147483520, so whatever gets past both tests can be converted without overflow.
    if (r >= 2147483647.0f) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (r <= -2147483648.0f) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return std::int32_t(r);
}

// Both sides use the same order: x' = a·x + c·y + e and y' = b·x + d·y + f. The bounding boxes
// below rely on the same formula.
cairo_matrix_t to_cairo(const Transform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.e, t.f);
    return m;
}

// Cairo expects straight colour here and multiplies by alpha itself, unlike the pixmap bytes,
// which are already multiplied.
void set_colour(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

}  // namespace

Transform rotation_transform(float degrees, float cx, float cy) {
    // An exact identity matters to the callers, which compare with Transform{} to choose their
    // shorter way. Only zero gets it; 360 degrees is computed like any other turn.
    if (degrees == 0.0f) {
        return {};
    }
    const float r = degrees * 0.017453292f;
    const float s = std::sin(r), c = std::cos(r);
    // The last two terms keep the centre in place. For 90 degrees about (10, 5) they are 15 and
    // -5, so (10, 5) maps to itself and (12, 5) goes to (10, 7), clockwise with y pointing down.
    return {c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
}

Color apply_opacity(const Color& color, float opacity) {
    const auto byte = [](float v) { return std::clamp(round_half_away(v * 255.0f), 0.0f, 255.0f); };
    // Alpha is rounded to a byte step and never falls below 1/255: opacity 0.5 on an opaque colour
    // gives 128/255, but opacity 0 would still leave a trace. Callers have to turn away zero
    // opacity beforehand, as draw_shape_into does.
    const float alpha = std::max(1.0f, byte(color.a * opacity));
    return {byte(color.r) / 255.0f, byte(color.g) / 255.0f, byte(color.b) / 255.0f, alpha / 255.0f};
}

namespace {

// x * a / 255 rounded as the 2D rasterizer rounds it.
inline unsigned mul_un8(unsigned x, unsigned a) {
    // Gives the rounded quotient without a division. For 200 and 128: 25600 + 128 = 25728, plus
    // its own 100 from the shift is 25828, and the last shift gives 100.
    const unsigned t = x * a + 0x80;
    return (t + (t >> 8)) >> 8;
}

// Source-over of a pixmap placed at whole pixels without a turn, at opacity 1 or through a
// solid mask of alpha `mask` (0..255): what the 2D rasterizer computes for such a paint
// (bilinear sampling at whole pixels is the pixels themselves), without copying the target
// into a surface and back. Rows fan out over the pool.
void composite_over(Pixmap& target, const Pixmap& source, std::int64_t x, std::int64_t y, unsigned mask) {
    // The two rectangles are intersected in canvas coordinates. Taking the maximum of the starts
    // keeps the later subtractions of x, y and the origin from going negative, so they are valid
    // columns and rows.
    const std::int64_t left = std::max<std::int64_t>(x, target.origin_x);
    const std::int64_t top = std::max<std::int64_t>(y, target.origin_y);
    const std::int64_t right = std::min<std::int64_t>(x + source.width, target.origin_x + std::int64_t(target.width));
    const std::int64_t bottom =
        std::min<std::int64_t>(y + source.height, target.origin_y + std::int64_t(target.height));
    if (right <= left || bottom <= top) {
        return;
    }
    const auto width = std::size_t(right - left);
    // Each row belongs to one task and a task writes only its own target rows, so no locking is
    // needed.
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(top, bottom, 16), [&](const auto& rows) {
        for (std::int64_t row = rows.begin(); row != rows.end(); ++row) {
            const std::uint8_t* s = source.at(std::uint32_t(left - x), std::uint32_t(row - y));
            std::uint8_t* d = target.at(std::uint32_t(left - target.origin_x), std::uint32_t(row - target.origin_y));
            for (std::size_t i = 0; i < width; ++i, s += 4, d += 4) {
                unsigned sc[4] = {s[0], s[1], s[2], s[3]};
                if (mask != 255) {
                    // Colour is premultiplied, so the mask has to scale all four channels, not
                    // alpha alone.
                    for (unsigned& c : sc) c = mul_un8(c, mask);
                }
                if (sc[3] == 0) continue;
                // With full coverage nothing of the target remains, so this gives what the blend
                // below would, without the multiplications.
                if (sc[3] == 255) {
                    d[0] = std::uint8_t(sc[0]), d[1] = std::uint8_t(sc[1]), d[2] = std::uint8_t(sc[2]), d[3] = 255;
                    continue;
                }
                // A source value of 100 at alpha 128 over 200 keeps 127/255 of the target, which
                // is 100, and ends at 200. The cap stops a sum above 255 from wrapping around in
                // the byte.
                const unsigned inverse = 255 - sc[3];
                for (int c = 0; c < 4; ++c) d[c] = std::uint8_t(std::min(255u, mul_un8(d[c], inverse) + sc[c]));
            }
        }
    });
}

std::expected<void, RasterizeError> paint_layer(Pixmap& target, const Pixmap& source, domain::album::BlendMode mode,
                                                const Transform& transform, std::int32_t x, std::int32_t y,
                                                float opacity) {
    auto dst = surface_from_pixmap(target, "invalid layer");
    if (!dst) {
        return std::unexpected(dst.error());
    }
    auto src = surface_from_pixmap(source, "invalid layer");
    if (!src) {
        return std::unexpected(src.error());
    }
    Context cr{cairo_create(dst->get())};
    const cairo_matrix_t m = to_cairo(transform);
    // The matrix has to be set before the source: Cairo ties a source to the matrix in force when
    // it is set, and the layer would otherwise not turn with it.
    cairo_set_matrix(cr.get(), &m);
    cairo_set_source_surface(cr.get(), src->get(), x, y);
    // The filter belongs to the pattern that the line above created, so it cannot be set earlier.
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_BILINEAR);
    cairo_set_operator(cr.get(), blend_operator(mode));
    cairo_paint_with_alpha(cr.get(), std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0f, 1.0f));
    // The context is released before the pixels are read back, so that its drawing is done with
    // the surface.
    cr.reset();
    copy_surface_to_pixmap(dst->get(), target);
    return {};
}

}  // namespace

std::expected<void, RasterizeError> draw_layer(Pixmap& target, const Pixmap& source, domain::album::BlendMode mode,
                                               const Transform& transform, float x, float y, float opacity) {
    // A source that is too wide, or whose buffer is shorter than its size calls for, is passed
    // over as a success with the target unchanged.
    if (source.width > kMaxPixmapWidth || source.pixels.size() < std::size_t(source.width) * source.height * 4) {
        return {};
    }
    const std::int32_t sx = pixel_position(x), sy = pixel_position(y);
    // composite_over ignores the source's own origin, so a source with another origin than zero
    // must take the general way. A NaN opacity fails the test too and is painted there as 0.
    if (mode == domain::album::BlendMode::Normal && transform == Transform{} && opacity > 0.0f &&
        source.origin_x == 0 && source.origin_y == 0) {
        // The opacity becomes the 2D rasterizer's solid mask: 16 bits, of which the high byte counts.
        const double alpha = std::min(double(opacity), 1.0);
        // Opacity 0.5 becomes 32768 and then mask 128; 1 becomes 255. Below about 0.0039 the high
        // byte is 0 and nothing is drawn.
        const unsigned mask = unsigned(std::uint16_t(alpha * 65535.0 + 0.5)) >> 8;
        composite_over(target, source, sx, sy, mask);
        return {};
    }
    // Only the target's pixels under the turned source (and a pixel of bilinear reach) can
    // change: every operator used leaves the target alone where the source is transparent.
    // Those are painted on a pixmap of their own at the same canvas place, so the result is
    // the one of the whole target at a fraction of the copying.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    // A turned rectangle has its extremes at its corners, so the four mapped corners are enough
    // for the box, here in the target's own pixels.
    for (const double cx : {double(sx), double(sx) + source.width}) {
        for (const double cy : {double(sy), double(sy) + source.height}) {
            const double dx = transform.a * cx + transform.c * cy + transform.e - double(target.origin_x);
            const double dy = transform.b * cx + transform.d * cy + transform.f - double(target.origin_y);
            left = std::min(left, dx), right = std::max(right, dx);
            top = std::min(top, dy), bottom = std::max(bottom, dy);
        }
    }
    // Clamping comes before the conversion, because turning a double outside the integer's range
    // into an integer is undefined.
    const auto clip = [](double v, std::uint32_t hi) { return std::int64_t(std::clamp(v, 0.0, double(hi))); };
    // Rounding outward and two more pixels make room for the filter: edges at 10.4 and 20.2 give
    // columns 8 up to, but not including, 23.
    const std::int64_t x0 = clip(std::floor(left) - 2, target.width), x1 = clip(std::ceil(right) + 2, target.width);
    const std::int64_t y0 = clip(std::floor(top) - 2, target.height), y1 = clip(std::ceil(bottom) + 2, target.height);
    // A box that is not finite says nothing about where the layer lands, and one covering the
    // whole target saves no copying; both are painted on the target directly.
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) || !std::isfinite(bottom) ||
        (x0 == 0 && y0 == 0 && x1 == target.width && y1 == target.height)) {
        return paint_layer(target, source, mode, transform, sx, sy, opacity);
    }
    if (x1 <= x0 || y1 <= y0) {
        return {};
    }
    Pixmap part(std::uint32_t(x1 - x0), std::uint32_t(y1 - y0));
    // Shifting the origin by the cut keeps canvas coordinates valid: with a target origin of 100
    // and x0 = 8, the first column of the part is canvas column 108.
    part.origin_x = target.origin_x + x0;
    part.origin_y = target.origin_y + y0;
    const std::size_t row = std::size_t(part.width) * 4;
    // The part starts with the target's pixels because the blend modes need the backdrop they mix
    // with.
    for (std::uint32_t r = 0; r < part.height; ++r) {
        std::copy_n(target.at(std::uint32_t(x0), std::uint32_t(y0) + r), row, part.at(0, r));
    }
    // Returning before the copy back leaves the target as it was when painting fails.
    if (auto painted = paint_layer(part, source, mode, transform, sx, sy, opacity); !painted) {
        return painted;
    }
    for (std::uint32_t r = 0; r < part.height; ++r) {
        std::copy_n(part.at(0, r), row, target.at(std::uint32_t(x0), std::uint32_t(y0) + r));
    }
    return {};
}

// Starts from b and, wherever a has any alpha, puts a's colour there with the alpha divided out
// and the pixel made opaque. Where a is fully transparent, or its buffer ends early, b's pixel
// stays.
Pixmap opaque_colour(std::span<const std::uint8_t> a, const Pixmap& b) {
    Pixmap out = b;
    const std::size_t n = std::min(a.size(), out.pixels.size()) / 4;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned alpha = a[i * 4 + 3];
        if (alpha == 0) {
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            // Adding half the alpha rounds the division to the nearest step: 100 at alpha 128 is
            // (25500 + 64) / 128 = 199.
            out.pixels[i * 4 + c] = std::uint8_t(std::min(255u, (a[i * 4 + c] * 255u + alpha / 2) / alpha));
        }
        out.pixels[i * 4 + 3] = 255;
    }
    return out;
}

std::expected<std::optional<Pixmap>, RasterizeError> border_layer(std::uint32_t width, std::uint32_t height,
                                                                  std::string_view colour,
                                                                  domain::album::FrameShape shape, float b,
                                                                  float radius) {
    // Written as a negated comparison so that a NaN width of the border also means no border. An
    // infinite one passes here and is an error below.
    if (width == 0 || height == 0 || !(b > 0)) {
        return std::nullopt;
    }
    if (width > kMaxPixmapWidth || !std::isfinite(b)) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid keyline"));
    }
    auto parsed = parse_color(colour);
    if (!parsed) {
        return std::unexpected(parsed.error());
    }
    Pixmap layer(width, height);
    auto surface = surface_from_pixmap(layer, "invalid keyline");
    if (!surface) {
        return std::unexpected(surface.error());
    }
    const double w = width, h = height;
    const bool ellipse = shape == domain::album::FrameShape::Ellipse;
    Context cr{cairo_create(surface->get())};
    const auto add = [&](double x, double y, double rw, double rh) {
        if (ellipse) {
            cairo_save(cr.get());
            cairo_translate(cr.get(), x + rw / 2, y + rh / 2);
            cairo_scale(cr.get(), rw / 2, rh / 2);
            // Without a new sub-path Cairo would join the second ellipse to the first with a
            // straight line, since closing a path leaves a current point.
            cairo_new_sub_path(cr.get());
            cairo_arc(cr.get(), 0, 0, 1, 0, 2 * std::numbers::pi);
            cairo_restore(cr.get());
            cairo_close_path(cr.get());
        } else {
            cairo_rectangle(cr.get(), x, y, rw, rh);
        }
    };
    add(0, 0, w, h);
    // The inner outline is added only if a hole remains: a side of 100 with b = 10 leaves 80,
    // while a side of 20 leaves none and the layer is filled solid.
    if (w > 2.0 * b && h > 2.0 * b) {
        add(b, b, w - 2.0 * b, h - 2.0 * b);
    }
    // Both outlines run the same way round, so the winding rule would fill the middle as well.
    // Under even-odd the area inside both counts twice and stays empty.
    cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_EVEN_ODD);
    set_colour(cr.get(), *parsed);
    cairo_fill(cr.get());
    cr.reset();
    copy_surface_to_pixmap(surface->get(), layer);
    // The corners are cut on the pixmap, so this has to follow the copy from the surface.
    if (radius > 0) {
        if (auto cut = apply_corner_radius_mask(layer, radius); !cut) {
            return std::unexpected(cut.error());
        }
    }
    return layer;
}

std::expected<void, RasterizeError> paint_shape(Pixmap& target, std::uint32_t dpi, const ShapeElement& shape,
                                                double origin_x_mm, double origin_y_mm, float opacity) {
    const double k = dpi / 25.4;
    const float gw = float(shape.width_mm * k);
    const float gh = float(shape.height_mm * k);
    // A size of zero, below zero or NaN draws nothing and is no error; an infinite one goes on to
    // the check for an invalid rect.
    if (!(gw > kTiny / 2) || !(gh > kTiny / 2)) {
        return {};
    }
    const float x = float((shape.x_mm - origin_x_mm) * k);
    const float x0 = round_half_away(x);
    // The right edge is rounded, not the width, so shapes meeting at one position share a pixel
    // edge. With x = 10.4 and gw = 20.3 the edges are 10 and 31 and w is 21.
    const float w = std::max(1.0f, round_half_away(x + gw) - x0);
    const float y = float((shape.y_mm - origin_y_mm) * k);
    const bool line = shape.shape == ShapeKind::Line;
    // A line keeps its fractional height and position, because only its middle, y0 + h / 2, is
    // used for drawing.
    const float y0 = line ? y : round_half_away(y);
    const float h = line ? gh : std::max(1.0f, round_half_away(y + gh) - y0);
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x0 + w) || !std::isfinite(y0 + h) || w < 0 ||
        h < 0) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid shape rect"));
    }
    const Transform t = rotation_transform(float(shape.rotation_deg), x0 + w / 2, y0 + h / 2);

    std::optional<Color> fill;
    if (shape.fill_hex) {
        auto c = parse_color(*shape.fill_hex);
        if (!c) {
            return std::unexpected(c.error());
        }
        fill = *c;
    }
    std::optional<Color> stroke_colour;
    float stroke_width = 0;
    // A stroke of zero, negative or infinite width counts as none, so a line then falls back to
    // the branch below. A valid one is widened to at least one pixel.
    if (shape.stroke && shape.stroke->width_mm > 0 && std::isfinite(shape.stroke->width_mm)) {
        auto c = parse_color(shape.stroke->color_hex);
        if (!c) {
            return std::unexpected(c.error());
        }
        stroke_colour = *c;
        stroke_width = std::max(float(shape.stroke->width_mm * k), 1.0f);
    } else if (line) {
        // A rule without its own stroke is drawn in its fill colour, at least 0.5 mm wide.
        stroke_colour = fill.value_or(Color{0, 0, 0, 1});
        // At 300 dpi a rule 0.2 mm high is taken as 0.5 mm, about 5.9 pixels.
        stroke_width = std::max(float(std::max(shape.height_mm, 0.5) * k), 1.0f);
    }
    if ((line || !fill) && !stroke_colour) {
        return {};
    }

    // An opaque, unturned rectangle without a stroke lies on whole pixels: it covers them
    // entirely with its colour, as the 2D rasterizer would fill it.
    if (shape.shape == ShapeKind::Rect && !stroke_colour && fill && t == Transform{}) {
        const Color c = apply_opacity(*fill, opacity);
        // The exact comparison works because apply_opacity rounds to byte steps, and 255 / 255 is
        // exactly 1. An opacity of 0.999 therefore counts as opaque too.
        if (c.a == 1.0f) {
            const auto to_byte = [](float v) {
                return std::uint8_t(std::clamp(round_half_away(v * 255.0f), 0.0f, 255.0f));
            };
            const std::uint8_t colour[4] = {to_byte(c.r), to_byte(c.g), to_byte(c.b), 255};
            const auto clip = [](double v, std::int64_t origin, std::uint32_t hi) {
                return std::int64_t(std::clamp(v - double(origin), 0.0, double(hi)));
            };
            const std::int64_t fx0 = clip(x0, target.origin_x, target.width);
            const std::int64_t fx1 = clip(double(x0) + w, target.origin_x, target.width);
            const std::int64_t fy0 = clip(y0, target.origin_y, target.height);
            const std::int64_t fy1 = clip(double(y0) + h, target.origin_y, target.height);
            for (std::int64_t r = fy0; r < fy1; ++r) {
                std::uint8_t* p = target.at(std::uint32_t(fx0), std::uint32_t(r));
                for (std::int64_t i = fx0; i < fx1; ++i, p += 4) std::copy_n(colour, 4, p);
            }
            return {};
        }
    }
    // Only the pixels under the turned rectangle, grown by the stroke's miter reach, can
    // change; they are painted on a pixmap of their own at the same canvas place.
    const double reach = 2.0 * stroke_width + 2.0;
    // The box holds the corners after the turn and is widened by the reach only when it is cut to
    // the target; a box wholly outside ends the call.
    double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY;
    for (const double cx : {double(x0), double(x0) + w}) {
        for (const double cy : {double(y0), double(y0) + h}) {
            const double dx = t.a * cx + t.c * cy + t.e - double(target.origin_x);
            const double dy = t.b * cx + t.d * cy + t.f - double(target.origin_y);
            left = std::min(left, dx), right = std::max(right, dx);
            top = std::min(top, dy), bottom = std::max(bottom, dy);
        }
    }
    const auto clip = [](double v, std::uint32_t hi) { return std::int64_t(std::clamp(v, 0.0, double(hi))); };
    const std::int64_t bx0 = clip(std::floor(left - reach), target.width);
    const std::int64_t bx1 = clip(std::ceil(right + reach), target.width);
    const std::int64_t by0 = clip(std::floor(top - reach), target.height);
    const std::int64_t by1 = clip(std::ceil(bottom + reach), target.height);
    if (bx1 <= bx0 || by1 <= by0) {
        return {};
    }
    Pixmap part(std::uint32_t(bx1 - bx0), std::uint32_t(by1 - by0));
    part.origin_x = target.origin_x + bx0;
    part.origin_y = target.origin_y + by0;
    const std::size_t row = std::size_t(part.width) * 4;
    // Antialiased edges and translucent colours mix with what is already there, so the part needs
    // the target's pixels first.
    for (std::uint32_t r = 0; r < part.height; ++r) {
        std::copy_n(target.at(std::uint32_t(bx0), std::uint32_t(by0) + r), row, part.at(0, r));
    }
    auto surface = surface_from_pixmap(part, "invalid shape layer");
    if (!surface) {
        return std::unexpected(surface.error());
    }
    Context cr{cairo_create(surface->get())};
    const cairo_matrix_t m = to_cairo(t);
    cairo_set_matrix(cr.get(), &m);
    // The path is built anew for the fill and for the stroke, since cairo_fill and cairo_stroke
    // both clear it.
    const auto build_path = [&] {
        cairo_new_path(cr.get());
        if (line) {
            cairo_move_to(cr.get(), x0, y0 + h / 2);
            cairo_line_to(cr.get(), x0 + w, y0 + h / 2);
        } else if (shape.shape == ShapeKind::Ellipse) {
            // The scaling that makes the ellipse is undone before any stroke; left in place, it
            // would stretch the pen and make the outline uneven.
            cairo_save(cr.get());
            cairo_translate(cr.get(), x0 + w / 2.0, y0 + h / 2.0);
            cairo_scale(cr.get(), w / 2.0, h / 2.0);
            cairo_arc(cr.get(), 0, 0, 1, 0, 2 * std::numbers::pi);
            cairo_restore(cr.get());
            cairo_close_path(cr.get());
        } else {
            cairo_rectangle(cr.get(), x0, y0, w, h);
        }
    };
    if (fill && !line) {
        build_path();
        set_colour(cr.get(), apply_opacity(*fill, opacity));
        cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr.get());
    }
    // The stroke follows the fill because it is centred on the outline and its inner half has to
    // cover the edge of the fill.
    if (stroke_colour) {
        build_path();
        set_colour(cr.get(), apply_opacity(*stroke_colour, opacity));
        cairo_set_line_width(cr.get(), stroke_width);
        // A limit of 4 lets a join reach two stroke widths from its corner, which is what the
        // reach above allows for. A higher limit needs a larger reach, or tips could be cut off.
        cairo_set_miter_limit(cr.get(), 4);
        cairo_set_line_cap(cr.get(), CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr.get(), CAIRO_LINE_JOIN_MITER);
        cairo_stroke(cr.get());
    }
    cr.reset();
    copy_surface_to_pixmap(surface->get(), part);
    for (std::uint32_t r = 0; r < part.height; ++r) {
        std::copy_n(part.at(0, r), row, target.at(std::uint32_t(bx0), std::uint32_t(by0) + r));
    }
    return {};
}

std::expected<void, RasterizeError> draw_shape_into(Pixmap& target, std::uint32_t dpi, const ShapeElement& shape,
                                                    double origin_x_mm, double origin_y_mm) {
    const float opacity = std::isnan(shape.opacity) ? 0.0f : float(std::clamp(shape.opacity, 0.0, 1.0));
    // Ending here matters, as apply_opacity would raise zero opacity to a visible 1/255.
    if (!(opacity > kTiny / 2)) {
        return {};
    }
    // Painting directly is right when fill and stroke cannot show through each other: a line draws
    // only its stroke, a shape may have just one of the two, or the opacity is practically full.
    if (shape.shape == ShapeKind::Line || !shape.fill_hex || !shape.stroke || opacity >= 0.99999997f) {
        return paint_shape(target, dpi, shape, origin_x_mm, origin_y_mm, opacity);
    }
    if (target.width > kMaxPixmapWidth) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid shape layer"));
    }
    Pixmap layer(target.width, target.height);
    // Fill and stroke are painted at opacity 1 and the layer is faded once afterwards. Fading them
    // one by one would let the fill show through the inner half of the stroke.
    if (auto painted = paint_shape(layer, dpi, shape, origin_x_mm, origin_y_mm, 1.0f); !painted) {
        return painted;
    }
    return draw_layer(target, layer, domain::album::BlendMode::Normal, Transform{}, 0, 0, opacity);
}

}  // namespace folio_harbor::rasterizer
