#pragma once

// The check of one placed photo frame: an empty frame, a photo whose folder waits for read
// permission, a photo with no readable file, a photo printed below the low-resolution
// threshold (preferences::LOW_DPI_WARNING, read once per element), and for spread images in
// fill mode the face checks.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "domain/spread/image_element.hpp"
#include "domain/spread/spread.hpp"
#include "image_engine/photo_analysis.hpp"
#include "preflight/assets.hpp"
#include "preflight/preflight.hpp"

namespace folio_harbor::preflight {

// Photo id to its analysis.
using AnalysisMap = std::map<std::string, image_engine::analysis::PhotoAnalysis, std::less<>>;

enum class ImagePlace : std::uint8_t { Spread, Cover };

// `spread`: the spread of a spread image, none for the cover. `context`: "spread" or "cover".
void check_image_element(const domain::album::ImageElement& element, const domain::album::Spread* spread,
                         const assets::AssetIndex& assets, std::string_view context, const AnalysisMap& analyses,
                         ImagePlace place, IssueCollector& issues);

// The resolution a photo prints at in its frame, or none when it cannot be told (no pixels,
// no size); `width_px`/`height_px` the larger of the index's and the element's.
[[nodiscard]] std::optional<double> effective_dpi(const domain::album::ImageElement& element, double width_px,
                                                  double height_px);

}  // namespace folio_harbor::preflight
