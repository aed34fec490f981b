#pragma once

// The exposure data of one frame for the studio: read from its RAW (else its JPEG), and from
// the JPEG of a pair only when the RAW gives nothing at all.

#include "commands/culling_window/files.hpp"
#include "culling_engine/embedded/shot.hpp"

namespace folio_harbor::commands::culling_window::shot {

using culling_engine::embedded::shot::ShotInfo;

[[nodiscard]] ShotInfo shot_of(const CullFrame& frame);

}  // namespace folio_harbor::commands::culling_window::shot
