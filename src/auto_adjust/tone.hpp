#pragma once

// Tone work on a small sample of a photo: luma statistics, skin colour and light readings
// through a candidate adjustment, the automatic adjustment (exposure, contrast, white
// balance) and look matching between photos. Every candidate is judged on the renderer's
// own tone tables (rasterizer::adjust_lut), so what is measured is what will be drawn.
// Everything here is a pure function of its arguments; samples are shared read-only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "domain/spread/effects.hpp"
#include "image_engine/photo_analysis.hpp"

namespace folio_harbor::auto_adjust {

using domain::album::ImageAdjust;
using image_engine::analysis::NormRect;

// An 8-bit RGB picture, rows top to bottom, `stride` bytes per row.
struct RgbImage {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;
};

// The long edge of a sample.
inline constexpr std::uint32_t kSampleLongEdge = 256;

struct ToneSample {
    std::vector<std::uint8_t> pixels;     // RGB, width × height × 3
    std::vector<std::uint8_t> halo_mask;  // 1 inside a face box grown by 20 % on every side
    std::vector<std::uint8_t> core_mask;  // 1 inside a face box's central skin area
    std::size_t face_count = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool faces_unknown = false;  // face detection failed: no faces is not established

    // Box-averaged reduction to at most kSampleLongEdge on the long edge (never enlarged),
    // with the masks of the given face boxes (fractions of the picture, origin top left).
    [[nodiscard]] static ToneSample from_image(const RgbImage& image, std::span<const NormRect> faces);
};

struct LumaStats {
    std::optional<double> face_median;
    double p50 = 255, p3 = 255, p90 = 255, p97 = 255, p99 = 255;
    double clipped = 0;
};

using Ratios = std::pair<double, double>;  // (R/G, B/G)

struct LightReadings {
    Ratios grey_world;
    std::optional<Ratios> white_patch;
    // The white patch averaged with the grey world, or the grey world alone.
    [[nodiscard]] Ratios cast() const;
};

struct LinearRgb {
    double r = 0, g = 0, b = 0;
};

struct SkinLimit {
    std::optional<double> skin_shift;
    std::int32_t temperature = 0;
    std::int32_t tint = 0;
    bool limited = false;
};

struct AutoAdjust {
    ImageAdjust adjust;
    std::size_t faces = 0;
    bool skin_limited = false;
    bool unchanged = true;
    bool flat = false;
};

// The largest skin-colour shift (CIE a*b* under D65) a white balance may cause.
inline constexpr double kSkinShiftLimit = 3.5;

// Half away from zero, saturating to the 32-bit range; NaN gives 0.
[[nodiscard]] std::int32_t round_i32(double v);
[[nodiscard]] double srgb_decode(double v);
[[nodiscard]] double srgb_encode(double v);
// √(Δa*² + Δb*²) between two linear RGB colours.
[[nodiscard]] double chroma_shift(const LinearRgb& a, const LinearRgb& b);

[[nodiscard]] LumaStats luma_stats(const ToneSample& sample, const ImageAdjust& adjust);
[[nodiscard]] std::optional<LinearRgb> skin_colour(const ToneSample& sample, const ImageAdjust& adjust);
[[nodiscard]] std::optional<LightReadings> light_readings_through(const ToneSample& sample, const ImageAdjust& adjust);
// How a mid grey of the given cast at luma `level` comes out of `adjust`, as (R/G, B/G).
[[nodiscard]] Ratios mid_reference(const ImageAdjust& adjust, double level, const Ratios& cast);
[[nodiscard]] SkinLimit limit_skin(const ToneSample& sample, std::int32_t exposure, std::int32_t contrast,
                                   std::int32_t temperature, std::int32_t tint);
[[nodiscard]] AutoAdjust auto_adjust(const ToneSample& sample);

// Look matching: a photo is its sample with its current adjustment.
struct MatchPhoto {
    const ToneSample& sample;
    ImageAdjust adjust;
};

struct MatchLook {
    std::optional<double> face_level, p99_level, p90_level;  // stops of linear light
    std::optional<Ratios> mid;
    std::optional<Ratios> skin;
    std::optional<Ratios> cast;
    double mid_level = 0;

    [[nodiscard]] static MatchLook of(const MatchPhoto& photo);
    // Target minus photo in stops; 0 without two consistent levels.
    [[nodiscard]] static double exposure_gap(const MatchLook& target, const MatchLook& photo);
};

struct MatchDistance {
    double stops = 0;
    double neutral = 0;
    friend bool operator==(const MatchDistance&, const MatchDistance&) = default;
};

struct MatchOutcome {
    ImageAdjust adjust;
    MatchDistance before;
    MatchDistance after;
    bool skin_limited = false;
    bool unchanged = true;
};

[[nodiscard]] MatchDistance match_distance(const MatchPhoto& target, const MatchPhoto& photo);
[[nodiscard]] MatchOutcome match_to(const MatchPhoto& target, const MatchPhoto& photo);

}  // namespace folio_harbor::auto_adjust
