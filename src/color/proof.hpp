#pragma once

// The soft proof's colour transforms: working pixels through the print profile to Display P3
// for the screen (optionally showing the paper's white and the ink's black), and the gamut
// test, which marks a pixel whose colour moves by more than 2.0 in CIEDE2000 when sent to
// the print profile and back.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "color/color_error.hpp"
#include "color/lcms_support.hpp"
#include "color/output_settings.hpp"

namespace folio_harbor::color::proof {

inline constexpr std::size_t kChunkPixels = 16'384;
inline constexpr double kOutOfGamutDeltaE = 2.0;

struct GamutResult {
    std::vector<std::uint8_t> mask;  // one byte a pixel: 255 out of gamut, 0 inside
    double out_of_gamut_ratio = 0;
};

class ProofPipeline {
public:
    [[nodiscard]] static std::expected<ProofPipeline, ColorError> create(BuiltInProfile working,
                                                                         std::span<const std::uint8_t> print_icc,
                                                                         const OutputColorSpec& spec,
                                                                         bool simulate_paper_white,
                                                                         bool simulate_ink_black);

    // Working-space RGB pixels become Display P3 pixels as the print would show them.
    void proof_rgb8_in_place(std::span<std::uint8_t> pixels) const;
    [[nodiscard]] GamutResult gamut_mask(std::span<const std::uint8_t> pixels) const;

private:
    lcms::Transform to_print_;
    lcms::Transform to_display_;
    lcms::Transform gamut_to_print_;
    lcms::Transform gamut_back_;
    lcms::Transform lab_source_;
    lcms::Transform lab_round_trip_;
};

}  // namespace folio_harbor::color::proof
