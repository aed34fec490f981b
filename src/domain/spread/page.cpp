/*
 * Binds the JSON keys of a page to its members in one shared table; side and kind travel as enum
 * names, dimensions as a nested record.
 */
#include "domain/spread/page.hpp"

namespace folio_harbor::domain::album {

const json::Fields<Page>& json_record(json::Tag<Page>) {
    using json::field;
    static const json::Fields<Page> fields{
        "Page",
        field("id", &Page::id),
        field("pageNumber", &Page::page_number),
        field("side", &Page::side),
        field("kind", &Page::kind),
        field("dimensions", &Page::dimensions),
        field("backgroundColor", &Page::background_color),
    };
    return fields;
}

}  // namespace folio_harbor::domain::album
