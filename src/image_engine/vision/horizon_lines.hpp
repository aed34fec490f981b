#pragma once

// The horizon detector of the OpenCV backend (built into its module): edges, straight
// segments, and the length-weighted dominant angle of the segments within 45° of level.

#include "image_engine/vision/backend.hpp"

namespace folio_harbor::image_engine::vision {

// The grey picture is reduced to at most kHorizonLongEdge on its long edge first.
inline constexpr int kHorizonLongEdge = 1024;

[[nodiscard]] HorizonOutcome find_horizon_lines(const RgbView& picture);

}  // namespace folio_harbor::image_engine::vision
