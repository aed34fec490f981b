#pragma once

// The colour-label words that XMP metadata carries, in English or Turkish, as a label.

#include <optional>
#include <string_view>

#include "storage/culling.hpp"

namespace folio_harbor::image_engine::xmp_culling {

// Trimmed of Unicode white space and lower-cased; combining marks dropped and ç ö ü ğ ı ş
// read as c o u g i s; then red/kirmizi, yellow/sari, green/yesil, blue/mavi, purple/mor.
// Anything else, the empty text too, is no label.
[[nodiscard]] std::optional<storage::culling::ColorLabel> map_label(std::string_view text);

}  // namespace folio_harbor::image_engine::xmp_culling
