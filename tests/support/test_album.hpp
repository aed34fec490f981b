#pragma once

// Small albums for the tests that export, package or share one: an album on a white
// background, two-page spreads of a given page size with their bleed, whole-photo frames
// and a cover, and the common album of numbered spreads with one frame each.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "domain/album/album.hpp"

namespace folio_harbor::test_support {

// An album `album-1` named `name` on a white background, without spreads.
inline domain::album::Album blank_album(std::string name = {}) {
    domain::album::Album album;
    album.id = "album-1";
    album.settings.name = std::move(name);
    album.settings.background_color = "#FFFFFF";
    return album;
}

// A spread of two pages of `page_width_mm` × `page_height_mm` side by side with `bleed_mm`
// around them: both pages present, unnumbered, no elements.
inline domain::album::Spread two_page_spread(std::string id, double page_width_mm, double page_height_mm,
                                             double bleed_mm = 3) {
    domain::album::Spread spread;
    spread.id = std::move(id);
    auto& geometry = spread.geometry_mm;
    geometry.single_page_width_mm = page_width_mm;
    geometry.single_page_height_mm = page_height_mm;
    geometry.spread_bleed_rect_mm = {0 - bleed_mm, 0 - bleed_mm, 2 * page_width_mm + 2 * bleed_mm,
                                     page_height_mm + 2 * bleed_mm};
    geometry.spread_trim_rect_mm = {0, 0, 2 * page_width_mm, page_height_mm};
    spread.left_page.emplace();
    spread.right_page.emplace();
    return spread;
}

// A frame at `box` showing the whole of photo `photo_id`.
inline domain::album::ImageElement photo_frame(std::string id, const domain::album::PhysicalRectMm& box,
                                               std::string photo_id = "p1") {
    domain::album::ImageElement photo;
    photo.id = std::move(id);
    photo.x_mm = box.x_mm;
    photo.y_mm = box.y_mm;
    photo.width_mm = box.width_mm;
    photo.height_mm = box.height_mm;
    photo.photo_id = std::move(photo_id);
    return photo;
}

// A cover of two `page_width_mm` × `page_height_mm` halves, the back one on the left.
inline void add_cover(domain::album::Album& album, double page_width_mm, double page_height_mm) {
    auto& geometry = album.cover.emplace().geometry_mm;
    geometry.trim_rect_mm = {0, 0, 2 * page_width_mm, page_height_mm};
    geometry.front_rect = {page_width_mm, 0, page_width_mm, page_height_mm};
    geometry.back_rect = {0, 0, page_width_mm, page_height_mm};
}

struct FramedAlbumShape {
    std::string name = "Anna & Tom";
    std::size_t spreads = 2;
    double page_width_mm = 100;
    double page_height_mm = 80;
    // The frame of photo p1 on every spread; spread i's stands `frame_step_mm` × i further right.
    domain::album::PhysicalRectMm frame{10, 10, 60, 40};
    double frame_step_mm = 0;
    // Spread i carries the number i + 1 (else none).
    bool numbered = true;
    // The fold drawn between the two pages.
    bool fold = false;
    bool cover = false;
};

// Spreads s0, s1, … of the shape, each with one frame img0, img1, … of photo p1.
inline domain::album::Album framed_album(const FramedAlbumShape& shape) {
    domain::album::Album album = blank_album(shape.name);
    for (std::size_t i = 0; i < shape.spreads; ++i) {
        domain::album::Spread spread =
            two_page_spread(fmt::format("s{}", i), shape.page_width_mm, shape.page_height_mm);
        if (shape.numbered) spread.spread_number = i + 1;
        if (shape.fold) spread.geometry_mm.center_fold_x_mm = shape.page_width_mm;
        domain::album::PhysicalRectMm box = shape.frame;
        box.x_mm += shape.frame_step_mm * static_cast<double>(i);
        spread.elements.emplace_back(photo_frame(fmt::format("img{}", i), box));
        album.spreads.push_back(std::move(spread));
    }
    if (shape.cover) add_cover(album, shape.page_width_mm, shape.page_height_mm);
    return album;
}

}  // namespace folio_harbor::test_support
