#pragma once

// The names of exported files start with a slug of the album's name: ASCII letters, digits
// and single hyphens, the same for the same name on every run. The interface computes the
// same slug to predict the files an export will write (tests/export_engine/data/slug_cases.json
// holds the cases both sides check). Names made from a slug are fitted into one folder entry
// by platform::fs::fitted_file_name.

#include <string>
#include <string_view>

namespace folio_harbor::export_engine::file_name {

// Never empty: a name without any ASCII letter or digit left gives "album".
[[nodiscard]] std::string slugify(std::string_view name);

}  // namespace folio_harbor::export_engine::file_name
