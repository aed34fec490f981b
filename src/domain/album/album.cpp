/*
 * Ties the album's members to their JSON keys in one table and passes whole albums to the shared
 * JSON reader and writer. The functions below the table add no checks of their own, so a change to
 * the document's form belongs in the table.
 */
#include "domain/album/album.hpp"

#include "domain/spread/sorted_value.hpp"

namespace folio_harbor::domain::album {

using json::field;
using json::Fields;
using json::optional_field;
using json::Tag;

const Fields<Album>& json_record(Tag<Album>) {
    using A = Album;
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid.
    static const Fields<A> fields{
        "Album",
        field("id", &A::id),
        field("schemaVersion", &A::schema_version),
        field("createdAtIso", &A::created_at_iso),
        field("updatedAtIso", &A::updated_at_iso),
        field("settings", &A::settings),
        field("spreads", &A::spreads),
        // Missing or null: none; written as null.
        field("cover", &A::cover),
        field("labProfileId", &A::lab_profile_id),
        field("styleKitId", &A::style_kit_id),
        // Missing or null: none; left out when none.
        optional_field("chapters", &A::chapters).omit_when_none(),
        optional_field("info", &A::info).omit_when_none(),
    };
    return fields;
}

std::expected<Album, json::JsonError> read_album_from_text(std::string_view text) {
    return json::read_from_text<Album>(text);
}

std::expected<Album, json::JsonError> read_album_from_value(const json::Value& value) {
    return json::read_from_value<Album>(value);
}

std::string write_album_compact(const Album& album) { return json::write_compact(album); }

json::Value album_to_value(const Album& album) { return json::to_value(album); }

// Sorts the same value that album_to_value returns, so the two differ in key order only.
json::Value album_to_sorted_value(const Album& album) { return with_sorted_keys(json::to_value(album)); }

}  // namespace folio_harbor::domain::album
