#pragma once
// A carousel: the item laid on a strip of one to three 1080 × 1350 slides (fitted inside a
// margin, or filling the strip and cropped about its centre), painted, then cut into slides
// that abut exactly.
#include <cstdint>
#include <expected>
#include <vector>

#include "export_engine/social/compose.hpp"

namespace folio_harbor::export_engine::social::carousel {

inline constexpr std::uint32_t kSlideWidth = 1080, kSlideHeight = 1350;

struct CarouselLayout {
    compose::CropRect crop;
    std::uint32_t dest_left = 0, dest_top = 0, dest_width = 0, dest_height = 0;
    double render_width = 0, render_height = 0;
    std::uint32_t strip_width = 0, strip_height = kSlideHeight;
};

[[nodiscard]] std::expected<CarouselLayout, ExportError> layout_carousel(std::uint8_t slides, bool fill,
                                                                         std::uint32_t margin, double sheet_width,
                                                                         double sheet_height);
[[nodiscard]] std::expected<compose::Raster, ExportError> render_carousel_canvas(const domain::album::Album& album,
                                                                                 SocialItem item, std::uint8_t slides,
                                                                                 bool fill, std::uint32_t margin,
                                                                                 compose::Rgb background,
                                                                                 const compose::AssetContext& assets);
// The slides from left to right.
[[nodiscard]] std::expected<std::vector<compose::Raster>, ExportError> render_carousel(
    const domain::album::Album& album, SocialItem item, std::uint8_t slides, bool fill, std::uint32_t margin,
    compose::Rgb background, const compose::AssetContext& assets);

}  // namespace folio_harbor::export_engine::social::carousel
