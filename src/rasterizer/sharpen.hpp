#pragma once

// Output sharpening of a placed photo at its final pixel size: an unsharp mask on luma alone,
// added equally to red, green and blue, with a soft threshold (nothing below it, a linear
// ramp up to twice it). Strength follows the output medium and the resolution; enlarged
// photos are sharpened less.
//
// The Gaussian runs as two separable passes in horizontal bands of rows over the pool; the
// tap loop has a scalar reference and a Highway variant chosen at run time, which tests
// check against each other.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "domain/album/lab_selection.hpp"

namespace folio_harbor::rasterizer {

struct SharpenParams {
    float radius = 0.0f;  // pixels
    float amount = 0.0f;
    float threshold = 0.0f;  // luma levels, 0..255
    friend bool operator==(const SharpenParams&, const SharpenParams&) = default;
};

// None for the medium "off". `scale` is the photo's resize factor (output pixels per source
// pixel, the larger axis).
[[nodiscard]] std::optional<SharpenParams> params_for(domain::album::SharpenStrength strength,
                                                      domain::album::SharpenMedium medium, std::uint32_t dpi,
                                                      float scale);

enum class SharpenKernels { Dispatch, Scalar };

// Sharpens a straight RGBA buffer of width × height in place; alpha never changes. A buffer
// that is not exactly width × height × 4 bytes, an empty size or an amount ≤ 0 is left alone.
void sharpen_luma_rgba(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                       const SharpenParams& params, SharpenKernels kernels = SharpenKernels::Dispatch);

namespace sharpen_detail {

// out[i] = sum over k < taps of weights[k] * rows[k][i], for i in [0, count). Both passes of
// the blur: the vertical one over rows of the plane, the horizontal one over a padded row
// and its shifts (rows[k] = padded + k).
void convolve_rows_scalar(const float* const* rows, const float* weights, std::size_t taps, std::size_t count,
                          float* out);
void convolve_rows_simd(const float* const* rows, const float* weights, std::size_t taps, std::size_t count,
                        float* out);

}  // namespace sharpen_detail

}  // namespace folio_harbor::rasterizer
