/*
 * Works from fixed numbers and a fixed creation time, with no random input. sample_album lets
 * album creation make the first spreads, copies the last one for those beyond the limit, and then
 * fills them through sample_element, which picks the element kind from the index. Pages and
 * spreads must be in place before the elements go in, otherwise the copied spreads would carry
 * repeated elements. Both functions return new values and share no state.
 */
#pragma once

// Albums for the project database tests and benchmarks: built from settings like a new
// album, then filled with elements of every kind and, optionally, a cover, chapters and
// album details.

#include <algorithm>
#include <cstddef>
#include <string>

#include <fmt/format.h>

#include "domain/album/album.hpp"
#include "domain/album/create_album.hpp"
#include "platform/rfc3339.hpp"

namespace folio_harbor::storage::db_test {

namespace album = domain::album;

struct AlbumShape {
    std::size_t spreads = 3;
    std::size_t elements_per_spread = 4;
    bool cover = true;
    // Changes every element's position, so two albums of one shape can be told apart.
    double offset_mm = 0.0;
};

// The kinds repeat as image, text, shape, so four elements are two images, one text and one shape.
// Each index moves x by 3.25 mm: index 2 without an offset lies at 16.5.
inline album::SpreadElement sample_element(std::size_t spread, std::size_t index, double offset_mm) {
    const std::string id = fmt::format("el_{}_{}", spread, index);
    const double x = 10.0 + static_cast<double>(index) * 3.25 + offset_mm;
    switch (index % 3) {
        case 0: {
            album::ImageElement image;
            image.id = id;
            image.x_mm = x;
            image.y_mm = 12.5;
            image.width_mm = 120.0;
            image.height_mm = 80.0;
            // Among the images, index 0 stays straight and index 3 is turned by 2.5 degrees.
            image.rotation_deg = index % 2 == 0 ? 0.0 : 2.5;
            image.z_index = static_cast<std::int32_t>(index);
            image.opacity = 0.875;
            image.photo_id = fmt::format("photo_{}_{}", spread, index);
            image.crop = {0.125, 0.0, 0.75, 1.0};
            image.source_width_px = 6000;
            image.source_height_px = 4000;
            image.name = "Portrait";
            image.shadow = album::DropShadowSpec{"#000000", 0.5, 1.0, 1.5, 4.0, 0.0};
            return image;
        }
        case 1: {
            album::TextElement text;
            text.id = id;
            text.x_mm = x;
            text.y_mm = 200.0;
            text.width_mm = 150.0;
            text.height_mm = 20.0;
            text.z_index = static_cast<std::int32_t>(index);
            // The dash lies outside ASCII, so stored payloads contain a character of several UTF-8
            // bytes.
            text.content = "Anna & Jonas — 14 June";
            text.style.font_family_id = "cormorant";
            text.style.font_size_pt = 18.0;
            text.style.line_height = 1.2;
            text.style.color_hex = "#333333";
            return text;
        }
        default: {
            album::ShapeElement shape;
            shape.id = id;
            shape.x_mm = x;
            shape.y_mm = 5.0;
            shape.width_mm = 30.0;
            shape.height_mm = 2.0;
            shape.z_index = static_cast<std::int32_t>(index);
            shape.locked = true;
            shape.shape = album::ShapeKind::Line;
            shape.fill_hex = "#C0A060";
            return shape;
        }
    }
}

inline album::Album sample_album(const AlbumShape& shape = {}) {
    // Album creation allows at most 200 pages; larger albums (benchmarks) repeat the last
    // spread's layout for the spreads beyond.
    constexpr std::size_t kMaxCreatedSpreads = 100;
    album::AlbumSettings settings = album::default_album_settings();
    // A spread takes two pages: 3 spreads ask for 6 pages, while 150 spreads ask for 200 and leave
    // 50 to the loop below.
    settings.page_count = static_cast<std::uint32_t>(std::min(shape.spreads, kMaxCreatedSpreads) * 2);
    const auto moment = platform::parse_rfc3339("2026-06-14T15:30:00.250+00:00").value();
    // The clock always returns this one moment, so the album does not depend on when the test
    // runs.
    auto made = album::create_album_from_settings(settings, [moment] { return moment; });
    album::Album result = std::move(made.value());
    for (std::size_t s = result.spreads.size(); s < shape.spreads; ++s) {
        // This is a copy and not a reference, because push_back may move the vector's storage.
        // Both pages are present in it, since the page count asked for is even.
        album::Spread spread = result.spreads.back();
        // Positions count from 0 and names from 1: s = 100 gives spread_101 with pages 201 and
        // 202.
        spread.id = fmt::format("spread_{}", s + 1);
        spread.spread_index = s;
        spread.spread_number = s + 1;
        spread.left_page->id = fmt::format("page_{}", 2 * s + 1);
        spread.left_page->page_number = 2 * s + 1;
        spread.right_page->id = fmt::format("page_{}", 2 * s + 2);
        spread.right_page->page_number = 2 * s + 2;
        result.spreads.push_back(std::move(spread));
    }
    // The count above may have been capped. Loading rebuilds the pages from this setting, so it
    // has to cover all the spreads.
    result.settings.page_count = static_cast<std::uint32_t>(shape.spreads * 2);
    for (std::size_t s = 0; s < result.spreads.size(); ++s) {
        album::Spread& spread = result.spreads[s];
        for (std::size_t i = 0; i < shape.elements_per_spread; ++i) {
            spread.elements.push_back(sample_element(s, i, shape.offset_mm));
        }
        // Spreads at odd positions get a gradient, so an album of two or more spreads holds
        // differing backgrounds.
        if (s % 2 == 1) {
            spread.background = album::LinearGradientBackground{45.0, {{0.0, "#FFFFFF"}, {1.0, "#F0E6D2"}}};
        }
        spread.locked = s == 0;
    }
    if (shape.cover) {
        album::CoverSpec cover;
        cover.type = album::CoverType::LayflatPhoto;
        cover.spine_width_mm = 12.5;
        cover.wrap_mm = 15.0;
        cover.hinge_mm = 8.0;
        cover.spine_mode = album::SpineMode::Auto;
        cover.bleed_mm = 3.0;
        cover.safe_mm = 6.0;
        cover.panel_mm = std::array<double, 2>{300.0, 300.0};
        cover.background = album::SolidBackground{"#202020"};
        // The number 999 keeps the cover's element ids apart from those of the spreads at
        // positions 0 to 998.
        cover.elements.push_back(sample_element(999, 0, shape.offset_mm));
        cover.elements.push_back(sample_element(999, 1, shape.offset_mm));
        result.cover = std::move(cover);
    }
    // The chapter refers to the first spread by its id.
    result.chapters = std::vector<album::AlbumChapter>{{"ch1", "Ceremony", "spread_1", std::nullopt}};
    result.info = album::AlbumInfo{"Anna & Jonas", "2026-06-14", "Lake Bled"};
    result.lab_profile_id = "lab.whcc.layflat";
    result.style_kit_id = "kit.classic";
    return result;
}

}  // namespace folio_harbor::storage::db_test
