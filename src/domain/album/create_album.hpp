#pragma once

// Building a new album from settings: one inner spread per two pages, each with its pages,
// the shared geometry, a plain background in the album's colour and no elements.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>

#include "domain/album/album.hpp"
#include "domain/album/album_error.hpp"
#include "domain/album/settings.hpp"
#include "platform/rfc3339.hpp"

namespace folio_harbor::domain::album {

using SystemTime = std::chrono::system_clock::time_point;

// Reads the current time; album creation reads it twice (timestamps, then the id).
using Clock = std::function<SystemTime()>;

[[nodiscard]] SystemTime system_now();

// Whole milliseconds since 1970-01-01 UTC, rounded towards the past.
[[nodiscard]] std::int64_t unix_millis(SystemTime moment);

// Rounds the page size to 0.001 mm, sets the orientation from it, validates, and builds the
// album (schema version 2, no cover, chapters, information, lab profile or style kit).
// The name and every other field are kept exactly as given.
[[nodiscard]] std::expected<Album, AlbumError> create_album_from_settings(AlbumSettings settings,
                                                                          const Clock& clock = system_now);

// The built-in settings: "Wedding Master Album", 20 pages of 300 x 300 mm, 3 mm bleed,
// 12 mm safe area, 10 mm gutter, white pages.
[[nodiscard]] AlbumSettings default_album_settings();

// The album of the built-in settings (10 spreads).
[[nodiscard]] Album get_default_album(const Clock& clock = system_now);

// The orientation of a page of this (rounded) size: square when the sides differ by less
// than 0.05 mm, else horizontal or vertical.
[[nodiscard]] AlbumOrientation orientation_for(double width_mm, double height_mm);

}  // namespace folio_harbor::domain::album
