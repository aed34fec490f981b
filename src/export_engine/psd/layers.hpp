#pragma once

// The shaping pieces of a layered document: the words layer names are made of, the group
// folders built from the album's element groups, and the print guides gathered once each.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "export_engine/psd/document.hpp"
#include "json/record.hpp"

namespace folio_harbor::export_engine::psd {

struct PsdLabels {
    std::string background = "Background";
    std::string group = "Group";
    std::string shadow = "shadow";
    std::string watermark = "Watermark";
    std::string image = "Photo";
    std::string text = "Text";
    std::string shape = "Shape";

    friend bool operator==(const PsdLabels&, const PsdLabels&) = default;
};

const json::Fields<PsdLabels>& json_record(json::Tag<PsdLabels>);

// The text cut to its first 255 characters.
[[nodiscard]] std::string layer_name(std::string_view text);

// Turns the layers of the elements, in stacking order, into the finished list with each run of
// one group's elements bracketed by a divider below and a folder above. Groups are numbered in
// the order they first close; a group interrupted and continued gets "<label> <n> (<k>)".
class Folders {
public:
    explicit Folders(std::string label) : label_(std::move(label)) {}

    // An element's layers outside any group (an empty list changes nothing).
    void add_ungrouped(std::vector<PsdLayer> layers);
    // An element's layers in the group `id` (an empty list changes nothing).
    void add_grouped(const std::string& id, std::vector<PsdLayer> layers);
    // Closes the open group, if any.
    void flush();
    // Closes the open group and hands back the list, bottom first.
    [[nodiscard]] std::vector<PsdLayer> finish() &&;

private:
    struct Seen {
        std::uint32_t ordinal = 0;
        std::uint32_t flushes = 0;
    };
    std::string label_;
    std::vector<PsdLayer> layers_;
    std::optional<std::pair<std::string, std::vector<PsdLayer>>> open_;
    std::map<std::string, Seen, std::less<>> seen_;
};

// Guides in canvas pixels, each (direction, position in 1/32 px) once, in the order added.
class GuideCollector {
public:
    GuideCollector(double origin_x_mm, double origin_y_mm, std::uint32_t dpi)
        : origin_x_(origin_x_mm), origin_y_(origin_y_mm), dpi_(dpi) {}

    // 0 vertical, 1 horizontal; the position in canvas pixels.
    void add(std::uint8_t direction, double position_px);
    // A vertical guide at x millimetres.
    void vertical_mm(double x_mm) { add(0, px(x_mm, origin_x_)); }
    // Guides at the four edges (vertical first); nothing for a rectangle without area.
    void rect(double x_mm, double y_mm, double width_mm, double height_mm);

    [[nodiscard]] std::vector<PsdGuide> take() && { return std::move(guides_); }

private:
    [[nodiscard]] double px(double mm, double origin) const { return double(float(dpi_ / 25.4 * (mm - origin))); }
    double origin_x_;
    double origin_y_;
    std::uint32_t dpi_;
    std::vector<PsdGuide> guides_;
    std::set<std::pair<std::uint8_t, std::int64_t>> keys_;
};

}  // namespace folio_harbor::export_engine::psd
