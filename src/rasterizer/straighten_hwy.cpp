// The Highway variant of straightening's tap sums (see straighten.hpp), compiled once per
// instruction set and chosen at run time: one RGBA pixel is one four-lane vector, so each
// tap is a widening load and a multiply-add; the same sums as the scalar reference in
// straighten.cpp.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "rasterizer/straighten_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "rasterizer/kernel_module.hpp"
#include "rasterizer/straighten.hpp"

HWY_BEFORE_NAMESPACE();
namespace folio_harbor::rasterizer::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void SumTaps(const straighten_detail::PixelTaps* pixels, std::size_t count, bool opaque, float* sums) {
#if HWY_TARGET == HWY_SCALAR
    straighten_detail::sum_taps_scalar(pixels, count, opaque, sums);
#else
    const hn::FixedTag<float, 4> df;
    const hn::Rebind<std::int32_t, decltype(df)> di;
    const hn::Rebind<std::uint8_t, decltype(df)> d8;
    alignas(16) static constexpr float kColour[4] = {1, 1, 1, 0};
    alignas(16) static constexpr float kOne[4] = {0, 0, 0, 1};
    const auto colour = hn::Load(df, kColour), one = hn::Load(df, kOne);
    for (std::size_t i = 0; i < count; ++i) {
        const auto& p = pixels[i];
        auto sum = hn::Zero(df);
        for (std::size_t j = 0; j < 12; ++j) {
            if (p.rows[j] == nullptr) {
                continue;
            }
            auto line = hn::Zero(df);
            for (std::size_t k = 0; k < 12; ++k) {
                const std::uint8_t* px = p.rows[j] + p.columns[k];
                const auto v = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(d8, px)));
                if (opaque) {
                    line = hn::MulAdd(hn::Set(df, p.column_weights[k]), v, line);
                } else {
                    // (R, G, B, 1) weighted by weight × alpha.
                    const auto weighted = hn::Set(df, p.column_weights[k] * float(px[3]));
                    line = hn::MulAdd(weighted, hn::MulAdd(v, colour, one), line);
                }
            }
            sum = hn::MulAdd(hn::Set(df, p.row_weights[j]), line, sum);
        }
        hn::StoreU(sum, df, sums + i * 4);
    }
#endif
}

}  // namespace folio_harbor::rasterizer::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace folio_harbor::rasterizer {
HWY_EXPORT(SumTaps);

// Built into the kernel module only; the program reaches it through the module's table.
namespace kernel_parts {

void sum_taps(const straighten_detail::PixelTaps* pixels, std::size_t count, bool opaque, float* sums) {
    HWY_DYNAMIC_DISPATCH(SumTaps)(pixels, count, opaque, sums);
}

}  // namespace kernel_parts
}  // namespace folio_harbor::rasterizer
#endif
