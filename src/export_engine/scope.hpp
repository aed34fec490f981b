#pragma once

// The part of an album an export of spreads covers, as the export window sends it
// ({"mode": "all" | "current" | "range" | "selected", ...}), and its resolution into the
// ascending, distinct spread indexes the writers walk. Never the cover.

#include <cstddef>
#include <expected>
#include <variant>
#include <vector>

#include "domain/album/album.hpp"
#include "export_engine/export_error.hpp"
#include "json/record.hpp"

namespace folio_harbor::export_engine {

namespace scope {
struct All {
    friend bool operator==(const All&, const All&) = default;
};
struct Current {
    std::size_t spread_index = 0;  // zero-based
    friend bool operator==(const Current&, const Current&) = default;
};
struct Range {
    std::size_t from = 0;  // one-based, inclusive
    std::size_t to = 0;
    friend bool operator==(const Range&, const Range&) = default;
};
struct Selected {
    std::vector<std::size_t> spread_indices;  // zero-based, any order, repeats allowed
    friend bool operator==(const Selected&, const Selected&) = default;
};
const json::Fields<All>& json_record(json::Tag<All>);
const json::Fields<Current>& json_record(json::Tag<Current>);
const json::Fields<Range>& json_record(json::Tag<Range>);
const json::Fields<Selected>& json_record(json::Tag<Selected>);
}  // namespace scope

struct ExportScope : std::variant<scope::All, scope::Current, scope::Range, scope::Selected> {
    using variant::variant;

    // The spread indexes, ascending and distinct, each below `spread_count`; or the
    // invalid-scope error.
    [[nodiscard]] std::expected<std::vector<std::size_t>, ExportError> resolve(std::size_t spread_count) const;
    [[nodiscard]] std::expected<std::vector<std::size_t>, ExportError> resolve(
        const domain::album::Album& album) const {
        return resolve(album.spreads.size());
    }
};
const json::TaggedVariants<ExportScope>& json_variant(json::Tag<ExportScope>);

}  // namespace folio_harbor::export_engine
