#pragma once

// The cover checks: where each visible cover element lies (on the canvas, text inside the
// safe area, faces clear of a window's edge), and, against a lab, the cover itself (it
// exists, its spine width, the lab's cover option, hinge zones and text on the spine).

#include "domain/album/album.hpp"
#include "preflight/assets.hpp"
#include "preflight/preflight.hpp"
#include "preflight/preflight_image.hpp"
#include "preflight/preflight_run.hpp"

namespace folio_harbor::preflight {

void check_cover_elements(const domain::album::Album& album, const assets::AssetIndex& assets,
                          const AnalysisMap& analyses, IssueCollector& issues);

void check_cover_against_lab(const domain::album::Album& album, const PreflightLab& lab, IssueCollector& issues);

}  // namespace folio_harbor::preflight
