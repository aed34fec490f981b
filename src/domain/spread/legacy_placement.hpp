#pragma once

// The photo placement of older documents. Only read; every placement becomes an image
// element while its spread is read.

#include <cstdint>
#include <string>
#include <vector>

#include "domain/spread/element.hpp"
#include "domain/spread/photo_crop.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

struct SpreadPhotoPlacement {
    std::string id;
    std::string photo_id;
    std::uint64_t slot_index = 0;
    double x_mm = 0.0;
    double y_mm = 0.0;
    double width_mm = 0.0;
    double height_mm = 0.0;
    std::int32_t z_index = 0;
    double rotation = 0.0;
    SpreadPhotoCropRect crop;
    std::uint32_t source_width_px = 0;
    std::uint32_t source_height_px = 0;
    double effective_dpi = 0.0;
    std::string anchor_zone;

    friend bool operator==(const SpreadPhotoPlacement&, const SpreadPhotoPlacement&) = default;
};

// The image element a placement becomes.
[[nodiscard]] ImageElement image_element_from_placement(const SpreadPhotoPlacement& placement);

// Appends the placements to the element list as image elements. A placement whose id is
// already the id of an element in the list (of any kind) or of an earlier placement is kept
// under the first free id "<id>-2", "<id>-3"..., so a spread read from an older document
// never holds one id twice and never loses a photo.
void append_placements_as_elements(std::vector<SpreadElement>& elements,
                                   const std::vector<SpreadPhotoPlacement>& placements);

// Only read: all 14 keys required; the array form holds exactly the 14 values.
const json::Fields<SpreadPhotoPlacement>& json_record(json::Tag<SpreadPhotoPlacement>);

}  // namespace folio_harbor::domain::album
