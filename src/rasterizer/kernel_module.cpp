/*
 * Sends two float kernels through a function table fetched from a loadable module, or to their
 * scalar versions when no usable table is found. Both wrappers share one lookup, made by whichever
 * is called first, and its outcome holds for the rest of the process.
 */
#include "rasterizer/kernel_module.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "image_io/module_loader.hpp"
#include "rasterizer/sharpen.hpp"

namespace folio_harbor::rasterizer {
namespace {

// The table once per process, or none (the reason written once to stderr).
const KernelTable* kernels() {
    // Initialising a local static runs once even when threads race here. A null result is kept as
    // well, so a failed load is neither retried nor reported again.
    static const KernelTable* const table = []() -> const KernelTable* {
        const auto& entry = image_io::module_entry(kKernelModuleFile, kKernelModuleEntry);
        if (!entry) {
            fmt::print(stderr, "corvane: {}; the scalar kernels are used\n", entry.error());
            return nullptr;
        }
        const auto* found = reinterpret_cast<const KernelTable* (*)()>(*entry)();
        // Checked before any function pointer is used: the size catches a table whose layout
        // differs although its version number matches.
        if (found == nullptr || found->version != kKernelTableVersion || found->size != sizeof(KernelTable)) {
            fmt::print(stderr, "corvane: the module {} is of another version; the scalar kernels are used\n",
                       kKernelModuleFile);
            return nullptr;
        }
        return found;
    }();
    return table;
}

}  // namespace

namespace sharpen_detail {

void convolve_rows_simd(const float* const* rows, const float* weights, std::size_t taps, std::size_t count,
                        float* out) {
    if (const KernelTable* table = kernels()) {
        table->convolve_rows(rows, weights, taps, count, out);
    } else {
        convolve_rows_scalar(rows, weights, taps, count, out);
    }
}

}  // namespace sharpen_detail

namespace straighten_detail {

void sum_taps_simd(const PixelTaps* pixels, std::size_t count, bool opaque, float* sums) {
    if (const KernelTable* table = kernels()) {
        table->sum_taps(pixels, count, opaque, sums);
    } else {
        sum_taps_scalar(pixels, count, opaque, sums);
    }
}

}  // namespace straighten_detail

}  // namespace folio_harbor::rasterizer
