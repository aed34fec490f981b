#pragma once

// Delivery fingerprints: a short digest of what a spread (or the cover) draws, blind to its
// place in the album, its lock and its page ids, so a client's answer about a spread can be
// matched to that spread later and compared with what it is now.

#include <map>
#include <string>

#include "domain/album/album.hpp"
#include "json/value.hpp"

namespace folio_harbor::export_engine::offline_viewer {

// Key (a spread id, or "cover") to fingerprint, in ascending byte order of the keys.
using FingerprintMap = std::map<std::string, std::string>;

// Appends the canonical text of the value: sorted keys, no white space, numbers in their
// shortest round-trip form (floats always with a fraction or an exponent).
void canonical(const json::Value& value, std::string& out);
[[nodiscard]] std::string canonical(const json::Value& value);

// The value with `albumBackground` added when `with_colour` and the value is an object.
[[nodiscard]] json::Value with_album_colour(json::Value value, bool with_colour, const std::string& colour);

// 32 lower-case hexadecimal digits of SHA-256 over the canonical text of the value, after
// the position, number and lock members (and the page ids and numbers) are removed.
[[nodiscard]] std::string fingerprint_of(json::Value value);

[[nodiscard]] std::string spread_fingerprint(const domain::album::Spread& spread, const domain::album::Album& album);
[[nodiscard]] std::string cover_fingerprint(const domain::album::CoverSpec& cover, const domain::album::Album& album);
[[nodiscard]] FingerprintMap album_fingerprints(const domain::album::Album& album);

// The map as a JSON object (the reply of delivery_fingerprints).
[[nodiscard]] json::Value fingerprints_to_value(const FingerprintMap& map);

}  // namespace folio_harbor::export_engine::offline_viewer
