#pragma once

// Generated tone samples: pictures drawn from a colour function, with optional face boxes.

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "auto_adjust/tone.hpp"

namespace folio_harbor::auto_adjust::testing {

using Rgb = std::array<std::uint8_t, 3>;

// A picture of w × h drawn by colour(x, y).
template <class F>
std::vector<std::uint8_t> picture(std::uint32_t w, std::uint32_t h, F&& colour) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 3);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const Rgb c = colour(x, y);
            for (int k = 0; k < 3; ++k) px[(std::size_t(y) * w + x) * 3 + k] = c[k];
        }
    return px;
}

template <class F>
ToneSample sample_of(std::uint32_t w, std::uint32_t h, F&& colour, std::vector<NormRect> faces = {}) {
    const auto px = picture(w, h, colour);
    return ToneSample::from_image({px.data(), w, h, std::size_t(w) * 3}, faces);
}

inline std::uint8_t to8(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// An 8-bit value scaled in linear light.
inline std::uint8_t scaled_linear(std::uint8_t v, double gain) {
    return to8(srgb_encode(std::clamp(srgb_decode(v / 255.0) * gain, 0.0, 1.0)) * 255.0);
}

// The face box of the portraits below, and its skin area's centre.
inline const NormRect kFace{0.35, 0.2, 0.3, 0.5};
inline bool in_face(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    const double cx = (x + 0.5) / w, cy = (y + 0.5) / h;
    return cx >= kFace.x && cx < kFace.x + kFace.width && cy >= kFace.y && cy < kFace.y + kFace.height;
}

// A portrait: a skin-coloured face on a grey ramp from `low` to `high`, with 2 % of the
// picture (the top rows) at `highlight`.
inline ToneSample portrait(Rgb skin, int low, int high, int highlight, std::vector<NormRect> faces = {kFace}) {
    constexpr std::uint32_t w = 256, h = 192;
    return sample_of(
        w, h,
        [&](std::uint32_t x, std::uint32_t y) -> Rgb {
            if (y < 4) return {to8(highlight), to8(highlight), to8(highlight)};
            if (in_face(x, y, w, h)) return skin;
            const auto v = to8(low + (high - low) * double(x) / (w - 1));
            return {v, v, v};
        },
        std::move(faces));
}

}  // namespace folio_harbor::auto_adjust::testing
