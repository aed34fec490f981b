#pragma once

// The rasterizer's Highway kernels (the sharpen blur and the straighten sums) in
// corvane-raster-kernels.so, opened on first use (image_io/module_loader.hpp), so that the
// Highway runtime is loaded only by a process that renders. Without the module the scalar
// references compute the same sums.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "rasterizer/straighten.hpp"

namespace folio_harbor::rasterizer {

inline constexpr std::string_view kKernelModuleFile = "corvane-raster-kernels.so";
inline constexpr std::string_view kKernelModuleEntry = "corvane_raster_kernel_table";
inline constexpr std::uint32_t kKernelTableVersion = 1;

struct KernelTable {
    std::uint32_t version = kKernelTableVersion;
    std::size_t size = sizeof(KernelTable);
    void (*convolve_rows)(const float* const* rows, const float* weights, std::size_t taps, std::size_t count,
                          float* out) = nullptr;
    void (*sum_taps)(const straighten_detail::PixelTaps* pixels, std::size_t count, bool opaque, float* sums) = nullptr;
};

namespace kernel_parts {
// The module's side, defined only in its sources.
void convolve_rows(const float* const* rows, const float* weights, std::size_t taps, std::size_t count, float* out);
void sum_taps(const straighten_detail::PixelTaps* pixels, std::size_t count, bool opaque, float* sums);
}  // namespace kernel_parts

}  // namespace folio_harbor::rasterizer
