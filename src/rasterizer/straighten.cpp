/*
 * Shrinks a crop until a turned frame fits inside the photo, and renders a turned crop to straight
 * RGBA. The two jobs are separate: the renderer takes its crop as given and repeats the photo's
 * edge pixels where taps reach past them. It maps the output's corners back to a photo region, has
 * resize_region scale that region to an intermediate, then works in runs of up to 64 pixels: taps
 * gives the weights, PixelTaps carries them, a kernel sums them. The weight table and the
 * intermediate are finished before the parallel loop, which only reads them, and each row writes
 * its own output bytes.
 */
#include "rasterizer/straighten.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "image_io/resample.hpp"

namespace folio_harbor::rasterizer {
namespace {

using domain::album::SpreadPhotoCropRect;

constexpr double kDegrees = std::numbers::pi / 180.0;

bool positive_finite(double v) { return std::isfinite(v) && v > 0.0; }

// Lanczos weights can be negative, so a sum near a hard edge can leave 0..255 and must be clamped
// before the cast to a byte.
float clamp_byte(float v) { return std::clamp(std::round(v), 0.0f, 255.0f); }

}  // namespace

SpreadPhotoCropRect straightened_crop(const SpreadPhotoCropRect& crop, double angle_deg, double frame_width_mm,
                                      double frame_height_mm) {
    if (!std::isfinite(angle_deg)) {
        return crop;
    }
    const double angle = std::clamp(angle_deg, -15.0, 15.0);
    // The negated comparisons also catch a NaN width or height, which a plain <= 0 would let
    // through.
    if (angle == 0.0 || !positive_finite(frame_width_mm) || !positive_finite(frame_height_mm) || !(crop.width > 0.0) ||
        !(crop.height > 0.0)) {
        return crop;
    }
    // Absolute values, because a turn to the left needs the same bounding box as one to the right.
    const double s = std::abs(std::sin(angle * kDegrees)), c = std::abs(std::cos(angle * kDegrees));
    const double a = frame_height_mm / frame_width_mm;
    // The turned frame's bounding box, relative to the crop.
    const double hx = c + a * s, hy = c + s / a;
    // One divisor for both sides keeps the crop's proportions, and the 1.0 keeps it from growing.
    // A full crop in a 3:2 frame at 15 degrees has hx 1.139 and hy 1.354, so f is 1.354 and both
    // sides become 0.739.
    const double f = std::max({crop.width * hx, crop.height * hy, 1.0});
    const double w = crop.width / f, h = crop.height / f;
    const double ex = hx * w / 2, ey = hy * h / 2;
    // The centre moves only as far as the turned box needs to stay within 0..1. Dividing by f
    // holds ex and ey to about one half; min over max still gives a result if rounding lifts one
    // slightly above, where std::clamp requires ordered bounds.
    const double cx = std::min(std::max(crop.x + crop.width / 2, ex), 1.0 - ex);
    const double cy = std::min(std::max(crop.y + crop.height / 2, ey), 1.0 - ey);
    return {cx - w / 2, cy - h / 2, w, h};
}

LanczosTable LanczosTable::build() {
    LanczosTable table{};
    for (int i = 0; i < 3072; ++i) {
        table.values[std::size_t(i)] = float(image_io::lanczos3(i / 1024.0));
    }
    table.values[3072] = 0.0f;
    return table;
}

TapSet taps(const LanczosTable& table, double x) {
    TapSet set;
    const double b = std::floor(x);
    // For x = 10.25 the taps are 5 to 16; tap 10 is 0.25 away and reads entry 128. For a whole x
    // the last tap is 6 away and reads entry 3072, the closing zero.
    set.first = std::int64_t(b) - 5;
    float sum = 0.0f;
    for (int k = 0; k < 12; ++k) {
        // Two intermediate pixels per output pixel: the kernel is measured in output pixels.
        // The distance is at most 6.5 here, so adding a half and truncating rounds half away
        // from zero.
        const auto index = std::size_t(std::abs(double(set.first + k) - x) * 0.5 * 1024.0 + 0.5);
        const float w = index < table.values.size() ? table.values[index] : 0.0f;
        set.weights[std::size_t(k)] = w;
        sum += w;
    }
    // Dividing by the sum keeps a flat area at its own value despite the table's rounding.
    if (sum != 0.0f) {
        for (float& w : set.weights) w /= sum;
    }
    return set;
}

std::expected<std::vector<std::uint8_t>, RasterizeError> render_straightened(const DecodedPhoto& photo,
                                                                             const SpreadPhotoCropRect& crop,
                                                                             std::uint32_t width, std::uint32_t height,
                                                                             double angle_deg,
                                                                             StraightenKernels kernels) {
    const std::uint32_t w = std::max<std::uint32_t>(width, 1), h = std::max<std::uint32_t>(height, 1);
    const double wp = photo.width(), hp = photo.height();
    const double cx = crop.width * wp / w, cy = crop.height * hp / h;
    // cx and cy are photo pixels per output pixel and divide further down, so zero, subnormal,
    // infinite and NaN values stop here.
    if (!std::isnormal(cx) || !(cx > 0.0) || !std::isnormal(cy) || !(cy > 0.0)) {
        return std::unexpected(RasterizeError::invalid_geometry("straightened crop is empty"));
    }
    const double bx = (crop.x + crop.width / 2) * wp, by = (crop.y + crop.height / 2) * hp;
    if (!std::isfinite(bx) || !std::isfinite(by)) {
        return std::unexpected(RasterizeError::invalid_geometry("straightened crop is empty"));
    }
    // A turn that is not a number is none.
    const double angle = std::isfinite(angle_deg) ? angle_deg : 0.0;
    const double cos_t = std::cos(angle * kDegrees), sin_t = std::sin(angle * kDegrees);

    // The photo region under the turned output, with room for the taps.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const double u : {-double(w) / 2, double(w) / 2}) {
        for (const double v : {-double(h) / 2, double(h) / 2}) {
            const double px = bx + cx * (u * cos_t + v * sin_t);
            const double py = by + cy * (-u * sin_t + v * cos_t);
            x0 = std::min(x0, px), x1 = std::max(x1, px);
            y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
    }
    // The kernel reaches 3 output pixels from a sample; the margin of 4 covers that, as far as the
    // photo extends.
    x0 = std::clamp(x0 - 4 * cx, 0.0, wp), x1 = std::clamp(x1 + 4 * cx, 0.0, wp);
    y0 = std::clamp(y0 - 4 * cy, 0.0, hp), y1 = std::clamp(y1 + 4 * cy, 0.0, hp);
    // A region wholly outside the photo clamps to no width or height; the small minimum keeps the
    // scales below from being zero.
    const double jx = std::max(x1 - x0, 1e-6), jy = std::max(y1 - y0, 1e-6);
    // Two intermediate pixels per output pixel.
    const double p_size = std::max(std::ceil(2 * jx / cx), 1.0), q_size = std::max(std::ceil(2 * jy / cy), 1.0);
    // About four intermediate pixels per output pixel for any sensible crop; only a crop far
    // out of proportion with the frame asks for more, and it is refused before it allocates.
    if (p_size * q_size > 64.0 * w * h + 1048576.0) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid resized image buffer"));
    }
    const auto pw = std::uint32_t(p_size), qh = std::uint32_t(q_size);
    auto resized = resize_region(photo, CropBox{x0, y0, jx, jy}, pw, qh);
    if (!resized) {
        return std::unexpected(resized.error());
    }
    const std::vector<std::uint8_t>& inter = *resized;
    // Taken from the rounded-up size, so a step may be slightly less than half an output pixel.
    const double zx = jx / pw, zy = jy / qh;
    bool opaque = true;
    // A fully opaque intermediate lets the kernels leave out the alpha weighting.
    for (std::size_t i = 3; i < inter.size() && opaque; i += 4) opaque = inter[i] == 255;

    const LanczosTable table = LanczosTable::build();
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
    const std::int64_t last_x = pw - 1, last_y = qh - 1;
    const bool simd = kernels == StraightenKernels::Dispatch;
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, h), [&](const auto& range) {
        // A run of pixels at a time, so their taps stay in the cache between the two loops.
        constexpr std::uint32_t kRun = 64;
        std::array<straighten_detail::PixelTaps, kRun> run_taps;
        std::array<float, kRun * 4> sums;
        for (std::uint32_t y = range.begin(); y < range.end(); ++y) {
            // Positions are pixel centres measured from the frame's centre: in a width of 100,
            // column 0 lies at -49.5.
            const double v = y + 0.5 - h / 2.0;
            for (std::uint32_t start = 0; start < w; start += kRun) {
                const std::uint32_t count = std::min(kRun, w - start);
                for (std::uint32_t i = 0; i < count; ++i) {
                    const double u = start + i + 0.5 - w / 2.0;
                    // Turns the output position back into the photo, then rescales it to the
                    // intermediate. The final half is taken off because intermediate pixel i has
                    // its centre at i + 0.5.
                    const double sx = ((cos_t * u + sin_t * v) * cx + bx - x0) / zx - 0.5;
                    const double sy = ((-sin_t * u + cos_t * v) * cy + by - y0) / zy - 0.5;
                    const TapSet tx = taps(table, sx), ty = taps(table, sy);
                    straighten_detail::PixelTaps& p = run_taps[i];
                    for (std::size_t k = 0; k < 12; ++k) {
                        p.columns[k] =
                            std::uint32_t(std::clamp<std::int64_t>(tx.first + std::int64_t(k), 0, last_x)) * 4;
                        p.column_weights[k] = tx.weights[k];
                        p.row_weights[k] = ty.weights[k];
                        const auto row = std::size_t(std::clamp<std::int64_t>(ty.first + std::int64_t(k), 0, last_y));
                        // A null row tells the kernels to skip all twelve of its columns.
                        p.rows[k] = ty.weights[k] == 0.0f ? nullptr : &inter[row * pw * 4];
                    }
                }
                if (simd) {
                    straighten_detail::sum_taps_simd(run_taps.data(), count, opaque, sums.data());
                } else {
                    straighten_detail::sum_taps_scalar(run_taps.data(), count, opaque, sums.data());
                }
                for (std::uint32_t i = 0; i < count; ++i) {
                    const float* sum = &sums[std::size_t(i) * 4];
                    std::uint8_t* o = &out[(std::size_t(y) * w + start + i) * 4];
                    if (opaque) {
                        for (int c = 0; c < 3; ++c) o[c] = std::uint8_t(clamp_byte(sum[c]));
                        o[3] = 255;
                    } else if (sum[3] > 0.0f) {
                        for (int c = 0; c < 3; ++c) o[c] = std::uint8_t(clamp_byte(sum[c] / sum[3]));
                        o[3] = std::uint8_t(clamp_byte(sum[3]));
                    }
                }
            }
        }
    });
    return out;
}

}  // namespace folio_harbor::rasterizer
