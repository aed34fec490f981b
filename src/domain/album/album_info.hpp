#pragma once

// The facts that titles repeat: the names, the date of the event and the place. The native
// side stores the record as given; the interface cleans it.

#include <string>

#include "json/record.hpp"

namespace folio_harbor::domain::album {

struct AlbumInfo {
    std::string names;
    std::string date_iso;
    std::string place;

    friend bool operator==(const AlbumInfo&, const AlbumInfo&) = default;
};

// Every key may be missing (an empty text) and every key is written; null is refused.
const json::Fields<AlbumInfo>& json_record(json::Tag<AlbumInfo>);

}  // namespace folio_harbor::domain::album
