/*
 * Computes a spine width by one of two paths. The page count is first turned into sheets, then the
 * kind of rule selects a formula or a table lookup. Nothing is stored between calls, and only the
 * table path can fail.
 */
#include "lab_catalog/spine.hpp"

#include <cmath>

namespace folio_harbor::lab_catalog::spine {
namespace {

// std::round rounds halves away from zero.
double round_to(double value, double scale) { return std::round(value * scale) / scale; }

std::expected<double, CatalogError> from_formula(const SpineFormula& f, std::uint64_t sheets, double caliper) {
    double t = caliper * static_cast<double>(sheets);
    t = t + f.board_mm;
    t = t + f.allowance_mm;
    // With 0.1 mm sheets, three of them, no board or allowance and a 0.1 step, the quotient is
    // slightly above 3. Without the subtraction ceil would give 4, so 0.4 instead of 0.3.
    const double n = std::ceil(t / f.round_to_mm - 0.000000001);
    return round_to(n * f.round_to_mm, 10000);
}

std::expected<double, CatalogError> from_table(const SpineTable& table, std::uint64_t page_count,
                                               std::uint64_t sheets) {
    // The error carries the page count even when the table is keyed by sheets.
    const auto out_of_range = [&] { return std::unexpected(CatalogError::spine_out_of_range(page_count)); };
    const auto& entries = table.entries;
    if (entries.empty()) return out_of_range();
    const double x = static_cast<double>(table.unit == SpineUnit::Sheets ? sheets : page_count);
    if (table.mode == SpineTableMode::Step) {
        // The scan relies on ascending keys: with 20→3 and 40→5, a count of 30 gives 5.
        for (const Pair& entry : entries)
            if (entry[0] >= x) return entry[1];
        if (table.clamp) return entries.back()[1];
        return out_of_range();
    }
    double y = 0;
    if (x < entries.front()[0]) {
        if (!table.clamp) return out_of_range();
        y = entries.front()[1];
    } else if (x > entries.back()[0]) {
        if (!table.clamp) return out_of_range();
        y = entries.back()[1];
    } else {
        std::size_t i = 0;
        while (i < entries.size() && entries[i][0] < x) ++i;
        if (i == entries.size()) i = entries.size() - 1;  // only for a table out of order
        if (i == 0) {
            y = entries[0][1];
        } else {
            const auto [k0, w0] = entries[i - 1];
            const auto [k1, w1] = entries[i];
            // Between 20→3 and 40→5, a count of 25 gives (5 - 3) * 0.25 + 3 = 3.5.
            y = k0 < k1 ? (w1 - w0) * ((x - k0) / (k1 - k0)) + w0 : w1;
        }
    }
    return round_to(y, 10);
}

}  // namespace

std::expected<double, CatalogError> spine_width_mm(const SpineRule& rule, std::uint64_t page_count,
                                                   double sheet_caliper_mm) {
    // Half the pages rounded up: 7 - 3 = 4. Unlike (page_count + 1) / 2, this cannot overflow.
    const std::uint64_t sheets = page_count - page_count / 2;
    if (const auto* formula = std::get_if<SpineFormula>(&rule)) return from_formula(*formula, sheets, sheet_caliper_mm);
    return from_table(std::get<SpineTable>(rule), page_count, sheets);
}

}  // namespace folio_harbor::lab_catalog::spine
