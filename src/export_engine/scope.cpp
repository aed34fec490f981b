/*
 * Binds the four scope shapes to their JSON names and turns a scope into spread indexes in two
 * stages. A listed overload per shape first checks the request against the album's spread count
 * and answers either an error text or raw indexes. ExportScope::resolve then sorts and removes
 * repeats once for all shapes, so the overloads need not care about order or duplicates.
 */
#include "export_engine/scope.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace folio_harbor::export_engine {

namespace scope {

using json::field;

const json::Fields<All>& json_record(json::Tag<All>) {
    static const json::Fields<All> fields{"All"};
    return fields;
}
const json::Fields<Current>& json_record(json::Tag<Current>) {
    static const json::Fields<Current> fields{"Current", field("spreadIndex", &Current::spread_index)};
    return fields;
}
const json::Fields<Range>& json_record(json::Tag<Range>) {
    static const json::Fields<Range> fields{"Range", field("from", &Range::from), field("to", &Range::to)};
    return fields;
}
const json::Fields<Selected>& json_record(json::Tag<Selected>) {
    static const json::Fields<Selected> fields{"Selected", field("spreadIndices", &Selected::spread_indices)};
    return fields;
}

}  // namespace scope

// The mode words stand in the same order as the alternatives of the ExportScope variant; keep the
// two lists in step when adding a shape.
const json::TaggedVariants<ExportScope>& json_variant(json::Tag<ExportScope>) {
    static const json::TaggedVariants<ExportScope> variants{
        "ExportScope", "mode", {"all", "current", "range", "selected"}};
    return variants;
}

namespace {

using Indexes = std::expected<std::vector<std::size_t>, ExportError>;

Indexes refuse(std::string_view text) { return std::unexpected(ExportError::invalid_scope(text)); }

Indexes listed(const scope::All&, std::size_t n) {
    if (n == 0) return refuse("the album has no spreads to export");
    std::vector<std::size_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = i;
    return out;
}

Indexes listed(const scope::Current& current, std::size_t n) {
    // With an empty album n is 0, so this test also refuses index 0.
    if (current.spread_index >= n) {
        return refuse(fmt::format("spread index {} is out of range (album has {} spreads)", current.spread_index, n));
    }
    return std::vector<std::size_t>{current.spread_index};
}

Indexes listed(const scope::Range& range, std::size_t n) {
    // The order of the checks matters: from is at least 1 before number - 1 is taken, and to is
    // not below from before the unsigned subtraction in reserve. With 10 spreads, 3..5 gives
    // indexes 2, 3, 4, while 3..11 is refused.
    if (range.from == 0) return refuse("the range start is 1-based and must be at least 1");
    if (range.to < range.from) {
        return refuse(fmt::format("invalid range {}..{}: the start is after the end", range.from, range.to));
    }
    if (range.to > n) {
        return refuse(fmt::format("invalid range {}..{}: the album has {} spreads", range.from, range.to, n));
    }
    std::vector<std::size_t> out;
    out.reserve(range.to - range.from + 1);
    for (std::size_t number = range.from; number <= range.to; ++number) out.push_back(number - 1);
    return out;
}

Indexes listed(const scope::Selected& selected, std::size_t n) {
    if (selected.spread_indices.empty()) return refuse("no spreads were selected");
    for (const std::size_t index : selected.spread_indices) {
        if (index >= n) {
            return refuse(fmt::format("selected spread index {} is out of range (album has {} spreads)", index, n));
        }
    }
    return selected.spread_indices;
}

}  // namespace

Indexes ExportScope::resolve(std::size_t spread_count) const {
    // The visit picks the listed overload by the held type, so a new alternative without its own
    // overload does not compile.
    auto indexes = std::visit([spread_count](const auto& alt) { return listed(alt, spread_count); },
                              static_cast<const variant&>(*this));
    if (!indexes) return indexes;
    // std::ranges::unique drops only neighbouring repeats, so the sort has to come first: {4, 1,
    // 4} becomes {1, 4, 4} and then {1, 4}.
    std::ranges::sort(*indexes);
    const auto tail = std::ranges::unique(*indexes);
    indexes->erase(tail.begin(), tail.end());
    return indexes;
}

}  // namespace folio_harbor::export_engine
