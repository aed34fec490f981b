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
// Open evidence (open_evidence, pixels::eye_cues and the eye cascade on each eye's cut-out).
// On the 275-frame set (seed 0), lids drawn four ways (plain, the person's cheek skin, a
// crease with a heavy lash line, a darker made-up lid), faces whose weakest-direction detail
// is 0.13 or more (sharp faces 0.14-0.21; a 14 px motion or a 6 px defocus 0.12 and less,
// where a smeared eye shows no iris open or not), the larger of a face's two eyes: open eyes
// 0.58-1.0 (0.69-0.84 for the detailed person, 0.97-1.0 for the widest eyes, 0.58-0.92 for
// the narrow ones), closed lids 0.10-0.26 for the detailed person and 0.30-0.84 for the two
// enlarged soft faces, lowered lids 0.24-0.59 but 0.87-1.0 where a 60 % lid leaves the
// widest eyes' pupil in sight. The upright edges weigh most: the row-wise grey changes of an
// iris and sclera, which no lid drawing makes; sclera, iris and the cascade each add a
// little. The bounds stay below every open eye: at or below 0.3 closed, up to 0.5 lowered;
// from 0.9 an eye never reads closed from its outline alone. Balanced, seed 0 / 1, against
// the landmarks and lid brightness alone: acceptable 269 -> 272 / 268 -> 270 of 275, closed
// eyes (burst blinks included) 34 -> 35 / 35 -> 35 of 35, every lid drawing and person,
// lowered 11 -> 13 / 9 -> 11 of 14, clean frames demoted unchanged (2, the isolated soft
// portraits, blur); lenient 260 -> 266 / 257 -> 262. Strict and balanced now flag the same
// 41 / 39 of the 42 eye-ladder frames: the one strict misses is that widest-eyed lowered lid.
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

// Open evidence (open_evidence): the ramps of its cues, closed to open, and where the
// evidence bounds the opening. See the notes at the top for what they were set on.
constexpr double kIrisClosed = 0.05, kIrisOpen = 0.4, kIrisWeight = 0.25;
constexpr double kScleraClosed = 0.7, kScleraOpen = 1.1, kScleraWeight = 0.5;
constexpr double kEdgesClosed = 4.0, kEdgesOpen = 8.0, kEdgesWeight = 2.0;
constexpr double kDetectorWeight = 0.5;
// Evidence at or below kEvidenceClosed: no wider than kClosedOpening (closed in every
// preset); up to kEvidenceLowered no wider than kLidOpening (between the balanced closed and
// half-open bounds: a lowered lid); from kEvidenceOpen a close-up opening reads at least
// kLidOpening (the outline alone never says closed, only lowered).
constexpr double kEvidenceClosed = 0.3, kEvidenceLowered = 0.5, kEvidenceOpen = 0.9;
constexpr double kClosedOpening = 0.05, kLidOpening = 0.078;
// The face detail (pixels::weakest_detail) from which its eyes' pixels are read as evidence.
constexpr double kEvidenceDetail = 0.13;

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

namespace {

// Rises linearly from 0 at `closed` to 1 at `open`, flat beyond.
double ramp(double v, double closed, double open) { return std::clamp((v - closed) / (open - closed), 0.0, 1.0); }

}  // namespace

std::optional<double> open_evidence(const signals::EyeCues& cues) {
    double sum = 0, weights = 0;
    const auto add = [&](std::optional<double> v, double closed, double open, double weight) {
        if (!v || !std::isfinite(*v)) return;
        sum += weight * ramp(*v, closed, open);
        weights += weight;
    };
    add(cues.iris, kIrisClosed, kIrisOpen, kIrisWeight);
    add(cues.sclera, kScleraClosed, kScleraOpen, kScleraWeight);
    add(cues.upright_edges, kEdgesClosed, kEdgesOpen, kEdgesWeight);
    if (cues.detector) add(*cues.detector ? 1.0 : 0.0, 0.0, 1.0, kDetectorWeight);
    if (!(weights > 0)) return std::nullopt;
    return std::clamp(sum / weights, 0.0, 1.0);
}

std::optional<double> eye_opening(std::optional<double> mapped, std::optional<double> evidence, bool close_up) {
    if (!mapped || !std::isfinite(*mapped)) return std::nullopt;
    if (!evidence || !std::isfinite(*evidence)) return mapped;
    const double e = std::clamp(*evidence, 0.0, 1.0);
    // Little or nothing of an open eye shows: closed, or lowered, whatever the outline.
    const double most = e <= kEvidenceClosed ? kClosedOpening : e <= kEvidenceLowered ? kLidOpening : 1.0;
    double out = std::min(*mapped, most);
    // Plainly open (close-up only: the preview's opening is only ever bounded).
    if (close_up && e >= kEvidenceOpen) out = std::max(out, kLidOpening);
    return std::clamp(out, 0.0, 1.0);
}

std::optional<double> eye_sharpness(std::optional<double> measured) {
    return through(kSharpness, measured, 0.0, HUGE_VAL);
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

std::optional<double> person_sharpness(std::optional<double> mapped, std::optional<double> person_best) {
    if (!mapped || !std::isfinite(*mapped)) return std::nullopt;
    if (!person_best || !std::isfinite(*person_best)) return mapped;
    const double best = unmapped_sharpness(*person_best);
    if (!(best >= kPersonSharpFloor) || !(best < kPersonSharp)) return mapped;
    const double lift = std::min(kPersonSharp / best, kPersonMaxLift);
    const auto lifted = eye_sharpness(unmapped_sharpness(*mapped) * lift);
    return lifted ? std::max(*lifted, *mapped) : mapped;
}

signals::FrameSignals mapped(signals::FrameSignals measured) {
    for (signals::FaceSignals& face : measured.faces) {
        // Each eye's pixels bound its openings, the close-up's and the preview's alike (the
        // same eye, seen larger).
        // Only on a face that shows its fine detail in every direction: a smeared or
        // defocused eye shows no iris whether it is open or not.
        const bool readable = face.detail && *face.detail >= kEvidenceDetail;
        const auto left = readable && face.eye_left_cues ? open_evidence(*face.eye_left_cues) : std::nullopt;
        const auto right = readable && face.eye_right_cues ? open_evidence(*face.eye_right_cues) : std::nullopt;
        face.eye_left = eye_opening(eye_opening(face.eye_left, face.lid_brightness), left, true);
        face.eye_right = eye_opening(eye_opening(face.eye_right, face.lid_brightness), right, true);
        face.eye_left_preview = eye_opening(eye_opening(face.eye_left_preview), left, false);
        face.eye_right_preview = eye_opening(eye_opening(face.eye_right_preview), right, false);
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
