/*
 * Defines a page as a plain value that owns its strings and compares member by member, and
 * declares the field table by which the json code finds its keys.
 */
#pragma once

// One page of a spread.

#include <cstdint>
#include <string>

#include "domain/spread/enum_codec.hpp"
#include "domain/spread/geometry.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

struct Page {
    std::string id;
    std::uint64_t page_number = 0;
    PageSide side = PageSide::Left;
    PageKind kind = PageKind::Inner;
    PhysicalDimensions dimensions;
    std::string background_color;

    friend bool operator==(const Page&, const Page&) = default;
};

const json::Fields<Page>& json_record(json::Tag<Page>);

}  // namespace folio_harbor::domain::album
