/*
 * Ties the chapter's members to their JSON keys in one table, built once, with the three required
 * keys before the optional one.
 */
#include "domain/album/chapter.hpp"

namespace folio_harbor::domain::album {

const json::Fields<AlbumChapter>& json_record(json::Tag<AlbumChapter>) {
    using C = AlbumChapter;
    static const json::Fields<C> fields{
        "AlbumChapter",
        json::field("id", &C::id),
        json::field("title", &C::title),
        json::field("firstSpreadId", &C::first_spread_id),
        json::optional_field("openingSpreadId", &C::opening_spread_id).omit_when_none(),
    };
    return fields;
}

}  // namespace folio_harbor::domain::album
