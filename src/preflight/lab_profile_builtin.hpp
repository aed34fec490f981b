#pragma once

// The three lab profiles the program carries: 30×30 cm and 12×12 in lay-flat albums as PDF
// spreads, and the 30×30 cm album as JPEG pages. The store lists them beside the user's,
// treats their ids as taken and refuses to remove them.

#include <string_view>
#include <vector>

#include "preflight/lab_profile.hpp"

namespace folio_harbor::preflight::lab_profile {

// A fresh list, in this order: "folioharbor-30x30-pdf", "folioharbor-12x12-pdf",
// "folioharbor-30x30-jpeg".
[[nodiscard]] std::vector<LabProfile> builtin_profiles();

// Whether the id is one of the built-in ids, byte for byte.
[[nodiscard]] bool is_builtin_id(std::string_view id);

}  // namespace folio_harbor::preflight::lab_profile
