/*
 * Places one album item, with a soft shadow and an optional title, on a canvas of kWidth by
 * kHeight. The backdrop is either a plain colour or a darkened, blurred crop of the item's own
 * picture. The item is rendered once, and that picture serves both the backdrop and the
 * foreground. The backdrop's mean colour then decides the shadow's strength and the title's
 * colour, so it must be finished before either is drawn.
 */
#include "export_engine/social/story.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "rasterizer/effects_filters.hpp"
#include "rasterizer/text/text_marks.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::export_engine::social::story {

namespace {

// Converts pixels to millimetres at 72 per inch, the resolution draw_title passes on, so one point
// equals one pixel there.
constexpr double kMmPerPx = 25.4 / 72;

}  // namespace

// Makes the item as large as fits within 972 by 1190.4 pixels. c = 2 is bound by the width and
// gives 972 by 486; c = 0.5 is bound by the height and gives 595 by 1190.
StoryLayout story_layout(double c) {
    StoryLayout layout;
    const double a = std::min(1190.4 * c, 972.0);
    layout.width = compose::round_u32(a);
    layout.height = compose::round_u32(a / c);
    // The sizes are unsigned, so the comparison keeps an item as large as the canvas or larger
    // from wrapping round to a huge offset.
    layout.x = layout.width >= kWidth ? 0 : (kWidth - layout.width) / 2;
    layout.y = layout.height >= kHeight ? 0 : (kHeight - layout.height) / 2;
    // Half of what is left above the item after taking off 124, and never less than 60: y = 364
    // gives 120, while y = 200 gives 38 and is raised to 60.
    const std::uint32_t t = layout.y >= 124 ? (layout.y - 124) / 2 : 0;
    layout.title_top = std::max<std::uint32_t>(t, 60);
    return layout;
}

// The largest centred crop, in fractions of the picture, whose aspect is 0.5625. c = 2 keeps the
// full height and a width of 0.28125 starting at 0.359375; c = 0.45 keeps the full width and a
// height of 0.8 starting at 0.1.
compose::CropRect blur_crop(double c) {
    if (c >= 0.5625) {
        const double w = 0.5625 / c;
        return compose::CropRect{0.5 - w / 2, 0, w, 1};
    }
    const double h = c / 0.5625;
    return compose::CropRect{0, 0.5 - h / 2, 1, h};
}

// Weighs the channels by perceived brightness. The two thresholds differ on purpose of effect: a
// grey of 100 gets the weaker shadow but still a white title.
StoryTone story_tone(compose::Rgb mean) {
    const float l = 0.2126F * mean.r + 0.7152F * mean.g + 0.0722F * mean.b;
    StoryTone tone;
    tone.shadow_opacity = l < 90 ? 0.55F : 0.32F;
    tone.title = l < 128 ? compose::Rgb{255, 255, 255} : compose::Rgb{0x1A, 0x1A, 0x1A};
    return tone;
}

std::expected<void, ExportError> draw_title(compose::Canvas& canvas, std::string_view text, std::uint32_t top,
                                            compose::Rgb colour) {
    domain::album::TextElement element;
    element.id = "story-title";
    element.content = std::string(text);
    auto& style = element.style;
    style.font_family_id = "cormorant-garamond";
    style.font_size_pt = 62;
    style.line_height = 1.15;
    style.letter_spacing_em = 0.04;
    style.weight = 400;
    style.align = domain::album::TextAlign::Center;
    style.color_hex = fmt::format("#{:02X}{:02X}{:02X}", colour.r, colour.g, colour.b);
    // At 72 per inch the box starts 90 pixels from the left and is 900 wide; its top comes in as
    // pixels and is converted.
    element.x_mm = 31.75;
    element.y_mm = top * kMmPerPx;
    element.width_mm = 317.5;
    element.height_mm = 56.867776701185434;
    element.rotation_deg = 0;
    element.opacity = 1;
    auto drawn = rasterizer::draw_text_element(canvas, 0, 0, 72, element);
    if (!drawn) return std::unexpected(ExportError::rasterize(drawn.error()));
    return {};
}

std::expected<compose::Raster, ExportError> render_story(const domain::album::Album& album, SocialItem item,
                                                         StoryBackground background, compose::Rgb colour,
                                                         const std::optional<std::string>& title,
                                                         const compose::AssetContext& assets) {
    auto rect = compose::item_rect_mm(album, item);
    if (!rect) return std::unexpected(std::move(rect.error()));
    const double c = rect->width / rect->height;
    const StoryLayout layout = story_layout(c);
    auto picture = compose::render_item(album, item, std::max(layout.width, layout.height), assets);
    if (!picture) return std::unexpected(std::move(picture.error()));

    compose::Canvas canvas;
    // Right as it stands for a solid backdrop; the blur branch replaces it with the measured mean.
    compose::Rgb mean = colour;
    if (background == StoryBackground::Solid) {
        auto made = compose::make_canvas(kWidth, kHeight);
        if (!made) return std::unexpected(std::move(made.error()));
        canvas = std::move(*made);
        compose::fill_canvas(canvas, colour);
    } else {
        auto small = compose::resample(*picture, blur_crop(c), kBlurWidth, kBlurHeight);
        if (!small) return std::unexpected(std::move(small.error()));
        // The resampled pixels are premultiplied; the blur works on their colour as drawn.
        const std::size_t n = std::size_t{kBlurWidth} * kBlurHeight;
        std::vector<std::uint8_t> plane(n);
        std::uint64_t sums[3] = {0, 0, 0};
        for (std::size_t channel = 0; channel < 3; ++channel) {
            // box_blur works on a single plane, so each channel is copied out, blurred and written
            // back. Three box passes in a row come close to a Gaussian blur.
            for (std::size_t i = 0; i < n; ++i) plane[i] = small->pixels[i * 4 + channel];
            for (int pass = 0; pass < 3; ++pass) rasterizer::box_blur(plane, kBlurWidth, kBlurHeight, 18);
            for (std::size_t i = 0; i < n; ++i) {
                // Darkens the blurred value to 85 %, so 200 becomes 170. The sum is taken
                // afterwards, so the tone is judged on the backdrop as it will appear.
                const auto v = static_cast<std::uint8_t>(std::clamp(std::round(plane[i] * 0.85), 0.0, 255.0));
                small->pixels[i * 4 + channel] = v;
                sums[channel] += v;
            }
        }
        // Makes the backdrop opaque. Since the colours were premultiplied, transparent parts of
        // the picture turn dark here.
        for (std::size_t i = 0; i < n; ++i) small->pixels[i * 4 + 3] = 255;
        const compose::Raster blurred{std::move(small->pixels), kBlurWidth, kBlurHeight};
        auto enlarged = compose::resample(blurred, compose::CropRect{}, kWidth, kHeight);
        if (!enlarged) return std::unexpected(std::move(enlarged.error()));
        canvas = std::move(*enlarged);
        // The integer division rounds down, and a mean of bytes fits a byte again.
        mean = compose::Rgb{static_cast<std::uint8_t>(sums[0] / n), static_cast<std::uint8_t>(sums[1] / n),
                            static_cast<std::uint8_t>(sums[2] / n)};
    }
    const StoryTone tone = story_tone(mean);
    // Drawn before the picture is blitted, so that the picture covers the part of the shadow
    // beneath it.
    compose::soft_shadow(canvas, float(layout.x), float(layout.y), float(layout.width), float(layout.height), 22, 14,
                         tone.shadow_opacity);
    auto placed = compose::resample(*picture, compose::CropRect{}, layout.width, layout.height);
    if (!placed) return std::unexpected(std::move(placed.error()));
    picture->pixels = {};
    compose::blit(canvas, *placed, layout.x, layout.y);
    if (title) {
        // A title made up of white space alone is treated like no title.
        const std::string_view trimmed = text::trim_white_space(*title);
        if (!trimmed.empty()) {
            if (auto drawn = draw_title(canvas, trimmed, layout.title_top, tone.title); !drawn) {
                return std::unexpected(std::move(drawn.error()));
            }
        }
    }
    return compose::to_raster(std::move(canvas));
}

}  // namespace folio_harbor::export_engine::social::story
