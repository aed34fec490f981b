#pragma once

// The catalog the program carries (resources/lab-catalog/folioharbor-generic.json), read
// and validated once per process. It is valid by construction; should it not be, the
// program stops with "bundled catalog is valid".

#include <string_view>

#include "lab_catalog/schema.hpp"

namespace folio_harbor::lab_catalog {

inline constexpr std::string_view kBundledCatalogId = "folioharbor-generic";
inline constexpr std::string_view kCustomCatalogId = "custom";

// The resource text as embedded.
[[nodiscard]] std::string_view bundled_catalog_text();
[[nodiscard]] const LabCatalogManifest& bundled_catalog();

}  // namespace folio_harbor::lab_catalog
