#include "rasterizer/uncropped.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace folio_harbor::rasterizer {
namespace {

// A pixel count from a non-negative extension: floored after a small allowance for the
// error of the division, cut to the unsigned 32-bit range (NaN gives 0).
std::uint32_t extension(double value) {
    const double v = std::floor(value + 0.000001);
    if (!(v > 0.0)) {
        return 0;
    }
    return v >= 4294967295.0 ? 4294967295u : std::uint32_t(v);
}

struct Axis {
    double source_origin = 0.0;
    double source_size = 0.0;
    std::uint32_t dest_size = 0;
    float dest_origin = 0.0f;
};

// One axis: P photo size, s0 crop origin, crop size, d destination origin, L destination
// size, K canvas size.
Axis window_axis(double P, double s0, double crop, double d, double L, double K) {
    // fmin and fmax pass over a NaN operand, as the window's rules expect.
    const double S = std::fmax(crop, 1.0);
    const double k = L / S;
    // Before the crop: back by at most one destination size, not further than half a canvas
    // before the canvas edge, never before the photo's first pixel.
    const double u = std::fmin(std::fmax(d - L, -K / 2), d);
    const std::uint32_t e0 = extension(std::fmin(d - u, k * s0));
    // After the crop: on by at most one destination size, not past one and a half canvases,
    // never past the photo's last pixel.
    const double far = std::fmax(std::fmin(2 * L + d, 1.5 * K), d + L);
    const std::uint32_t e1 = extension(std::fmin(far - d - L, (P - s0 - S) * k));
    Axis axis;
    axis.source_origin = std::fmax(s0 - e0 / k, 0.0);
    axis.source_size = std::fmin(e1 / k + S + s0, P) - axis.source_origin;
    axis.dest_size = std::uint32_t(std::min<std::uint64_t>(std::uint64_t(L) + e0 + e1, 4294967295u));
    axis.dest_origin = float(d - e0);
    return axis;
}

}  // namespace

UncroppedWindow uncropped_window(std::uint32_t photo_width, std::uint32_t photo_height, std::uint32_t crop_x,
                                 std::uint32_t crop_y, std::uint32_t crop_width, std::uint32_t crop_height,
                                 float dest_x, float dest_y, std::uint32_t dest_width, std::uint32_t dest_height,
                                 std::uint32_t canvas_width, std::uint32_t canvas_height) {
    const Axis h = window_axis(photo_width, crop_x, crop_width, dest_x, dest_width, canvas_width);
    const Axis v = window_axis(photo_height, crop_y, crop_height, dest_y, dest_height, canvas_height);
    return {h.source_origin, v.source_origin, h.source_size, v.source_size,
            h.dest_size,     v.dest_size,     h.dest_origin, v.dest_origin};
}

}  // namespace folio_harbor::rasterizer
