// The raster kernel module's one entry point.

#include "rasterizer/kernel_module.hpp"

// Returns a static table, so the pointer outlives the call; version and size keep the defaults
// compiled into the module, which kernels() compares with its own.
extern "C" __attribute__((visibility("default"))) const folio_harbor::rasterizer::KernelTable*
corvane_raster_kernel_table() {
    namespace parts = folio_harbor::rasterizer::kernel_parts;
    static const folio_harbor::rasterizer::KernelTable table{
        .convolve_rows = &parts::convolve_rows,
        .sum_taps = &parts::sum_taps,
    };
    return &table;
}
