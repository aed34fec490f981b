// The resampler's scalar row kernels: the reference the Highway variants are tested
// against, and the fallback without the codec module. Built into both.

#include <algorithm>
#include <cmath>

#include "image_io/resample.hpp"

namespace folio_harbor::image_io {

namespace resample_detail {

void vertical_scalar(const std::uint8_t* const* rows, const float* weights, std::size_t taps, std::size_t count,
                     float* out) {
    for (std::size_t i = 0; i < count; ++i) {
        float sum = 0;
        for (std::size_t k = 0; k < taps; ++k) sum += weights[k] * rows[k][i];
        out[i] = sum;
    }
}

void horizontal_scalar(const float* in, const Span* spans, const float* weights, std::size_t out_width,
                       std::uint8_t* out) {
    for (std::size_t x = 0; x < out_width; ++x) {
        const Span& span = spans[x];
        float sum[4] = {0, 0, 0, 0};
        for (std::uint32_t k = 0; k < span.taps; ++k) {
            const float w = weights[span.weights + k];
            const float* p = in + (std::size_t(span.first) + k) * 4;
            for (int c = 0; c < 4; ++c) sum[c] += w * p[c];
        }
        for (int c = 0; c < 4; ++c)
            out[x * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(sum[c]), 0L, 255L));
    }
}

}  // namespace resample_detail

}  // namespace folio_harbor::image_io
