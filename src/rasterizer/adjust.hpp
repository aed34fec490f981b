#pragma once

// The tone adjustment of a placed photo as three 256-entry tables (red, green, blue):
// exposure and white balance in linear light with a soft highlight shoulder that takes the
// brightest value exactly to white, contrast as a rational S-curve about mid-grey 118.

#include <array>
#include <cstdint>
#include <span>

#include "domain/spread/effects.hpp"

namespace folio_harbor::rasterizer {

using ToneTable = std::array<std::uint8_t, 256>;

struct AdjustLut {
    ToneTable red;
    ToneTable green;
    ToneTable blue;
};

// Each value is used clamped to [-100, 100]; all zero gives the identity.
[[nodiscard]] AdjustLut adjust_lut(const domain::album::ImageAdjust& adjust);

// R, G and B of every pixel of a straight RGBA buffer through the tables; alpha is kept.
void apply_adjust_lut(std::span<std::uint8_t> rgba, const AdjustLut& lut);

}  // namespace folio_harbor::rasterizer
