#pragma once

// A photo framed as an image element frames it, drawn at the pixel size of its place on
// screen: the crop, straightened by an angle (at most 15 degrees either way), resampled to
// an exact size and mirrored. The turned views of the picture scheme draw with it.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "rasterizer/decode.hpp"
#include "rasterizer/rasterize_error.hpp"

namespace folio_harbor::rasterizer {

inline constexpr std::uint32_t kScreenViewMaxSide = 8192;
inline constexpr std::uint64_t kScreenViewMaxPixels = 40'000'000;

struct ScreenView {
    double crop_x = 0.0;  // fractions of the upright photo
    double crop_y = 0.0;
    double crop_width = 1.0;
    double crop_height = 1.0;
    double angle_deg = 0.0;
    std::uint32_t output_width = 1;
    std::uint32_t output_height = 1;
    bool mirror_left_right = false;
    bool mirror_top_bottom = false;

    // The view when it keeps the limits: each side 1..8192 and at most 40,000,000 pixels,
    // a finite crop inside the photo (a millionth of slack at the edges) and a finite angle.
    [[nodiscard]] static std::optional<ScreenView> validated(const ScreenView& view);

    friend bool operator==(const ScreenView&, const ScreenView&) = default;
};

// Straight RGBA of exactly output_width × output_height. A view out of its limits is
// InvalidGeometry "screen view out of range"; errors of straightening and resampling pass
// through unchanged.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, RasterizeError> render_screen_view(const DecodedPhoto& photo,
                                                                                          const ScreenView& view);

}  // namespace folio_harbor::rasterizer
