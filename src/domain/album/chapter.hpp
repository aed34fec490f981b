#pragma once

// A named section of the album that starts on one spread, optionally with an opening spread.

#include <expected>
#include <optional>
#include <string>

#include "json/record.hpp"

namespace folio_harbor::domain::album {

struct AlbumChapter {
    std::string id;
    std::string title;
    std::string first_spread_id;
    std::optional<std::string> opening_spread_id;

    friend bool operator==(const AlbumChapter&, const AlbumChapter&) = default;
};

// Also read from an array of three or four values; the opening spread is written only
// when there is one.
const json::Fields<AlbumChapter>& json_record(json::Tag<AlbumChapter>);

}  // namespace folio_harbor::domain::album
