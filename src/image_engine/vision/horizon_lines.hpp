#pragma once

// The horizon detector of the OpenCV backend (built into its module): the straight line
// within 45° of level along which the signed edge strength adds up to the most, fitted to
// its edge pixels; its confidence is the share of the width along which it holds an edge.

#include "image_engine/vision/backend.hpp"

namespace folio_harbor::image_engine::vision {

// The grey picture is reduced to at most kHorizonLongEdge on its long edge first.
inline constexpr int kHorizonLongEdge = 512;

[[nodiscard]] HorizonOutcome find_horizon_lines(const RgbView& picture);

}  // namespace folio_harbor::image_engine::vision
