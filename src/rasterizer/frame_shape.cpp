/*
 * Cuts a pixmap to its outline in up to two stages: a coverage mask first, then an optional
 * feather that scales the pixels again. apply_frame_shape picks the rectangle or the ellipse pair
 * and returns a failed mask's error before any feather runs. The ellipse feather visits one
 * quarter of the pixels, asks ellipse_distance how far each centre lies from the rim, and writes
 * the same factor to the mirrored pixels.
 */
#include "rasterizer/frame_shape.hpp"

#include <algorithm>
#include <cmath>

#include "rasterizer/canvas.hpp"
#include "rasterizer/effects.hpp"

namespace folio_harbor::rasterizer {

std::expected<void, RasterizeError> apply_frame_shape(Pixmap& pixmap, domain::album::FrameShape shape,
                                                      const std::optional<domain::album::FeatherEdges>& feather_edges,
                                                      float corner_radius, float feather_width) {
    // The ellipse ignores corner_radius, and feather_edges counts only as present or absent.
    if (shape == domain::album::FrameShape::Ellipse) {
        if (auto masked = apply_ellipse_mask(pixmap); !masked) {
            return masked;
        }
        if (feather_edges) {
            apply_ellipse_feather(pixmap, feather_width);
        }
        return {};
    }
    if (auto masked = apply_corner_radius_mask(pixmap, corner_radius); !masked) {
        return masked;
    }
    if (feather_edges) {
        apply_edge_feather(pixmap, *feather_edges, feather_width);
    }
    return {};
}

std::expected<void, RasterizeError> apply_ellipse_mask(Pixmap& pixmap) {
    if (pixmap.width == 0 || pixmap.height == 0) {
        return {};
    }
    // The oval of four cubic quarters inscribed in (0, 0)–(W, H), in single precision.
    const float a = float(pixmap.width) / 2.0f, b = float(pixmap.height) / 2.0f;
    // This handle length makes a cubic follow a quarter circle closely; scaling it per axis gives
    // the ellipse. A pixmap 200 wide has a = 100 and kx of about 55.23.
    const float kx = a * 0.55228475f, ky = b * 0.55228475f;
    auto mask = coverage_mask(
        pixmap.width, pixmap.height,
        [&](cairo_t* cr) {
            cairo_move_to(cr, 2 * a, b);
            cairo_curve_to(cr, 2 * a, b + ky, a + kx, 2 * b, a, 2 * b);
            cairo_curve_to(cr, a - kx, 2 * b, 0, b + ky, 0, b);
            cairo_curve_to(cr, 0, b - ky, a - kx, 0, a, 0);
            cairo_curve_to(cr, a + kx, 0, 2 * a, b - ky, 2 * a, b);
            cairo_close_path(cr);
        },
        "invalid ellipse mask");
    if (!mask) {
        return std::unexpected(mask.error());
    }
    multiply_by_coverage(pixmap, *mask);
    return {};
}

EllipseDistance ellipse_distance(double px, double py, double a, double b) {
    const double x = std::abs(px), y = std::abs(py);
    // Work in the first quadrant and start at 45 degrees; (tx, ty) stays a unit vector, and (a *
    // tx, b * ty) is the current guess on the rim.
    double tx = 1.0 / std::sqrt(2.0), ty = tx;
    for (int round = 0; round < 4; ++round) {
        // E is the centre of curvature of the ellipse point in direction t.
        const double ex = (a * a - b * b) * tx * tx * tx / a;
        const double ey = (b * b - a * a) * ty * ty * ty / b;
        // r is the radius of curvature at the guess. Near it the rim is almost a circle of radius
        // r around E, so the next guess is the query point pushed from E onto that circle. For a =
        // b = 10 and (3, 4), E is 0, r is 10 and q is 5, giving the direction (0.6, 0.8), the rim
        // point (6, 8) and the distance 5.
        const double r = std::hypot(a * tx - ex, b * ty - ey);
        const double qx = x - ex, qy = y - ey;
        const double q = std::hypot(qx, qy);
        // At the centre of curvature there is no direction to follow and q would be a zero
        // divisor; the current guess stands. The centre of a circle ends here in the first round.
        if (q == 0.0) {
            break;
        }
        const double nx = std::clamp((qx * r / q + ex) / a, 0.0, 1.0);
        const double ny = std::clamp((qy * r / q + ey) / b, 0.0, 1.0);
        // A zero vector cannot be normalised, so the last direction is kept.
        if (nx == 0.0 && ny == 0.0) {
            break;
        }
        const double len = std::hypot(nx, ny);
        tx = nx / len;
        ty = ny / len;
    }
    const double dx = a * tx - x, dy = b * ty - y;
    const double squared = dx * dx + dy * dy;
    return {std::sqrt(squared), squared};
}

void apply_ellipse_feather(Pixmap& pixmap, float width) {
    // Written as a negation so that a NaN width returns here too.
    if (!(width > 0.0f)) {
        return;
    }
    const std::uint32_t w = pixmap.width, h = pixmap.height;
    const double a = w / 2.0, b = h / 2.0;
    const double m = std::min(a, b);
    // The factor of (x, y) is that of its three mirror images too: compute each once for the
    // top-left quarter (and the middle row and column of odd sizes).
    const auto scale = [&](std::uint32_t x, std::uint32_t y, float s) {
        const std::uint32_t xs[2] = {x, w - 1 - x};
        const std::uint32_t ys[2] = {y, h - 1 - y};
        // On the middle row or column of an odd size both indexes are equal, and looping twice
        // would apply the factor twice. With w = 5, x = 0 pairs with 4, but x = 2 pairs with
        // itself.
        for (int j = 0; j < (ys[0] == ys[1] ? 1 : 2); ++j) {
            for (int i = 0; i < (xs[0] == xs[1] ? 1 : 2); ++i) {
                std::uint8_t* p = pixmap.at(xs[i], ys[j]);
                // Colour is premultiplied, so alpha and colour must shrink by the same factor.
                for (int c = 0; c < 4; ++c) {
                    p[c] = std::uint8_t(std::clamp(std::round(float(p[c]) * s), 0.0f, 255.0f));
                }
            }
        }
    };
    for (std::uint32_t y = 0; y < (h + 1) / 2; ++y) {
        for (std::uint32_t x = 0; x < (w + 1) / 2; ++x) {
            const double dx = a - (x + 0.5), dy = b - (y + 0.5);
            const double rho = std::sqrt((dx / a) * (dx / a) + (dy / b) * (dy / b));
            if (rho >= 1.0) {
                scale(x, y, 0.0f);
                continue;
            }
            // The rim is at least (1 - rho) * m away, which spares the iteration for most inner
            // pixels of a narrow feather. With a = 100, b = 50 and width 10, every pixel with rho
            // up to 0.8 is skipped.
            if (width <= (1.0 - rho) * m) {
                continue;  // deeper inside than the feather reaches
            }
            const float t = std::clamp(float(ellipse_distance(dx, dy, a, b).distance / width), 0.0f, 1.0f);
            const float s = smoothstep(t);
            // A factor this close to 1 would round every byte back to itself.
            if (s < 0.99999997f) {
                scale(x, y, s);
            }
        }
    }
}

}  // namespace folio_harbor::rasterizer
