#include "domain/spread/legacy_placement.hpp"

#include <string_view>
#include <unordered_set>

namespace folio_harbor::domain::album {

ImageElement image_element_from_placement(const SpreadPhotoPlacement& placement) {
    ImageElement image;
    image.id = placement.id;
    image.x_mm = placement.x_mm;
    image.y_mm = placement.y_mm;
    image.width_mm = placement.width_mm;
    image.height_mm = placement.height_mm;
    image.rotation_deg = placement.rotation;
    image.z_index = placement.z_index;
    image.locked = false;
    image.opacity = 1.0;
    image.layout_meta = ElementLayoutMeta{
        .slot_index = placement.slot_index,
        .anchor_zone = placement.anchor_zone,
        .template_id = std::nullopt,
        .effective_dpi = placement.effective_dpi,
    };
    image.photo_id = placement.photo_id;
    image.crop = placement.crop;
    image.fit_mode = ImageFitMode::Fill;
    image.source_width_px = placement.source_width_px;
    image.source_height_px = placement.source_height_px;
    // Everything else keeps the defaults of a fresh image element: visible, ungrouped,
    // "normal", no shadow or effects, "grid_slot", square unflipped "rect", neutral adjust.
    return image;
}

void append_placements_as_elements(std::vector<SpreadElement>& elements,
                                   const std::vector<SpreadPhotoPlacement>& placements) {
    if (placements.empty()) return;
    // Element ids are unique in the project file. A placement whose id is already taken by
    // any element (of any kind) or by an earlier placement keeps its photo on the spread
    // under the first free id "<id>-2", "<id>-3"...; the first holder keeps the old id.
    std::unordered_set<std::string> taken;
    for (const SpreadElement& element : elements) taken.insert(element_id(element));
    for (const SpreadPhotoPlacement& placement : placements) {
        ImageElement image = image_element_from_placement(placement);
        for (std::uint64_t n = 2; !taken.insert(image.id).second; ++n)
            image.id = placement.id + "-" + std::to_string(n);
        elements.emplace_back(std::move(image));
    }
}

const json::Fields<SpreadPhotoPlacement>& json_record(json::Tag<SpreadPhotoPlacement>) {
    using json::field;
    using P = SpreadPhotoPlacement;
    static const json::Fields<P> fields{
        "SpreadPhotoPlacement",
        field("id", &P::id),
        field("photoId", &P::photo_id),
        field("slotIndex", &P::slot_index),
        field("xMm", &P::x_mm),
        field("yMm", &P::y_mm),
        field("widthMm", &P::width_mm),
        field("heightMm", &P::height_mm),
        field("zIndex", &P::z_index),
        field("rotation", &P::rotation),
        field("crop", &P::crop),
        field("sourceWidthPx", &P::source_width_px),
        field("sourceHeightPx", &P::source_height_px),
        field("effectiveDpi", &P::effective_dpi),
        field("anchorZone", &P::anchor_zone),
    };
    return fields;
}

}  // namespace folio_harbor::domain::album
