/*
 * Turns element layers into one bottom-first list with group folders, and gathers print guides
 * without duplicates. Grouped layers wait in the open run until another group, an ungrouped layer
 * or finish() flushes them, so layers must be added in stacking order. Guides pass through one
 * rounded key that decides whether a position is already known.
 */
#include "export_engine/psd/layers.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace folio_harbor::export_engine::psd {

// The table is built on the first call and shared by reference afterwards. Its default words
// repeat the member initialisers of PsdLabels, so a changed word has to be changed in both places.
const json::Fields<PsdLabels>& json_record(json::Tag<PsdLabels>) {
    using json::field_with_default;
    static const json::Fields<PsdLabels> fields{
        "PsdLabels",
        field_with_default("background", &PsdLabels::background, std::string("Background")),
        field_with_default("group", &PsdLabels::group, std::string("Group")),
        field_with_default("shadow", &PsdLabels::shadow, std::string("shadow")),
        field_with_default("watermark", &PsdLabels::watermark, std::string("Watermark")),
        field_with_default("image", &PsdLabels::image, std::string("Photo")),
        field_with_default("text", &PsdLabels::text, std::string("Text")),
        field_with_default("shape", &PsdLabels::shape, std::string("Shape")),
    };
    return fields;
}

std::string layer_name(std::string_view text) { return std::string(text::truncate_code_points(text, 255)); }

void Folders::add_ungrouped(std::vector<PsdLayer> layers) {
    // Returning before the flush matters: an element without layers must not split the group
    // around it.
    if (layers.empty()) return;
    flush();
    for (PsdLayer& layer : layers) layers_.push_back(std::move(layer));
}

void Folders::add_grouped(const std::string& id, std::vector<PsdLayer> layers) {
    if (layers.empty()) return;
    // The same id as the open run simply continues it; a different id closes that run first, so at
    // most one group is open.
    if (!open_ || open_->first != id) {
        flush();
        open_.emplace(id, std::vector<PsdLayer>{});
    }
    for (PsdLayer& layer : layers) open_->second.push_back(std::move(layer));
}

void Folders::flush() {
    if (!open_) return;
    // The run is moved out before the reset, which would otherwise destroy its layers.
    auto [id, members] = std::move(*open_);
    open_.reset();
    auto found = seen_.find(id);
    // The size is read before the insertion, so the first group to close gets 1, the next new one
    // 2.
    if (found == seen_.end()) found = seen_.emplace(id, Seen{std::uint32_t(seen_.size() + 1), 0}).first;
    Seen& seen = found->second;
    // With the label "Group", a first run is "Group 1"; if the same id returns after an
    // interruption, its second run is "Group 1 (2)".
    const std::string name = seen.flushes == 0 ? fmt::format("{} {}", label_, seen.ordinal)
                                               : fmt::format("{} {} ({})", label_, seen.ordinal, seen.flushes + 1);
    ++seen.flushes;
    // The list is bottom first, so the divider goes in before the members and the named folder
    // after them.
    PsdLayer divider;
    divider.name = "</Layer group>";
    divider.section = PsdSection::Divider;
    layers_.push_back(std::move(divider));
    for (PsdLayer& layer : members) layers_.push_back(std::move(layer));
    PsdLayer folder;
    folder.name = layer_name(name);
    folder.section = PsdSection::Folder;
    folder.blend = PsdBlend::PassThrough;
    layers_.push_back(std::move(folder));
}

std::vector<PsdLayer> Folders::finish() && {
    flush();
    return std::move(layers_);
}

void GuideCollector::add(std::uint8_t direction, double position_px) {
    // Positions are compared in steps of 1/32 px: 10.00 and 10.01 both give key 320 and count as
    // one guide, while 10.02 gives 321.
    double scaled = std::round(position_px * 32);
    std::int64_t key = 0;
    // Casting NaN or a value outside the 64-bit range to an integer is undefined, so those cases
    // get fixed keys.
    if (std::isnan(scaled))
        key = 0;
    else if (scaled >= 9.2e18)
        key = std::numeric_limits<std::int64_t>::max();
    else if (scaled <= -9.2e18)
        key = std::numeric_limits<std::int64_t>::min();
    else
        key = std::int64_t(scaled);
    if (!keys_.emplace(direction, key).second) return;
    // The guide keeps the unrounded position of whichever came first.
    guides_.push_back(PsdGuide{position_px, direction});
}

void GuideCollector::rect(double x_mm, double y_mm, double width_mm, double height_mm) {
    // Written as negated comparisons so that NaN sizes are refused too.
    if (!(width_mm > 0) || !(height_mm > 0)) return;
    add(0, px(x_mm, origin_x_));
    add(0, px(x_mm + width_mm, origin_x_));
    add(1, px(y_mm, origin_y_));
    add(1, px(y_mm + height_mm, origin_y_));
}

}  // namespace folio_harbor::export_engine::psd
