#pragma once

// The exposure data of one frame for the studio: read from its RAW (else its JPEG), and from
// the JPEG of a pair only when the RAW gives nothing at all.

#include "culling_engine/embedded/shot.hpp"
#include "culling_session/files.hpp"

namespace folio_harbor::culling_session::shot {

using culling_engine::embedded::shot::ShotInfo;

[[nodiscard]] ShotInfo shot_of(const CullFrame& frame);

}  // namespace folio_harbor::culling_session::shot
