#pragma once

// The cover's print canvas: the cover's frame (the trim rectangle when it has a size, else the
// front panel outside wrap mode, else the box around back, spine and front) grown on every
// side by the wrap allowance in wrap mode and by the bleed otherwise.

#include <array>
#include <optional>

#include "domain/album/album.hpp"
#include "domain/spread/geometry.hpp"

namespace folio_harbor::preflight::cover {

// The content frame of a cover, in cover millimetres (NaN coordinates passed over).
[[nodiscard]] domain::album::PhysicalRectMm content_frame_mm(const domain::album::CoverSpec& cover);

// Width and height of the cover canvas in mm, rounded to 3 decimals; none without a cover.
[[nodiscard]] std::optional<std::array<double, 2>> cover_canvas_mm(const domain::album::Album& album);

}  // namespace folio_harbor::preflight::cover
