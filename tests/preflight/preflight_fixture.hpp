/*
 * Builds spreads, elements and albums with fixed measures for the preflight checks to run on, then
 * turns the issues found into text a test can compare. A test usually gathers elements, puts them
 * in an album made by album_with, runs the checks and passes the issues to summary. The helpers
 * share no state, so each call gives an independent object.
 */
#pragma once

// Small albums for the preflight tests: a 300 × 300 mm two-page spread with 3 mm bleed,
// 12 mm safe margins outside and 5 mm at the fold, and a 10 mm gutter zone around x = 300.

#include <string>
#include <utility>
#include <vector>

#include "domain/album/album.hpp"
#include "json/write.hpp"
#include "preflight/preflight.hpp"

namespace folio_harbor::preflight::testing {

using domain::album::Album;
using domain::album::ImageElement;
using domain::album::Spread;
using domain::album::TextElement;

inline Spread two_page_spread(std::string id, std::uint64_t number) {
    Spread s;
    s.id = std::move(id);
    s.spread_number = number;
    s.left_page = domain::album::Page{};
    s.right_page = domain::album::Page{};
    auto& g = s.geometry_mm;
    g.single_page_width_mm = 300;
    g.single_page_height_mm = 300;
    g.spread_trim_rect_mm = {0, 0, 600, 300};
    g.spread_bleed_rect_mm = {-3, -3, 606, 306};
    // Spans x from 12 to 12 + 283 = 295, where the gutter zone begins; the right page's safe area
    // starts at 305, where that zone ends.
    g.left_page_safe_rect_mm = {12, 12, 283, 276};
    g.right_page_safe_rect_mm = {305, 12, 283, 276};
    g.gutter_zone_rect_mm = {295, 0, 10, 300};
    return s;
}

inline Album album_with(std::vector<Spread> spreads) {
    Album a;
    a.id = "album";
    // Fixed at 20 and not counted from the spreads, so even an album without spreads reports 20
    // pages.
    a.settings.page_count = 20;
    a.settings.page_dimensions = {300, 300};
    a.spreads = std::move(spreads);
    return a;
}

inline ImageElement image(std::string id, std::string photo, double x, double y, double w, double h) {
    ImageElement e;
    e.id = std::move(id);
    e.photo_id = std::move(photo);
    e.x_mm = x;
    e.y_mm = y;
    e.width_mm = w;
    e.height_mm = h;
    return e;
}

inline TextElement text(std::string id, std::string content, double x, double y, double w, double h) {
    TextElement e;
    e.id = std::move(id);
    e.content = std::move(content);
    e.x_mm = x;
    e.y_mm = y;
    e.width_mm = w;
    e.height_mm = h;
    e.style.font_family_id = "inter";
    e.style.font_size_pt = 12;
    e.style.line_height = 1.2;
    e.style.color_hex = "#000000";
    return e;
}

// "level code spread/element args" per issue, one line each.
inline std::string summary(const std::vector<PreflightIssue>& issues) {
    std::string out;
    // Keeps the order of the issues, so expected texts depend on it; a missing spread or element
    // id prints as "-".
    for (const auto& i : issues) {
        out += i.level == IssueLevel::Blocking ? "B " : i.level == IssueLevel::Warning ? "W " : "I ";
        out += i.code + " " + i.spread_id.value_or("-") + "/" + i.element_id.value_or("-") + " " +
               json::write_compact(i.message_args);
        if (i.fix_action) out += " fix=" + *i.fix_action;
        out += "\n";
    }
    return out;
}

}  // namespace folio_harbor::preflight::testing
