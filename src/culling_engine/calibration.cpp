#include "culling_engine/calibration.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

// The mappings and what they were fitted on.
//
// Fitted on the labelled culling set (bench_cull_quality, 234 frames of 6000 x 4000: four
// people with faces 320-820 px wide; closed and lowered lids drawn over the eyes; motion
// 8-90 px and defocus 2-16 px ladders; exposure -3..+4 EV) against the balanced, strict and
// lenient bounds, so that each class lands where the bounds read it.
//
// Eye opening. dlib's six eye points follow the eye's outline, not the lid: a drawn-closed
// lid still measures 0.10-0.15 (open eyes 0.25-0.36, lids three-quarters down 0.18-0.22),
// against a closed bound of 0.06-0.11. Knots put closed lids below every preset's closed
// bound (<= 0.045), lids three-quarters down between the lenient and the strict half-open
// bounds (0.06-0.09), and open eyes above the strict bounds (>= 0.12).
//
// Eye sharpness (Laplacian variance over squared contrast). The eye crop of a 400 px face
// is measured at 200 px, where our JPEG renderings keep much more high-frequency energy
// than the bounds assume: sharp eyes give 0.6-1.3, motion 14 px and defocus 3.5 px 0.2-0.4,
// motion >= 60 px and defocus >= 10 px below 0.08, against blur bounds of 0.05-0.08 and soft
// bounds of 0.08-0.12. Knots put mild blur below the balanced blur bound, strong blur far
// below it (so a sharp frame of the scene makes it a reject), the slightest ladder steps
// between the lenient and the strict bounds, and sharp eyes above every soft bound.
//
// Face luma. The dark-face bound (40) was set on renderings with a deeper shadow curve: a
// face 3 EV under measures about 50 here. The knots darken the shadows only (a face at
// mid-grey and above keeps its value to within 10).

namespace folio_harbor::culling_engine::calibration {

namespace {

using Knot = std::pair<double, double>;

// Linear between the knots (sorted, non-decreasing in both), flat beyond the last when
// `hi` is given, else with the last segment's slope; none for a non-finite value.
std::optional<double> through(std::span<const Knot> knots, std::optional<double> v, double lo, double hi) {
    if (!v || !std::isfinite(*v)) return std::nullopt;
    const double x = *v;
    double y;
    if (x <= knots.front().first) {
        y = knots.front().second;
    } else if (x >= knots.back().first) {
        const auto& [x0, y0] = knots[knots.size() - 2];
        const auto& [x1, y1] = knots.back();
        y = y1 + (x - x1) * (y1 - y0) / (x1 - x0);
    } else {
        const auto at = std::upper_bound(knots.begin(), knots.end(), x,
                                         [](double value, const Knot& k) { return value < k.first; });
        const auto& [x1, y1] = *at;
        const auto& [x0, y0] = *(at - 1);
        y = y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    }
    if (!std::isfinite(y)) return std::nullopt;
    return std::clamp(y, lo, hi);
}

constexpr std::array<Knot, 10> kOpening{{
    {0.0, 0.0},
    {0.15, 0.055},
    {0.17, 0.07},
    {0.19, 0.08},
    {0.22, 0.095},
    {0.25, 0.115},
    {0.28, 0.13},
    {0.35, 0.2},
    {0.5, 0.4},
    {1.0, 1.0},
}};

constexpr std::array<Knot, 9> kSharpness{{
    {0.0, 0.0},
    {0.25, 0.02},
    {0.45, 0.04},
    {0.62, 0.055},
    {0.70, 0.065},
    {0.85, 0.09},
    {1.0, 0.14},
    {2.0, 0.5},
    {4.0, 1.5},
}};

constexpr std::array<Knot, 4> kFaceLuma{{
    {0.0, 0.0},
    {65.0, 40.0},
    {120.0, 105.0},
    {255.0, 255.0},
}};

}  // namespace

std::optional<double> eye_opening(std::optional<double> measured) { return through(kOpening, measured, 0.0, 1.0); }

std::optional<double> eye_sharpness(std::optional<double> measured) {
    return through(kSharpness, measured, 0.0, HUGE_VAL);
}

std::optional<double> face_luma(std::optional<double> measured) { return through(kFaceLuma, measured, 0.0, 255.0); }

signals::FrameSignals mapped(signals::FrameSignals measured) {
    for (signals::FaceSignals& face : measured.faces) {
        face.eye_left = eye_opening(face.eye_left);
        face.eye_right = eye_opening(face.eye_right);
        face.eye_left_preview = eye_opening(face.eye_left_preview);
        face.eye_right_preview = eye_opening(face.eye_right_preview);
        face.luma = face_luma(face.luma);
        if (face.eye_sharp && face.eye_contrast) {
            const double c = std::max(*face.eye_contrast, 1.0);
            const auto s = eye_sharpness(*face.eye_sharp / (c * c));
            // A variance that maps to nothing (not finite) leaves the pair absent together.
            face.eye_sharp = s ? std::optional<double>(*s * c * c) : std::nullopt;
            if (!face.eye_sharp) face.eye_contrast.reset();
        }
    }
    return measured;
}

}  // namespace folio_harbor::culling_engine::calibration
