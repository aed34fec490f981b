#pragma once

// The album document: one record holding the settings, the inner spreads, the optional
// cover, chapters and album information, and a few identifiers. Exchanged whole as one
// JSON object; written compactly with the keys in declaration order.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/album/album_info.hpp"
#include "domain/album/chapter.hpp"
#include "domain/album/cover.hpp"
#include "domain/album/settings.hpp"
#include "domain/spread/spread.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

// The schema version of every album this program creates.
inline constexpr std::uint32_t kAlbumSchemaVersion = 2;

struct Album {
    std::string id;
    // Kept as read, whatever its value.
    std::uint32_t schema_version = kAlbumSchemaVersion;
    // Timestamps are carried as text and never parsed.
    std::string created_at_iso;
    std::string updated_at_iso;
    AlbumSettings settings;
    std::vector<Spread> spreads;
    std::optional<CoverSpec> cover;
    std::optional<std::string> lab_profile_id;
    std::optional<std::string> style_kit_id;
    // An empty list is kept (and written as []); none leaves the key out.
    std::optional<std::vector<AlbumChapter>> chapters;
    std::optional<AlbumInfo> info;

    friend bool operator==(const Album&, const Album&) = default;
};

const json::Fields<Album>& json_record(json::Tag<Album>);

// Both readers follow the same rules; text also refuses a key given twice and reports the
// line and column of the fault.
[[nodiscard]] std::expected<Album, json::JsonError> read_album_from_text(std::string_view text);
[[nodiscard]] std::expected<Album, json::JsonError> read_album_from_value(const json::Value& value);

// The album document's text: compact, keys in declaration order.
[[nodiscard]] std::string write_album_compact(const Album& album);
// The same document as a value (keys in declaration order), for command replies.
[[nodiscard]] json::Value album_to_value(const Album& album);
// The value with every object's keys in ascending byte order (stored payloads, fingerprints).
[[nodiscard]] json::Value album_to_sorted_value(const Album& album);

}  // namespace folio_harbor::domain::album
