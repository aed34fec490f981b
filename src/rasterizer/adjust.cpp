/*
 * Builds one lookup table per colour channel from a photo's adjustment settings and runs pixels
 * through them. The curves are evaluated only 256 times per channel, however large the photo is,
 * and each pixel then costs three lookups.
 */
#include "rasterizer/adjust.hpp"

#include <algorithm>
#include <cmath>

namespace folio_harbor::rasterizer {
namespace {

double decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double encode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

// Above 0.4 a brightening gain g is rolled off so that g lands exactly on 1: a line plus a
// hyperbola that meet 0.4 with slope 1 (no kink) and reach 1 at g.
double shoulder(double v, double gain) {
    // For gain 2 the input 1 comes out near 0.672 and the input 2 at exactly 1. Gains up to 1
    // cannot exceed white, so they pass unchanged.
    if (gain <= 1.0 || v <= 0.4) {
        return v;
    }
    const double h = gain - 0.4;
    const double l = 0.15 * h / (h + 0.15);
    const double B = (0.6 - l) / (h - l);
    const double A = (1.0 - B) * 0.15;
    const double u = v - 0.4;
    return B * u + 0.4 + A * u / (u + 0.15);
}

constexpr double kPivot = 118.0 / 255.0;

double contrast_curve(double v, double k) {
    if (v >= kPivot) {
        const double d = (v - kPivot) / (1.0 - kPivot);
        return kPivot + (1.0 - kPivot) * (1.0 + k) * d / (k * d + 1.0);
    }
    const double d = (kPivot - v) / kPivot;
    return kPivot - kPivot * (1.0 + k) * d / (k * d + 1.0);
}

ToneTable channel_table(double exposure_gain, bool exposure, double contrast_k, bool contrast, double gain,
                        bool balance) {
    ToneTable table{};
    // Each stage takes and leaves an encoded value, so any of them can be skipped. With all
    // skipped, j / 255 rounds back to j.
    for (int j = 0; j < 256; ++j) {
        double v = j / 255.0;
        if (exposure) {
            v = encode(shoulder(decode(v) * exposure_gain, exposure_gain));
        }
        if (contrast) {
            v = contrast_curve(v, contrast_k);
        }
        if (balance) {
            v = encode(shoulder(decode(v) * gain, gain));
        }
        table[j] = std::uint8_t(std::clamp(std::floor(v * 255.0 + 0.5), 0.0, 255.0));
    }
    return table;
}

}  // namespace

AdjustLut adjust_lut(const domain::album::ImageAdjust& adjust) {
    const auto clamped = [](std::int32_t v) { return std::clamp(v, -100, 100); };
    const std::int32_t exposure = clamped(adjust.exposure), contrast = clamped(adjust.contrast);
    const std::int32_t temperature = clamped(adjust.temperature), tint = clamped(adjust.tint);
    // Exposure 100 doubles the linear light and -100 halves it. Temperature 50 scales red by 1.05
    // and blue by 0.95; a positive tint lowers green.
    const double e = std::exp2(exposure / 100.0);
    const double k = contrast * 0.003;
    const auto table = [&](double gain, bool active) {
        return channel_table(e, exposure != 0, k, contrast != 0, gain, active);
    };
    return {table(1.0 + temperature / 1000.0, temperature != 0), table(1.0 - tint / 1000.0, tint != 0),
            table(1.0 - temperature / 1000.0, temperature != 0)};
}

void apply_adjust_lut(std::span<std::uint8_t> rgba, const AdjustLut& lut) {
    // An incomplete pixel at the end of the buffer is left untouched.
    for (std::size_t i = 0; i + 4 <= rgba.size(); i += 4) {
        rgba[i] = lut.red[rgba[i]];
        rgba[i + 1] = lut.green[rgba[i + 1]];
        rgba[i + 2] = lut.blue[rgba[i + 2]];
    }
}

}  // namespace folio_harbor::rasterizer
