#pragma once
// A story: one 1080 × 1920 picture per item, the item centred with a soft shadow on a solid
// colour or on a blurred, darkened enlargement of itself, with the album's title above it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "export_engine/social/compose.hpp"
#include "export_engine/social/options.hpp"

namespace folio_harbor::export_engine::social::story {

inline constexpr std::uint32_t kWidth = 1080, kHeight = 1920;
inline constexpr std::uint32_t kBlurWidth = 304, kBlurHeight = 540;

// Where the picture of an item of aspect c (width / height) stands, and the title's top.
struct StoryLayout {
    std::uint32_t width = 0, height = 0, x = 0, y = 0;
    std::uint32_t title_top = 0;
};
[[nodiscard]] StoryLayout story_layout(double aspect);
// The centred 9:16 part of the picture that the blurred background is made from.
[[nodiscard]] compose::CropRect blur_crop(double aspect);
// The shadow's opacity and the title's colour over a background of this mean colour.
struct StoryTone {
    float shadow_opacity = 0.32F;
    compose::Rgb title;
};
[[nodiscard]] StoryTone story_tone(compose::Rgb mean);

[[nodiscard]] std::expected<compose::Raster, ExportError> render_story(const domain::album::Album& album,
                                                                       SocialItem item, StoryBackground background,
                                                                       compose::Rgb colour,
                                                                       const std::optional<std::string>& title,
                                                                       const compose::AssetContext& assets);
[[nodiscard]] std::expected<void, ExportError> draw_title(compose::Canvas& canvas, std::string_view text,
                                                          std::uint32_t top, compose::Rgb colour);

}  // namespace folio_harbor::export_engine::social::story
