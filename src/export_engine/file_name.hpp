#pragma once

// The names of exported files start with a slug of the album's name: ASCII letters, digits
// and single hyphens, the same for the same name on every run. The interface computes the
// same slug to predict the files an export will write (tests/export_engine/data/slug_cases.json
// holds the cases both sides check).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace folio_harbor::export_engine::file_name {

// Never empty: a name without any ASCII letter or digit left gives "album".
[[nodiscard]] std::string slugify(std::string_view name);

// The longest name a folder entry may have, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// `render(slug) + extension` within kMaxFileNameBytes: the slug is shortened first (the rest
// of the name, such as a spread number, tells the files of one export apart), then what is
// still too long is cut on a character boundary, the extension kept. Every file or folder
// name made from an album's, shoot's or client's name goes through here.
[[nodiscard]] std::string fitted_file_name(std::string_view slug, std::string_view extension,
                                           const std::function<std::string(std::string_view slug)>& render);

// `slug + suffix` (a folder such as "<slug>_share", a stem a page adds its ending to) within
// kMaxFileNameBytes, the slug shortened.
[[nodiscard]] std::string fitted_name(std::string_view slug, std::string_view suffix);

}  // namespace folio_harbor::export_engine::file_name
