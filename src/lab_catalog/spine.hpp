#pragma once

// The spine width of an album from its product's spine rule, its page count and the
// thickness of one sheet of its paper. A sheet carries two pages (41 pages are 21 sheets).

#include <cstdint>
#include <expected>

#include "lab_catalog/catalog_error.hpp"
#include "lab_catalog/schema.hpp"

namespace folio_harbor::lab_catalog::spine {

// Formula: caliper × sheets + board + allowance, rounded up to a multiple of roundToMm
// (1e-9 absorbs the excess of sums like 0.1 × 3), then to four decimals. Table: step mode
// takes the first entry whose key is at least the page (or sheet) count, unrounded; linear
// mode interpolates and rounds to one decimal; beyond the ends `clamp` takes the nearest
// end, else SpineOutOfRange. Rounding is half away from zero. The rule is not checked.
[[nodiscard]] std::expected<double, CatalogError> spine_width_mm(const SpineRule& rule, std::uint64_t page_count,
                                                                 double sheet_caliper_mm);

}  // namespace folio_harbor::lab_catalog::spine
