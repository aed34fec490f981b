/*
 * Blurs a photo's luma with a separable Gaussian and adds the scaled difference back to red, green
 * and blue in place. Callers get radius, amount and threshold from params_for and hand them to
 * sharpen_luma_rgba, which builds the weights once and then works in bands of rows on the TBB
 * pool. The first parallel loop has to end before the second starts, since the second overwrites
 * pixels whose old luma the neighbouring bands still need. Both blur passes share one tap loop, in
 * its scalar or its SIMD variant.
 */
#include "rasterizer/sharpen.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace folio_harbor::rasterizer {
namespace {

using domain::album::SharpenMedium;
using domain::album::SharpenStrength;

// Rows per work item. Each item blurs the luma of its rows plus a margin of n rows above and
// below, so only one full-size plane (the luma the items share, read only) is kept.
constexpr std::uint32_t kBandRows = 32;

// Gives 2n + 1 symmetric weights that sum to 1, so a flat area blurs to itself and gets no change.
// Sigma is at least 0.5: radius 0 gives n = ceil(1.5) = 2 and five taps, radius 1.2 gives n = 4
// and nine.
std::vector<float> gaussian(float radius) {
    const float sigma = std::max(radius, 0.5f);
    const int n = std::max(int(std::ceil(3.0f * sigma)), 1);
    std::vector<float> weights(2 * n + 1);
    float sum = 0.0f;
    for (int i = -n; i <= n; ++i) {
        weights[i + n] = std::exp(-float(i * i) / (2.0f * sigma * sigma));
        sum += weights[i + n];
    }
    for (float& w : weights) w /= sum;
    return weights;
}

// Adding the same delta to three channels keeps their differences, except where the clamp at 0 or
// 255 cuts one of them short.
std::uint8_t add_clamped(std::uint8_t channel, float delta) {
    return std::uint8_t(std::clamp(std::round(float(channel) + delta), 0.0f, 255.0f));
}

}  // namespace

namespace sharpen_detail {

// Each rows[k] must have count readable floats. The SIMD variant multiplies and adds in one
// operation, so its last bits may differ from these sums.
void convolve_rows_scalar(const float* const* rows, const float* weights, std::size_t taps, std::size_t count,
                          float* out) {
    for (std::size_t i = 0; i < count; ++i) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < taps; ++k) sum += weights[k] * rows[k][i];
        out[i] = sum;
    }
}

}  // namespace sharpen_detail

// Radius grows with dpi, so the halo keeps its size on paper. Matte at High, 300 dpi and scale 2
// gives radius 1.2, amount 1.0 * 1.4 * 0.5 = 0.7 and threshold 3. Damping stops falling at 0.3,
// reached at a scale of about 3.3.
std::optional<SharpenParams> params_for(SharpenStrength strength, SharpenMedium medium, std::uint32_t dpi,
                                        float scale) {
    float factor = 0.0f, base = 0.0f, threshold = 0.0f;
    switch (medium) {
        case SharpenMedium::Off: return std::nullopt;
        case SharpenMedium::Screen: factor = 0.5f, base = 0.6f, threshold = 2.0f; break;
        case SharpenMedium::Matte: factor = 1.2f, base = 1.0f, threshold = 3.0f; break;
        case SharpenMedium::Glossy: factor = 0.8f, base = 0.7f, threshold = 3.0f; break;
    }
    float multiplier = 1.0f;
    switch (strength) {
        case SharpenStrength::Low: multiplier = 0.6f; break;
        case SharpenStrength::Standard: multiplier = 1.0f; break;
        case SharpenStrength::High: multiplier = 1.4f; break;
    }
    // An enlarged photo has no detail at its pixel scale to bring out.
    const float damping = scale > 1.0f ? std::max(1.0f / scale, 0.3f) : 1.0f;
    return SharpenParams{float(dpi) * factor / 300.0f, base * multiplier * damping, threshold};
}

void sharpen_luma_rgba(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                       const SharpenParams& params, SharpenKernels kernels) {
    // Written as a negated comparison so that a NaN amount also leaves the picture alone.
    if (width == 0 || height == 0 || pixels.size() != std::size_t(width) * height * 4 || !(params.amount > 0.0f)) {
        return;
    }
    const std::size_t w = width;
    const std::vector<float> weights = gaussian(params.radius);
    const std::size_t taps = weights.size();
    const std::int64_t n = std::int64_t(taps / 2);
    const bool simd = kernels == SharpenKernels::Dispatch;
    const float amount = params.amount, threshold = params.threshold;
    // Luma is weighted straight from the stored bytes, without linearising them; the result stays
    // within 0..255, the scale of the threshold.
    const auto luma_of_row = [&](std::int64_t y, float* out) {
        const std::uint8_t* p = &pixels[std::size_t(y) * w * 4];
        for (std::size_t x = 0; x < w; ++x, p += 4) out[x] = 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    };

    // Bands of rows are sharpened side by side, each writing only its own rows. The rows a
    // band's blur reads from its neighbours have their luma taken first, before any band
    // changes them; the rest is taken band by band, so no luma plane of the whole picture.
    const std::int64_t h = height, band_rows = kBandRows;
    // Maps a row to its place in edge_luma, or -1 when no other band reads it. With n = 4 and 64
    // rows, rows 28..31 and 32..35 get slots. When n is 32 or more, every row of a picture with
    // several bands gets one.
    std::vector<std::int64_t> edge_slot(height, -1);
    std::int64_t edge_rows = 0;
    for (std::int64_t y = 0; y < h; ++y) {
        const std::int64_t r = y % band_rows;
        if ((y - r > 0 && r < n) || (y - r + band_rows < h && band_rows - r <= n)) edge_slot[y] = edge_rows++;
    }
    std::vector<float> edge_luma(std::size_t(edge_rows) * w);
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, h, band_rows), [&](const auto& rows) {
        for (std::int64_t y = rows.begin(); y < rows.end(); ++y) {
            if (edge_slot[y] >= 0) luma_of_row(y, &edge_luma[std::size_t(edge_slot[y]) * w]);
        }
    });

    const std::int64_t bands = (h + band_rows - 1) / band_rows;
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, bands, 1), [&](const auto& range) {
        for (std::int64_t b = range.begin(); b < range.end(); ++b) {
            const std::int64_t own_first = b * band_rows, own_last = std::min(h, own_first + band_rows);
            const std::int64_t first = std::max<std::int64_t>(own_first - n, 0);
            const std::int64_t last = std::min<std::int64_t>(own_last + n, h);
            // Luma of the band's own rows plus its margins, all taken before this band writes a
            // pixel, so the blur never sees sharpened values.
            std::vector<float> luma(w * std::size_t(last - first));
            for (std::int64_t y = first; y < last; ++y) {
                float* out = &luma[std::size_t(y - first) * w];
                if (y >= own_first && y < own_last) {
                    luma_of_row(y, out);
                } else {
                    // Margin rows come from the saved luma because the band that owns them may
                    // already be changing their pixels.
                    std::copy_n(&edge_luma[std::size_t(edge_slot[y]) * w], w, out);
                }
            }
            // The horizontal blur of rows first .. last - 1, from a copy of each row padded with
            // its edge values.
            std::vector<float> padded(w + 2 * n);
            std::vector<float> horizontal(w * std::size_t(last - first));
            std::vector<const float*> shifts(taps);
            // Shift k starts k floats into the padded row, so tap n falls on the pixel itself and
            // the last shift ends exactly at the w + 2n floats of the buffer.
            for (std::size_t k = 0; k < taps; ++k) shifts[k] = padded.data() + k;
            for (std::int64_t y = first; y < last; ++y) {
                const float* row = &luma[std::size_t(y - first) * w];
                std::fill_n(padded.begin(), n, row[0]);
                std::copy_n(row, w, padded.begin() + n);
                std::fill_n(padded.begin() + n + w, n, row[w - 1]);
                float* out = &horizontal[std::size_t(y - first) * w];
                if (simd) {
                    sharpen_detail::convolve_rows_simd(shifts.data(), weights.data(), taps, w, out);
                } else {
                    sharpen_detail::convolve_rows_scalar(shifts.data(), weights.data(), taps, w, out);
                }
            }
            std::vector<const float*> rows(taps);
            std::vector<float> blurred(w);
            for (std::int64_t y = own_first; y < own_last; ++y) {
                for (std::size_t k = 0; k < taps; ++k) {
                    // Past the top or bottom of the picture the edge row repeats. The clamped row
                    // stays within first .. last - 1, so the index into the band's buffer is
                    // valid.
                    const std::int64_t source =
                        std::clamp<std::int64_t>(std::int64_t(y) + std::int64_t(k) - n, 0, height - 1);
                    rows[k] = &horizontal[std::size_t(source - first) * w];
                }
                if (simd) {
                    sharpen_detail::convolve_rows_simd(rows.data(), weights.data(), taps, w, blurred.data());
                } else {
                    sharpen_detail::convolve_rows_scalar(rows.data(), weights.data(), taps, w, blurred.data());
                }
                const float* l = &luma[std::size_t(y - first) * w];
                std::uint8_t* p = &pixels[std::size_t(y) * w * 4];
                for (std::size_t x = 0; x < w; ++x) {
                    const float d = l[x] - blurred[x];
                    // With threshold 3 and amount 1, a luma of 100 over a blur of 95.5 gives d =
                    // 4.5, e = 1.5, ramp 0.5 and delta 2.25.
                    const float e = std::abs(d) - threshold;
                    if (!(e > 0.0f)) {
                        continue;
                    }
                    // A threshold of 0 has no ramp to climb and would divide by zero, so the full
                    // difference is used.
                    const float ramp = threshold > 0.0f ? std::min(e / threshold, 1.0f) : 1.0f;
                    const float delta = d * amount * ramp;
                    if (delta != 0.0f) {
                        for (int c = 0; c < 3; ++c) p[x * 4 + c] = add_clamped(p[x * 4 + c], delta);
                    }
                }
            }
        }
    });
}

}  // namespace folio_harbor::rasterizer
