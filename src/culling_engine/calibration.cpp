#include "culling_engine/calibration.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

// The mappings and what they were fitted on.
//
// Fitted on the labelled culling set (bench_cull_quality: 162 frames of 6000 x 4000, three
// people with faces 300-820 px wide, closed lids and lids 60 % and 75 % down drawn over the
// landmark-located eyes, motion 8-90 px and defocus 2-16 px ladders on the sharp portrait,
// exposure -3..+4 EV), against the strict, balanced and lenient bounds; kept unchanged since
// the set draws its lids on the photographs and face boxes follow the landmarks, where the
// same knots give 98.3 % acceptable balanced verdicts. Figures below are
// the unmapped measures of that set (the largest of a face's four openings; an eye's
// Laplacian variance over its squared contrast).
//
// Eye opening. dlib's six eye points follow the eye's outline more than the lid: drawn-
// closed lids measure 0.126-0.168, lids 75 % down 0.146-0.235, 60 % down 0.195-0.316, open
// eyes 0.209-0.381 (0.209-0.247 for the narrow eyes of one person), against closed bounds
// of 0.06-0.11 and half-open bounds of 0.06-0.11. The knots put every closed lid at or below
// the lenient closed bound (0.17 -> 0.06), the narrowest open eyes just above the balanced
// half-open bound (0.21 -> 0.085) and the usual open eyes above the strict bounds (0.29 ->
// 0.12). Lowered lids overlap narrow open eyes here (60 % down 0.16-0.28 on the 230-frame set,
// one person's open eyes 0.19-0.23), so the close-up's openings also read the lids' pixels.
//
// Lid brightness (pixels::lid_brightness, the brighter eye of a face). On the 230-frame set
// open eyes, bursts included, give 0.57-0.75 and lids 60 % down 0.87-1.36: a lowered lid
// shows its lit skin where an open one folds into its crease. From 0.80 the close-up opening
// keeps less of itself (0.90 -> 0.75, 1.10 and more -> 0.65) before its knots, but the
// evidence takes it no lower than kLoweredOpening: lowered, not closed, so the lenient
// preset still leaves such eyes to the opening alone. Balanced lowered-eye verdicts went
// from 9 to 13 of 14 right (strict 12 -> 14, lenient 6 -> 8), nothing else moved.
//
// Eye sharpness. Our eye crops keep more high-frequency energy than the bounds assume:
// sharp eyes give 0.93-1.39, motion 8 px and defocus 2 px 0.49-0.91, motion 14 px and
// defocus 3.5 px 0.28-0.67, motion >= 60 px and defocus >= 10 px 0.007-0.24, against blur
// bounds of 0.05-0.08 and soft bounds of 0.08-0.12. The knots put mild blur at or below the
// balanced blur bound (0.7 -> 0.058), the slightest steps between the lenient and the strict
// bounds, strong blur far below (so a sharp frame of its scene makes it a reject), and sharp
// eyes above the soft bounds (1.0 -> 0.13).
//
// One scale for every person (person_sharpness). Those figures are of faces with much fine
// detail. On the 233-frame set (seed 0) the untouched frames of the two people whose faces
// are enlarged 2-3x from small photographs measure 0.24-0.45 and 0.37-0.73, their isolated
// sharp portraits 0.45 and 0.69, their bursts' shaken frames 0.04-0.17, against 1.09-1.42
// for the detailed person (whose mild blur measures 0.04-0.85 and strong blur 0.007-0.24).
// A face is read relative to the same person's sharpest face of about its size in the shoot
// (faces matched by their prints): where that sharpest one measures 0.35-1.0, every face of
// the person is scaled by 1.0 over it (at most 4x) before the knots, so the sharpest reads as
// a sharp detailed eye and a blurred frame keeps its distance below it. Below 0.35 the
// sharpest face is as likely a blurred detailed one and nothing is scaled; a person with no
// other face of about that size keeps the knots' reading. Balanced, both seeds: the clean
// frames demoted went from 2 to 1 of 78 each; the one left is a portrait whose print lies
// 0.66 from the person's other faces (over the same-person distance), so it has no match.
// With the re-blur reading below, the soft-faced people's sharpest faces map to 0.12-0.17
// (0.17 for a frame 1 EV over), so this lift no longer moves them. Where a person's sharpest
// face maps to 0.17 or more (the detailed person's sharp eyes: 0.18-0.21 untouched, 0.24 at
// +4 EV), a face surely theirs (print within half the same-person distance) under 0.9 of it
// is read lower by the square of its share of 0.9, but by this alone no lower than 0.055 to
// 0.075 (between the lenient and the strict blur bounds, higher for a face nearer the
// sharpest): the detailed person's defocus 3.5 px frames (re-blur 0.18-0.24, mapped
// 0.04-0.10, soft-faced people's sharp eyes 0.10-0.14) fall under the balanced blur bound
// and defocus 2 px under the strict one, while untouched frames keep their reading. A face
// matched less surely (the soft-faced isolated portrait lies within the same-person distance
// of the detailed person) is never read lower.
//
// Re-blur sharpness (pixels::reblur_sharpness on the sharper eye, cut out 32 px wide, a box
// of 3). How steep the eyes' edges are at about a 150 px face, where the set's photographs
// show their own edges whatever they were enlarged by: on the 233-frame set (seed 0) the
// detailed person's untouched eyes give 0.33-0.36 (their variance 1.09-1.42), the two
// soft-faced people's 0.24-0.28 (variance 0.24-0.73, which the knots above read as blurred),
// their closed lids 0.22-0.24; the detailed person's defocus 2 px 0.24-0.28, motion 8 px
// 0.16-0.19, defocus 3.5 px 0.18-0.24, motion 14-40 px and defocus 6 px 0.12-0.19, strong
// blur 0.09-0.21, and the soft-faced people's shaken burst frames 0.14-0.19. Within a person
// the untouched frames spread a tenth of what their variance does, so it also ranks a
// burst's near-ties. The knots put 0.21 at the balanced blur bound, 0.24 at the balanced
// soft bound and the detailed person's sharp eyes at 0.17-0.20. The reading is capped by the
// variance raised fourfold (kDetailLift, the most a soft face's variance lacks), which keeps
// a strong blur low where edges of noise or of the blur's own ends read steep. Balanced,
// seed 0 / seed 1 (with the person reading above): fault-free frames demoted 1/78 -> 0/78
// on both (the soft-faced person's isolated portrait is kept), mild blur 15/15, strong blur
// 12/12, best of series 7/7; acceptable 99.6 % / 100 %; blur ladder flagged 32/31/28 and
// 32/31/26 strict/balanced/lenient (was 31/27/25 and 30/27/24).
//
// Face luma. The dark-face bound (40) reads a face 3 EV under as dark; on our renderings such
// a face measures 42-59 (1 EV under 85-116, well exposed 118-167). The knots darken only the
// shadows (65 -> 40, 120 -> 105) and leave the highlights.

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

constexpr std::array<Knot, 9> kOpening{{
    {0.0, 0.0},
    {0.17, 0.06},
    {0.20, 0.08},
    {0.21, 0.085},
    {0.24, 0.10},
    {0.29, 0.12},
    {0.35, 0.2},
    {0.5, 0.4},
    {1.0, 1.0},
}};

// The share of a close-up opening kept for the lids' brightness (pixels::lid_brightness):
// all of it up to the brightest open lids, less as the lid's skin shows.
constexpr std::array<Knot, 4> kLidKept{{
    {0.80, 1.0},
    {0.90, 0.75},
    {1.10, 0.65},
    {2.00, 0.65},
}};

// What a lowered lid reads as at the least: below the balanced half-open bound (0.08),
// above the lenient one (0.06), which leaves such eyes to the opening alone.
constexpr double kLoweredOpening = 0.07;

constexpr std::array<Knot, 9> kSharpness{{
    {0.0, 0.0},
    {0.3, 0.02},
    {0.6, 0.05},
    {0.7, 0.058},
    {0.8, 0.075},
    {0.9, 0.10},
    {1.0, 0.13},
    {2.0, 0.5},
    {4.0, 1.5},
}};

// A person's sharpest eye (measured) below which their faces read relative to it: the
// least of the sharp eyes of faces with much fine detail. From kPersonSharpFloor down, the
// sharpest face of a person is itself blurred and says nothing of their detail; a lift is at
// most kPersonMaxLift.
constexpr double kPersonSharp = 1.0;
constexpr double kPersonSharpFloor = 0.35;
constexpr double kPersonMaxLift = 4.0;
// A person's sharpest mapped eye from which their other faces are read against it: a face
// under kPersonKept of it reads lower still, by the square of its share of that.
constexpr double kPersonClearlySharp = 0.17;
constexpr double kPersonKept = 0.9;
constexpr double kPersonLowest = 0.055;
constexpr double kPersonLowestRise = 0.15;
constexpr double kPersonLowestTop = 0.075;

constexpr std::array<Knot, 9> kReblur{{
    {0.0, 0.0},
    {0.12, 0.02},
    {0.19, 0.05},
    {0.205, 0.06},
    {0.225, 0.08},
    {0.24, 0.10},
    {0.26, 0.12},
    {0.36, 0.20},
    {1.0, 0.6},
}};

// The most a sharp face of little fine detail lacks in eye variance against a detailed one.
constexpr double kDetailLift = 4.0;

constexpr std::array<Knot, 4> kFaceLuma{{
    {0.0, 0.0},
    {65.0, 40.0},
    {120.0, 105.0},
    {255.0, 255.0},
}};

}  // namespace

std::optional<double> eye_opening(std::optional<double> measured) { return through(kOpening, measured, 0.0, 1.0); }

std::optional<double> eye_opening(std::optional<double> measured, std::optional<double> lid) {
    if (!measured || !std::isfinite(*measured)) return std::nullopt;
    const auto plain = eye_opening(measured);
    const double kept = through(kLidKept, lid, 0.0, 1.0).value_or(1.0);
    if (!plain || !(kept < 1.0)) return plain;
    const auto narrowed = eye_opening(*measured * kept);
    if (!narrowed) return plain;
    // A lit lid says lowered, never closed: no lower than kLoweredOpening by its evidence.
    return std::min(*plain, std::max(*narrowed, kLoweredOpening));
}

std::optional<double> eye_sharpness(std::optional<double> measured) {
    return through(kSharpness, measured, 0.0, HUGE_VAL);
}

std::optional<double> eye_sharpness(std::optional<double> measured, std::optional<double> reblur) {
    if (!measured || !std::isfinite(*measured)) return std::nullopt;
    if (!reblur || !std::isfinite(*reblur)) return eye_sharpness(measured);
    const auto steep = through(kReblur, reblur, 0.0, 1.0);
    const auto cap = eye_sharpness(*measured * kDetailLift);
    if (!steep || !cap) return eye_sharpness(measured);
    return std::min(*steep, *cap);
}

std::optional<double> face_luma(std::optional<double> measured) { return through(kFaceLuma, measured, 0.0, 255.0); }

namespace {

// kSharpness backwards: the measured value a mapped one came from (the knots rise strictly).
double unmapped_sharpness(double mapped) {
    const auto& k = kSharpness;
    std::size_t at = 1;
    while (at + 1 < k.size() && mapped > k[at].second) ++at;
    const auto& [x0, y0] = k[at - 1];
    const auto& [x1, y1] = k[at];
    return std::max(0.0, x0 + (mapped - y0) * (x1 - x0) / (y1 - y0));
}

}  // namespace

std::optional<double> person_sharpness(std::optional<double> mapped, std::optional<double> person_best, bool sure) {
    if (!mapped || !std::isfinite(*mapped)) return std::nullopt;
    if (!person_best || !std::isfinite(*person_best)) return mapped;
    // A person whose sharpest face reads clearly sharp: a face well below it is blurred for
    // this person, however near the global bounds it lies.
    if (*person_best >= kPersonClearlySharp) {
        if (!sure) return mapped;
        const double share = *mapped / *person_best;
        if (!(share < kPersonKept)) return *mapped;
        const double kept = std::max(share, 0.0) / kPersonKept;
        // Never by this reading alone under kPersonLowest: a slight blur stays one the lenient
        // preset may keep.
        const double floor =
            std::clamp(kPersonLowest + (share - 0.5) * kPersonLowestRise, kPersonLowest, kPersonLowestTop);
        return std::max(*mapped * kept * kept, std::min(*mapped, floor));
    }
    const double best = unmapped_sharpness(*person_best);
    if (!(best >= kPersonSharpFloor) || !(best < kPersonSharp)) return mapped;
    const double lift = std::min(kPersonSharp / best, kPersonMaxLift);
    const auto lifted = eye_sharpness(unmapped_sharpness(*mapped) * lift);
    return lifted ? std::max(*lifted, *mapped) : mapped;
}

signals::FrameSignals mapped(signals::FrameSignals measured) {
    for (signals::FaceSignals& face : measured.faces) {
        face.eye_left = eye_opening(face.eye_left, face.lid_brightness);
        face.eye_right = eye_opening(face.eye_right, face.lid_brightness);
        face.eye_left_preview = eye_opening(face.eye_left_preview);
        face.eye_right_preview = eye_opening(face.eye_right_preview);
        face.luma = face_luma(face.luma);
        if (face.eye_sharp && face.eye_contrast) {
            const double c = std::max(*face.eye_contrast, 1.0);
            const auto s = eye_sharpness(*face.eye_sharp / (c * c), face.eye_reblur);
            // A variance that maps to nothing (not finite) leaves the pair absent together.
            face.eye_sharp = s ? std::optional<double>(*s * c * c) : std::nullopt;
            if (!face.eye_sharp) face.eye_contrast.reset();
        }
    }
    return measured;
}

}  // namespace folio_harbor::culling_engine::calibration
