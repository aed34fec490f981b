#pragma once

// The one preflight entry point: the album's spreads, cover, mirrored photos, lab rules and
// texts checked in a fixed order into one collector, then sorted. It writes nothing and
// never fails; besides its inputs it reads only the text engine's font tables and the
// low-resolution threshold.
//
// The lab rules arrive as a PreflightLab: what the checks read of the resolved lab
// settings, with the spine width as a function of the page count. The catalog area
// sits above this one, so the command layer makes it from the resolved lab settings.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "domain/album/album.hpp"
#include "preflight/assets.hpp"
#include "preflight/preflight.hpp"
#include "preflight/preflight_image.hpp"

namespace folio_harbor::preflight {

struct PreflightLab {
    // The selection's product id ("profileId" in messages) and paper id.
    std::string product_id;
    std::string paper_id;
    double page_width_mm = 0;
    double page_height_mm = 0;
    std::uint64_t min_pages = 0;
    std::uint64_t max_pages = 0;
    std::uint64_t page_step = 0;
    bool icc_present = true;
    // The lab's spine width for a page count; none when its rule gives none.
    std::function<std::optional<double>(std::uint64_t page_count)> spine_width_mm;

    struct CoverOption {
        bool printable = false;
        // The cover mode the option's kind corresponds to.
        domain::album::CoverMode mode = domain::album::CoverMode::Wrap;
        double spine_safe_mm = 0;
    };
    std::optional<CoverOption> cover;
};

[[nodiscard]] PreflightResult run_preflight_with_analysis(const domain::album::Album& album,
                                                          const assets::AssetIndex& assets, const PreflightLab* lab,
                                                          const AnalysisMap& analyses);

// "preflight.bleed_element" when the element's bounds leave the bleed rectangle.
void check_bleed_bounds(const std::string& element_id, std::string_view kind, const std::string& spread_id, double x,
                        double y, double width, double height, double rotation_deg,
                        const domain::album::PhysicalRectMm& bleed_rect, IssueCollector& issues);

// The cover mode's text: "wrap", "front_panel" or "window".
[[nodiscard]] std::string_view cover_mode_text(domain::album::CoverMode mode);

}  // namespace folio_harbor::preflight
