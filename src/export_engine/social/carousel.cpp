/*
 * Works out where an album item sits on a strip of slides, paints the strip once and cuts it into
 * equal slides. The layout is pure arithmetic and comes first, since it decides both how large the
 * item is rendered and where it lands. The crop is held as fractions of the item, so it stays
 * valid whatever pixel size the renderer returns. Errors from each step are passed straight up.
 */
#include "export_engine/social/carousel.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace folio_harbor::export_engine::social::carousel {

// Filling takes the larger of the two scales, so the sheet covers the strip and the excess is
// cropped; fitting takes the smaller, so the whole sheet stays visible inside the margin. Both
// leave a destination of at least one pixel that lies within the strip.
std::expected<CarouselLayout, ExportError> layout_carousel(std::uint8_t slides, bool fill, std::uint32_t margin,
                                                           double width, double height) {
    if (slides < 1 || slides > 3) {
        return std::unexpected(ExportError::invalid_social_options(fmt::format("slices {}", slides)));
    }
    // Both sides are divisors below, so zero, negative, infinite and NaN sizes must stop here.
    if (!std::isfinite(width) || !std::isfinite(height) || !(width > 0) || !(height > 0)) {
        return std::unexpected(ExportError::invalid_social_options("the sheet has no size"));
    }
    CarouselLayout layout;
    layout.strip_width = std::uint32_t{slides} * kSlideWidth;
    const double S = layout.strip_width;
    const double T = kSlideHeight;
    if (fill) {
        const double s = std::max(S / width, T / height);
        layout.render_width = s * width;
        layout.render_height = s * height;
        // The share of each side that stays visible. Two slides and a 300 x 200 sheet give scales
        // 7.2 and 6.75; at 7.2 the sheet is 2160 x 1440, so fw is 1, fh is 1350 / 1440 = 0.9375
        // and the crop starts at 0.03125 from the top.
        const double fw = std::min(S / (s * width), 1.0);
        const double fh = std::min(T / (s * height), 1.0);
        layout.crop = compose::CropRect{(1 - fw) / 2, (1 - fh) / 2, fw, fh};
        layout.dest_width = layout.strip_width;
        layout.dest_height = kSlideHeight;
        return layout;
    }
    // The cap of 200 keeps the space inside the margins positive, at least 680 x 950 on one slide.
    // With margin 90, a 300 x 200 sheet scales by min(3, 5.85) = 3 to 900 x 600 and lands at left
    // 90, top 375.
    const double m = std::min<std::uint32_t>(margin, 200);
    const double across = (S - 2 * m) / width;
    const double down = (T - 2 * m) / height;
    const double s = std::isnan(down) ? across : std::min(across, down);
    layout.dest_width = std::min(compose::round_u32(width * s), layout.strip_width);
    if (layout.dest_width == 0) layout.dest_width = 1;
    layout.dest_height = std::min(compose::round_u32(height * s), kSlideHeight);
    if (layout.dest_height == 0) layout.dest_height = 1;
    layout.dest_left = (layout.strip_width - layout.dest_width) / 2;
    layout.dest_top = (kSlideHeight - layout.dest_height) / 2;
    layout.crop = compose::CropRect{};
    layout.render_width = layout.dest_width;
    layout.render_height = layout.dest_height;
    return layout;
}

std::expected<compose::Raster, ExportError> render_carousel_canvas(const domain::album::Album& album, SocialItem item,
                                                                   std::uint8_t slides, bool fill, std::uint32_t margin,
                                                                   compose::Rgb background,
                                                                   const compose::AssetContext& assets) {
    auto rect = compose::item_rect_mm(album, item);
    if (!rect) return std::unexpected(std::move(rect.error()));
    auto layout = layout_carousel(slides, fill, margin, rect->width, rect->height);
    if (!layout) return std::unexpected(std::move(layout.error()));
    // Rounded up so that the requested long edge does not fall short of the size the layout needs.
    const double edge = std::ceil(std::max(layout->render_width, layout->render_height));
    auto picture = compose::render_item(album, item, compose::round_u32(edge), assets);
    if (!picture) return std::unexpected(std::move(picture.error()));
    auto strip = compose::make_canvas(layout->strip_width, layout->strip_height);
    if (!strip) return std::unexpected(std::move(strip.error()));
    compose::fill_canvas(*strip, background);
    // The rendered size follows a whole-number dpi and can differ from the layout, so this step
    // brings it to the exact destination size.
    auto placed = compose::resample(*picture, layout->crop, layout->dest_width, layout->dest_height);
    if (!placed) return std::unexpected(std::move(placed.error()));
    picture->pixels = {};
    compose::blit(*strip, *placed, layout->dest_left, layout->dest_top);
    return compose::to_raster(std::move(*strip));
}

std::expected<std::vector<compose::Raster>, ExportError> render_carousel(const domain::album::Album& album,
                                                                         SocialItem item, std::uint8_t slides,
                                                                         bool fill, std::uint32_t margin,
                                                                         compose::Rgb background,
                                                                         const compose::AssetContext& assets) {
    auto strip = render_carousel_canvas(album, item, slides, fill, margin, background, assets);
    if (!strip) return std::unexpected(std::move(strip.error()));
    const std::uint32_t count = slides < 2 ? 1 : slides;
    // The strip is slides x 1080 wide, so this divides without remainder: three slides start at 0,
    // 1080 and 2160, with no gap or overlap.
    const std::uint32_t w = strip->width / count;
    std::vector<compose::Raster> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(compose::crop(*strip, i * w, 0, w, strip->height));
    return out;
}

}  // namespace folio_harbor::export_engine::social::carousel
