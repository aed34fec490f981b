// The Highway variant of the sharpening blur's tap loop (see sharpen.hpp), compiled once per
// instruction set and chosen at run time; the same sums as the scalar reference in
// sharpen.cpp, a vector of pixels at a time.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "rasterizer/sharpen_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "rasterizer/kernel_module.hpp"
#include "rasterizer/sharpen.hpp"

HWY_BEFORE_NAMESPACE();
namespace folio_harbor::rasterizer::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void ConvolveRows(const float* const* rows, const float* weights, std::size_t taps, std::size_t count, float* out) {
    const hn::ScalableTag<float> df;
    const std::size_t lanes = hn::Lanes(df);
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        auto sum = hn::Zero(df);
        for (std::size_t k = 0; k < taps; ++k)
            sum = hn::MulAdd(hn::Set(df, weights[k]), hn::LoadU(df, rows[k] + i), sum);
        hn::StoreU(sum, df, out + i);
    }
    for (; i < count; ++i) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < taps; ++k) sum += weights[k] * rows[k][i];
        out[i] = sum;
    }
}

}  // namespace folio_harbor::rasterizer::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace folio_harbor::rasterizer {
HWY_EXPORT(ConvolveRows);

// Built into the kernel module only; the program reaches it through the module's table.
namespace kernel_parts {

void convolve_rows(const float* const* rows, const float* weights, std::size_t taps, std::size_t count, float* out) {
    HWY_DYNAMIC_DISPATCH(ConvolveRows)(rows, weights, taps, count, out);
}

}  // namespace kernel_parts
}  // namespace folio_harbor::rasterizer
#endif
