/*
 * Codes one row greedily from left to right, choosing at each position between a repeated byte and
 * a stretch of literals.
 */
#include "export_engine/psd/packbits.hpp"

namespace folio_harbor::export_engine::psd {

namespace {

bool run_of_three_at(std::span<const std::uint8_t> row, std::size_t at) {
    return at + 2 < row.size() && row[at] == row[at + 1] && row[at] == row[at + 2];
}

}  // namespace

void encode_row(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out) {
    const std::size_t n = row.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = 1;
        while (run < 128 && i + run < n && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            out.push_back(std::uint8_t(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        // The length starts at 1, so the loop always advances. Pairs stay inside a literal, which
        // stops early only before three equal bytes: 1 1 2 3 3 3 becomes 2, 1 1 2, then 254, 3.
        std::size_t length = 1;
        while (length < 128 && i + length < n && !run_of_three_at(row, i + length)) ++length;
        out.push_back(std::uint8_t(length - 1));
        out.insert(out.end(), row.begin() + std::ptrdiff_t(i), row.begin() + std::ptrdiff_t(i + length));
        i += length;
    }
}

}  // namespace folio_harbor::export_engine::psd
