#pragma once

// The exposure data of one frame for the studio: read from its RAW (else its JPEG), and from
// the JPEG of a pair only when the RAW gives nothing at all; and the frame's own pixel size.

#include <cstdint>
#include <optional>

#include "culling_engine/embedded/shot.hpp"
#include "culling_session/files.hpp"

namespace folio_harbor::culling_session::shot {

using culling_engine::embedded::shot::ShotInfo;

[[nodiscard]] ShotInfo shot_of(const CullFrame& frame);

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The frame as the camera recorded it, upright: the camera JPEG's size, else the largest
// picture inside the RAW; none when neither file tells. Never the studio's preview size.
[[nodiscard]] std::optional<PixelSize> pixel_size_of(const CullFrame& frame);

}  // namespace folio_harbor::culling_session::shot
