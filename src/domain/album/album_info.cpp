/*
 * Ties the three text members to their JSON keys in one table, built on first use and shared by
 * later calls.
 */
#include "domain/album/album_info.hpp"

namespace folio_harbor::domain::album {

const json::Fields<AlbumInfo>& json_record(json::Tag<AlbumInfo>) {
    using I = AlbumInfo;
    static const json::Fields<I> fields{
        "AlbumInfo",
        json::field_with_default("names", &I::names),
        json::field_with_default("dateIso", &I::date_iso),
        json::field_with_default("place", &I::place),
    };
    return fields;
}

}  // namespace folio_harbor::domain::album
