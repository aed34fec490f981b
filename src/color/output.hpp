#pragma once

// The built-in ICC profiles and the maker of RGB matrix/curve profiles they come from.
// The Adobe RGB (1998) bytes label untagged Adobe RGB camera files (see untagged.hpp) and
// the thumbnails made from them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <lcms2.h>

namespace folio_harbor::color::output {

struct Chromaticity {
    double x = 0;
    double y = 0;
};

// A serialised RGB profile: white point D65, the three primaries (each with Y = 1), the one
// tone curve for all three channels and the description as its 'desc' text (no language,
// no country). Empty when Little CMS refuses the inputs.
[[nodiscard]] std::vector<std::uint8_t> matrix_profile(Chromaticity red, Chromaticity green, Chromaticity blue,
                                                       const cmsToneCurve* curve, std::string_view description);

// The profile serialised as Little CMS writes it; empty when it refuses.
[[nodiscard]] std::vector<std::uint8_t> serialize_profile(cmsHPROFILE profile);

namespace builtin_icc {

// Adobe RGB (1998): primaries (0.64, 0.33), (0.21, 0.71), (0.15, 0.06), gamma 563/256.
// Built once on first use from any thread and kept for the life of the process.
[[nodiscard]] std::span<const std::uint8_t> adobe();

}  // namespace builtin_icc

// The profile's description text as Little CMS reports it (no language or country asked
// for), or none when the bytes are not a profile or carry no description.
[[nodiscard]] std::optional<std::string> icc_description(std::span<const std::uint8_t> icc);

}  // namespace folio_harbor::color::output
