#pragma once

// The three built-in ICC profiles: sRGB as fixed bytes, Adobe RGB (1998) and Display P3
// built once on first use. Every view lives for the whole process.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "color/output_settings.hpp"

namespace folio_harbor::color {

inline constexpr std::size_t kSrgbIccSize = 2564;

// The working-space profile of print exports and soft proofs.
extern const std::array<std::uint8_t, kSrgbIccSize> SRGB_ICC;

namespace builtin_icc {

// Display P3: primaries (0.68, 0.32), (0.265, 0.69), (0.15, 0.06) with the sRGB curve.
[[nodiscard]] std::span<const std::uint8_t> p3();

}  // namespace builtin_icc

[[nodiscard]] std::span<const std::uint8_t> builtin_icc_bytes(BuiltInProfile profile);

}  // namespace folio_harbor::color
