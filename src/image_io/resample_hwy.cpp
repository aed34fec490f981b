// The Highway variants of the resampler's row kernels (see resample.hpp), compiled once per
// instruction set and chosen at run time. They compute the same sums as the scalar
// reference in resample.cpp, vector lanes at a time.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image_io/resample_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include <algorithm>

#include "image_io/codec_module.hpp"
#include "image_io/resample.hpp"

HWY_BEFORE_NAMESPACE();
namespace folio_harbor::image_io::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void VerticalRow(const std::uint8_t* const* rows, const float* weights, std::size_t taps, std::size_t count,
                 float* out) {
    const hn::ScalableTag<float> df;
    const hn::Rebind<std::int32_t, decltype(df)> di;
    const hn::Rebind<std::uint8_t, decltype(df)> d8;
    const std::size_t lanes = hn::Lanes(df);
    std::size_t i = 0;
    for (; i + lanes <= count; i += lanes) {
        auto sum = hn::Zero(df);
        for (std::size_t k = 0; k < taps; ++k) {
            const auto v = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8, rows[k] + i)));
            sum = hn::MulAdd(hn::Set(df, weights[k]), v, sum);
        }
        hn::StoreU(sum, df, out + i);
    }
    if (i < count) {
        // The last partial vector through the same lanes, from zero-padded copies: every
        // byte is summed alike wherever it falls in the row, so an RGB row and the same
        // pixels widened to RGBA give the same colours.
        alignas(64) std::uint8_t tail[64] = {};
        alignas(64) float sums[64];
        const std::size_t rest = count - i;
        auto sum = hn::Zero(df);
        for (std::size_t k = 0; k < taps; ++k) {
            std::copy_n(rows[k] + i, rest, tail);
            const auto v = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8, tail)));
            sum = hn::MulAdd(hn::Set(df, weights[k]), v, sum);
        }
        hn::StoreU(sum, df, sums);
        std::copy_n(sums, rest, out + i);
    }
}

void HorizontalRow(const float* in, const resample_detail::Span* spans, const float* weights, std::size_t out_width,
                   std::uint8_t* out) {
#if HWY_TARGET == HWY_SCALAR
    resample_detail::horizontal_scalar(in, spans, weights, out_width, out);
#else
    // One RGBA pixel is one 4-lane vector.
    const hn::FixedTag<float, 4> df;
    const hn::Rebind<std::int32_t, decltype(df)> di;
    const hn::Rebind<std::uint8_t, decltype(df)> d8;
    for (std::size_t x = 0; x < out_width; ++x) {
        const auto& span = spans[x];
        const float* w = weights + span.weights;
        const float* p = in + std::size_t(span.first) * 4;
        auto sum = hn::Zero(df);
        for (std::uint32_t k = 0; k < span.taps; ++k)
            sum = hn::MulAdd(hn::Set(df, w[k]), hn::LoadU(df, p + k * 4), sum);
        const auto rounded = hn::NearestInt(sum);
        hn::StoreU(hn::DemoteTo(d8, rounded), d8, out + x * 4);
        (void)di;
    }
#endif
}

}  // namespace folio_harbor::image_io::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
// Built into the codec module only; the program reaches them through its table.
namespace folio_harbor::image_io {
HWY_EXPORT(VerticalRow);
HWY_EXPORT(HorizontalRow);

namespace codec_parts {

void vertical_row(const std::uint8_t* const* rows, const float* weights, std::size_t taps, std::size_t count,
                  float* out) {
    HWY_DYNAMIC_DISPATCH(VerticalRow)(rows, weights, taps, count, out);
}

void horizontal_row(const float* in, const resample_detail::Span* spans, const float* weights, std::size_t out_width,
                    std::uint8_t* out) {
    HWY_DYNAMIC_DISPATCH(HorizontalRow)(in, spans, weights, out_width, out);
}

}  // namespace codec_parts
}  // namespace folio_harbor::image_io
#endif
