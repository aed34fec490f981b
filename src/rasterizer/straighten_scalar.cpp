// The straighten sums' scalar kernel: the reference the Highway variant is tested against,
// and the fallback without the kernel module. Built into both.

#include <algorithm>

#include "rasterizer/straighten.hpp"

namespace folio_harbor::rasterizer {

namespace straighten_detail {

void sum_taps_scalar(const PixelTaps* pixels, std::size_t count, bool opaque, float* sums) {
    for (std::size_t i = 0; i < count; ++i) {
        const PixelTaps& p = pixels[i];
        float sum[4] = {0, 0, 0, 0};
        for (std::size_t j = 0; j < 12; ++j) {
            if (p.rows[j] == nullptr) {
                continue;
            }
            float line[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < 12; ++k) {
                const std::uint8_t* px = p.rows[j] + p.columns[k];
                const float wx = p.column_weights[k];
                if (opaque) {
                    for (int c = 0; c < 3; ++c) line[c] += wx * px[c];
                } else {
                    const float wa = wx * px[3];
                    for (int c = 0; c < 3; ++c) line[c] += wa * px[c];
                    line[3] += wa;
                }
            }
            for (int c = 0; c < 4; ++c) sum[c] += p.row_weights[j] * line[c];
        }
        std::copy_n(sum, 4, sums + i * 4);
    }
}

}  // namespace straighten_detail

}  // namespace folio_harbor::rasterizer
