#pragma once

// The photographer's lab profiles as a catalog: each profile becomes one lab with one
// product, one size ("default"), one paper ("standard") and one cover option ("default").
// The values are copied as they are, without checks.

#include <span>

#include "lab_catalog/catalog_error.hpp"
#include "lab_catalog/resolve.hpp"
#include "lab_catalog/schema.hpp"
#include "preflight/lab_profile.hpp"

namespace folio_harbor::lab_catalog::legacy {

// The custom catalog ("custom", version 1) of the profiles, one lab each in list order.
[[nodiscard]] LabCatalogManifest profile_to_manifest(std::span<const preflight::lab_profile::LabProfile> profiles);

// The resolved lab settings of one profile (trust "custom"); `iccPresent` is not looked up.
[[nodiscard]] ResolvedLabSpec resolve_profile(const preflight::lab_profile::LabProfile& profile);

// "W × H mm" with each number in its shortest form ("304.8 × 228.6 mm", "300 × 300 mm").
[[nodiscard]] std::string size_label(const Pair& page_size_mm);

}  // namespace folio_harbor::lab_catalog::legacy

namespace folio_harbor::lab_catalog {

// A lab-profile store error as a catalog error: too large stays too large, an I/O error
// stays one, anything else is Schema with the profile error's message.
[[nodiscard]] CatalogError v1_error(const preflight::lab_profile::LabProfileError& error);

}  // namespace folio_harbor::lab_catalog
