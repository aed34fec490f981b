#include "culling_engine/calibration.hpp"

#include "culling_engine/thresholds.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

// The mappings and what they were fitted on.
//
// The shipped knots are the fit (calibration_fit.hpp) on seed 0 of the labelled culling set
// (bench_cull_quality: 493 frames of 6000 x 4000, eleven scenes of three people with faces
// enlarged 1.2-4x from their photographs, 320-1352 px wide, and scenes of heads tilted 15-30
// degrees, hands at the face and a three-quarter view; 44 closed-eye frames with lids drawn
// four ways, 11 lowered lids, 34 bursts, 42 mild and 31 strong blur frames, exposure -3..+4
// EV). The bench prints the fit beside these knots and says when they differ. Figures below
// are the set's unmapped measures (the larger of a face's close-up openings; an eye's
// Laplacian variance over its squared contrast); the hand-set knots they replace are the
// fit's prior (hand_set()).
//
// Eye opening. dlib's six eye points follow the eye's outline more than the lid. The fit reads
// the closed lids the eyes' pixels do not already read closed (eyes_read_closed): it puts every
// one of them at or below the lenient closed bound (0.2061 -> 0.06), the narrowest open eye
// just above the strict bounds (0.2111 -> 0.115) and the open eyes' lower quartile a little
// higher (0.2989 -> 0.135), against closed and half-open bounds of 0.06-0.11: an outline as
// wide as an open eye's reads open in every preset, and strict flags more through the lids (lid
// brightness, the eyes' pixels) and the outlines under the narrowest open eye. With the
// narrowest open eye just over the balanced half-open bound instead (0.085, the open quartile
// at 0.12), strict read the narrow-eyed person's open eyes closed on 69 of 71 faces and the
// detailed person's on 32 of 295; now on 27 and 22, whose outlines lie as low as closed lids'
// (0.17-0.21), and it flags 53 instead of 55 of seed 1's 55 eye-ladder frames. The hand-set
// knots read the largest of four openings (the preview's reach 0.22 on closed lids of small
// faces) and had 0.17 -> 0.06, 0.21 -> 0.085, 0.29 -> 0.12 with two knots between. Since the
// eyes' pixels close an eye only beside a lid or a narrow outline, the same fit leaves more
// closed lids to the opening and puts its closed knot at 0.2423 (lid_kept from 0.7554):
// held-out figures hold (seed 1 98.8 % acceptable), but on the check shoots
// (bench/cull_quality/shoots_bench.py) it read 12.8-20 % of a narrow-eyed person's open eyes
// closed, against 0-1.2 % with these knots (both with the earlier 0.085 knot); so these stay,
// and the bench says the fit differs. Since the set's closed lids cover the whole eye (they
// had carried the photograph's fine detail under them, so that a soft face's closed lid
// showed its iris and catchlight), the fit puts its closed knot at 0.17 and the narrowest
// open eye at 0.1888 (lid_kept 0.7554 -> 1, 0.8654 -> 0.65). With it strict flags no more of
// the eye ladder than balanced (54/54/50 of 55 on seed 0, where these knots give 55/55/52 and
// 55/54/50 on seed 1), and on the check shoots it flagged fewer closed eyes (38 -> 37 of 39)
// and rejected fewer strong blurs (32 -> 31 of 32, 21 -> 20 of 22); these stay. Since an
// eye's outline is read narrow by its own lid (kLidShows), the pixels read more closed lids
// closed, and the fit is {0.1976, 0.06}, {0.2026, 0.115} with the same lid_kept, a fixed point
// when shipped. Shipped, it flagged one eye-ladder frame fewer with strict on seed 1 (54/54/50
// of 55), and on shoot B0 kept a strong defocus under grain (DSC_0343, a reject for its eyes
// with these knots): strong blurs rejected 22 -> 21 of 22; these stay. Over the open eyes'
// lower quartile the openings run in proportion (0.2989 -> 0.135 on to 1.0 -> 0.4516), since
// the scene reads an eye by its ratio to its person's usual one. The earlier hand-set tail
// (0.35 -> 0.2, 0.5 -> 0.4) rose 1.3 times as steeply with an offset: on our development
// shoots (one photograph a person, so one true opening) it spread wide-eyed people's open
// eyes 10-23 % where the outline spreads them 3-9 %, and read 6.7 % of open eyes half-closed
// (1.6 % now).
//
// Lid brightness (pixels::lid_brightness, the brighter eye of a face). Open eyes give
// 0.62-0.75, lowered lids 0.55-1.34 (median 1.22): a lowered lid mostly shows its lit skin
// where an open one folds into its crease. The close-up opening keeps all of itself up to
// just over the brightest open lid (0.7723; hand-set 0.80), less from there (0.8723 -> 0.75,
// the lowered lids' median 1.013 and more -> 0.65; hand-set 0.90 and 1.10), but the evidence
// takes it no lower than lowered_opening (0.0775, between the balanced closed and half-open
// bounds): lowered, not closed, so the balanced preset reads such an eye half-closed and the
// lenient one leaves it to the opening alone.
//
// The eye-state model (eye_state.hpp, model_read). A small network over each eye's levelled
// cut-out, trained on eyes rendered apart from the labelled set (bench/cull_quality/
// eye_state_render.py: nine people of Debian's face photographs, lids inpainted from the skin
// with separate lashes, a lash line or none, a band of the person's own skin, shaded and
// made-up lids, open eyes of other people laid in or reshaped, glasses, tilt, side, warm and
// cool light, noise, noise reduction, 4:2:0 chroma, and on seed 3 plain blur; seeds 1-3, 7,190
// faces). Each person left out of the fit that reads them (and of the eyes lent to other
// faces), a face's mean closed reading of 0.5 read 92.8 % of closed faces closed and 3.1 % of
// open ones (7.4 % for the worst person), of 0.7 79.1 % and 1.0 % (2.3 %). Where it is sure,
// it decides the face's openings over the outline and the cues: a mean open reading of 0.7 or
// more reads open; 0.2 or less closed or lowered, whichever it reads more; a closed reading of
// 0.6 or more closed, a lowered one of 0.5 or more lowered; a closed reading of 0.25 or less,
// or an open one 0.15 over the closed one, not closed (at least lowered: a narrow-eyed person's
// outline and missing cues no longer close it). Two readings are held back: open eyes under a
// lid in sight over both (a lowered lid leaves the pupil below it, the labelled set's 60 % lids
// read open to the model, and a lens's glare reads as a lit lid) read only not closed; and on
// a plainly blurred face (of little detail, kModelReblur, kModelBlur) only an eye whose lid
// shows may read closed or lowered, unless both eyes read surely closed (kModelBlurredClosed).
// The bounds were set on seed 7 of the renderings; on seed 8, which neither the fit nor the
// bounds saw (`bench_eye_state table`, balanced, each face alone): closed faces flagged 44.4
// -> 98.0 %, open faces read closed 5.1 -> 1.0 % (worst person 28 -> 2.2 %), lowered lids
// flagged 42.8 -> 94.3 %; on seed 9, half of it plainly blurred: 68.2 -> 98.1 %, 4.4 ->
// 1.2 %, 60.8 -> 94.9 %. Elsewhere (unsure) the outline and the cues below decide as before.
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
// untouched eyes of the detailed person's scenes under 3x give 1.04 and more (lower quartile
// 1.074), blur to be shown (motion 14-40 px, defocus 3.5-6 px) at most 0.6816, strong blur at
// most 0.2577, against blur bounds of 0.05-0.08 and soft bounds of 0.08-0.12. The fit puts the
// blur to be shown just under the balanced blur bound (0.6816 -> 0.058; hand-set 0.7), strong
// blur far below (0.2577 -> 0.02; hand-set 0.3), so that a sharp frame of its scene makes it
// a reject, and the least sharp eye so far above that the blur reads under the balanced
// relative bound (0.5) of it with a margin (1.04 -> 0.1334; with 0.11 there, between the
// soft bounds, two mild steps of 14 px and 3.5 px were kept as soft faces), the lower
// quartile above it (1.074 -> 0.1434; hand-set 0.9 -> 0.10, 1.0 -> 0.13).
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
// +4 EV), a face is read against the sharpest of their faces of about its size whose print
// lies within half the same-person distance of its own (surely the same person). Blur moves a
// face's print away from its person's sharpest face: on the check shoots mildly blurred
// faces lay 0.3 to over 0.6 from it, but 0.01-0.3 from another sharp face of theirs (mostly a
// frame of the same burst), so read against the sharpest alone most of them kept their
// reading. Under 0.9 of that reference a face is read lower by the square of its share of
// 0.9, but by this alone no lower than a floor that rises with the share, from 0.055 at half
// the reference to 0.075 (between the lenient and the strict blur bounds, so that a slight
// blur stays one the lenient preset may keep): the detailed person's defocus 3.5 px frames
// (re-blur 0.18-0.24, mapped 0.04-0.10, soft-faced people's sharp eyes 0.10-0.14) fall under
// the balanced blur bound and defocus 2 px under the strict one, while untouched frames keep
// their reading. Under half the reference the floor falls on to the lenient blur bound (0.05)
// at a third of it: a face at under a third of its person's sharp reading is a blur every
// preset flags, one between a third and a half a blur the balanced and strict presets flag
// and the lenient one keeps with a note. With the floor at 0.05 from a share of 0.47 on (the
// same line as over half), every preset flagged the same slight steps of the labelled set's
// blur ladder (motion 8 px and defocus 2-3.5 px at 0.3-0.45 of the sharp face): flagged
// 69/65/65 of 72 strict/balanced/lenient on seed 0, now 69/65/62, with the balanced verdicts
// unchanged there and on the check shoots (lenient rejects 63 -> 62, 76 -> 74, 50 on B). Held
// at 0.055 under half, faces at a third of it (the check shoots' mild defocus and motion read
// 0.12-0.5 of a sharp face of the same person) were rejected only in a scene reading twice
// 0.055, and kept with a note in most. A face
// with no sharper face of theirs that near (the soft-faced isolated portrait lies within the
// same-person distance of the detailed person, not within half of it) is never read lower.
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
// variance raised by kDetailLift (the most a soft face's variance lacks: the least detailed
// sharp eye, 1.04, over the softest sharp portrait of a soft-faced person, 0.239), which keeps
// a strong blur low where edges of noise or of the blur's own ends read steep. Balanced,
// seed 0 / seed 1 (with the person reading above): fault-free frames demoted 1/78 -> 0/78
// on both (the soft-faced person's isolated portrait is kept), mild blur 15/15, strong blur
// 12/12, best of series 7/7; acceptable 99.6 % / 100 %; blur ladder flagged 32/31/28 and
// 32/31/26 strict/balanced/lenient (was 31/27/25 and 30/27/24). The lift was a round 4 until
// the set's closed lids covered the whole eye: with it raised to 4.35, a closed burst frame
// of a soft-faced person whose lid still showed the iris lost its soft-face note and ranked
// first. On the set with whole lids 4 and 4.35 give the same verdicts (balanced, fitted on
// seed 0 / held out on seed 1: acceptable 489 / 488 of 493, best of series 34/34 on both,
// the grain checks 16/16). On the check shoots the soft-faced bride's lone sharp portraits
// (variance 0.17-0.19) were capped under the balanced blur bound at 4 and are kept at 4.35
// (fault-free frames demoted 3/41 -> 0/41 on the third shoot), strong blur rejected as
// before on all three.
//
// Face luma. The dark-face bound (40) reads a face 3 EV under as dark; such a face measures
// 47.6-54.8 (1 EV under 100-108, well exposed 138 and more). The fit puts the bound between 3
// and 1 EV under (77.48 -> 40; hand-set 65) and the least well-exposed face at 105 (138.1;
// hand-set 120), and leaves the highlights.
//
// Balanced, seed 0: the hand-set knots gave 464 of 467 acceptable verdicts, these 465 (the
// two left are soft-faced people's isolated portraits, read as blurred); leave-one-person-out
// 464 and seed 1, never fitted on, 461 (bench_cull_quality prints them per person and class).

namespace folio_harbor::culling_engine::calibration {

namespace {

// Linear between the knots (sorted, non-decreasing in both), flat beyond the last when
// `hi` is given, else with the last segment's slope; none for a non-finite value.
std::optional<double> through(std::span<const Knot> knots, std::optional<double> v, double lo, double hi) {
    if (!v || !std::isfinite(*v) || knots.size() < 2) return std::nullopt;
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
// The face detail (pixels::weakest_detail) from which its eyes' pixels are read as evidence
// whatever the lids; under it only beside a lid that shows (eye_evidence).
constexpr double kEvidenceDetail = 0.13;
// The head's tilt (radians) up to which its eyes' pixels are read. The cut-outs are turned
// level along the eye line (measure.cpp), so a head tilted up to 30 degrees reads as an
// upright one; beyond, the landmarks' opening and the lids' brightness decide.
constexpr double kEvidenceRoll = 0.55;
// An eye's pixels lower its opening only beside evidence of a lid: the lid's skin brighter
// than an open eye's shaded crease lets it be (lid_brightness at or above kLidShows; open eyes
// 0.44-0.75 on the labelled set and the check shoots, closed and lowered lids 0.86-1.3), or an
// outline the landmarks already read narrow (mapped opening at or below kNarrowOpening, just
// under the labelled set's narrowest open eye) while the other eye's is not plainly
// wider: both eyes close together, so a narrow outline beside a wide one is that eye's shape
// or the head's turn (seen on a check shoot's bride, open in every frame: one outline
// 0.05-0.08, the other 0.10-0.12). Pixels that only lack an open eye's iris, sclera or edges
// (a soft, low-contrast or bespectacled eye lacks them too) never close an eye by themselves.
// Whether an outline reads narrow is read with that eye's own lid: behind glasses a lens's
// glint over one eye reads as a lit lid, and with the face's lid brightness (its brighter
// eye's) the other eye's outline read narrow too (labelled set: one person's open eyes behind
// glasses read closed, 1 of 80 open renderings).
constexpr double kLidShows = 0.8;
constexpr double kNarrowOpening = 0.085;
// Two cues of an open eye that its outline does not enter agree on both eyes of a face: no lid
// in sight (lid_brightness under kLidShows: the crease's shade over the lash line) and the eye
// cascade finds an eye in each cut-out. On the labelled set (seed 0) both hold for 575 of 608
// open eyes and 2 of 248 closed ones, whatever the face. Such eyes read at least as open as
// the narrowest open eye (the opening knot 0.2111 -> 0.115, open in every preset): a
// narrow-eyed person's open outline lies as low as other people's closed lids (face_swapped's
// 0.17-0.21 under the closed knot), and their own cues do not always reach kEvidenceOpen.
constexpr double kOpenPairOpening = 0.115;

// The eye-state model's mean reading of a face's eyes from which it decides their openings
// (model_read). See the notes at the top for what they were set on.
constexpr double kModelClosed = 0.6, kModelOpen = 0.7, kModelLowered = 0.5, kModelNotClosed = 0.25, kModelNotOpen = 0.2,
                 kModelOpenLead = 0.15;
// A face is plainly blurred for the model only where its fine detail does not show (under
// kEvidenceDetail) and its eyes say so by either of two readings.
// The eyes' re-blur sharpness (pixels::reblur_sharpness) under which such a face is plainly
// blurred: its renderings without plain blur read 0.25 and more in 95 % of faces, the
// labelled set's 14-40 px motion and 6 px defocus 0.12-0.19. On a face whose detail shows the
// re-blur of two small eye cut-outs says nothing alone: on the development renderings 26 of
// 599 untouched open faces of that detail read under it, and a closed one whose model
// reading (0.71 closed) was then set aside.
constexpr double kModelReblur = 0.2;
// The eyes' blur width (pixels::edge_blur, pixels of a 6,000 px frame) from which such a face
// is plainly blurred however steep its re-blur reads: on the development renderings a 12 px
// defocus leaves such faces 5.0-7.1 wide while re-blurring 0.21-0.47, and the model reads
// their open eyes lowered or closed (7 faces); untouched closed eyes read up to 4.6 wide at
// that detail (5.1 on a detailed face).
constexpr double kModelBlur = 5.0;
// A dark face's eyes tell nothing of their focus by either reading: their edges are too faint
// beside the grain for a width, and the grain's steep edges keep the re-blur up. There the face's
// detail alone tells a strong defocus: at most kDarkBlurredDetail, the face is plainly blurred.
// Under the dark bound a strong defocus leaves 0.029-0.062 of detail on the labelled set and
// half of them 0.069 or less on the development and dim renderings, where no closed dark face
// reads under 0.118 and 3 of 121 untouched open ones do (a burst 3.5 stops under); the model read
// a defocused open dark face's eyes 0.79-0.85 closed.
constexpr double kDarkBlurredDetail = 0.07;
// The closed reading of each of a plainly blurred face's two eyes from which they read closed
// without a lid in sight. A soft-skinned person's untouched face reads as plainly blurred
// (little detail, re-blur under kModelReblur), and the model still reads it: on the
// development renderings one such person's faces read 0.96-1.0 open or, shut, 0.96-0.99
// closed on each eye, while the 157 open faces read as plainly blurred (104 of them a strong
// blur) read at most 0.49 closed on their less closed eye. On the eye renderings' check seeds
// 7 / 8 / 9 closed faces flagged 94.6 / 94.6 / 93.8 -> 96.9 / 96.8 / 95.3 %, open faces read
// closed unchanged (4 / 4 / 2).
constexpr double kModelBlurredClosed = 0.9;

// Motion smear (the face's detail in its weakest direction over its strongest,
// pixels::detail_directions): sharp, defocused and mildly shaken faces 0.23-0.45 on the
// check shoots whatever the person (the weakest direction alone spreads 0.1-0.42 by person),
// a 30 px motion 0.09-0.26, 60 px and more 0.02-0.15. At or under kSmearSpread the face's
// detail reads at most the smear bound (0.015) scaled by its share of kSmearSpread: a smeared
// face, whatever its own detail.
constexpr double kSmearSpread = 0.18;
constexpr double kSmearDetail = 0.015;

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
// The ISO from which a face's eye crop reads its grain: on the labelled set open eyes read as
// sharp at ISO 800 as over all renderings (0.106 against 0.110) and 37 % sharper at ISO 3200
// (0.151), while their face detail, taken at a 50 px face, stays. 1600 is the stop between.
constexpr std::uint32_t kGrainIso = 1600;
// The least of that floor: the lenient blur bound, reached at kPersonFloorShare of the
// reference, so a face under a third of its reference is a blur in every preset.
constexpr double kPersonFloorLeast = 0.05;
constexpr double kPersonFloorShare = 1.0 / 3.0;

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

// Blur width (pixels::edge_blur's median over both eyes and brows, pixels of a 6,000 px frame)
// to sharpness on the rules' scale, falling strictly so that a reading can be turned back
// into a width. Set on a development rendering of apart_shoot.py (a shoot of its own seed and
// cast, never scored; widths carried to a 500 px face) and checked on the labelled set:
// untouched faces read 1.9-3.5 wide (faces enlarged 1.2-5.7x from their photographs carry
// their softness with them), micro shake 2.1-3.8, mild blur 2.9-4.5, a 12 px defocus 4.2-8.4.
// Alone, a width says blurred only from a strong blur's on (the blur bounds 0.05-0.08 at
// 4.5-6); read against the person's sharp faces (person_blur_sharpness) it says more.
constexpr std::array<Knot, 9> kBlurReading{{
    {0.0, 0.30},
    {2.0, 0.22},
    {3.0, 0.15},
    {3.8, 0.11},
    {4.5, 0.08},
    {5.2, 0.065},
    {6.0, 0.05},
    {7.5, 0.03},
    {12.0, 0.005},
}};
// A face's blur over its person's reference blur to its reading (person_blur_sharpness). On
// that rendering, against the reference decide reads (the low quarter of the person's faces of
// about its size, carried to its width by kBlurSizePower), untouched faces lie at 0.8-1.1 (one
// in a hundred over 1.2), micro shake 1.0-1.25, mild defocus 1.05-1.6 (two in three over 1.2),
// mild shake 1.3-2, a 12 px defocus 1.8-3. The balanced blur bound (0.06) lies at 1.20, the
// strict (0.08) at 1.16, the lenient (0.05) at 1.25, the soft face bound (0.10) at 1.12. Up to
// 1.04 every face reads alike (0.20): frames a few hundredths apart are equals, ranked as they
// were taken, not by the measure's own scatter.
constexpr std::array<Knot, 10> kBlurShare{{
    {1.04, 0.20},
    {1.08, 0.15},
    {1.12, 0.10},
    {1.16, 0.08},
    {1.20, 0.06},
    {1.25, 0.05},
    {1.4, 0.035},
    {1.8, 0.02},
    {3.0, 0.005},
    {6.0, 0.001},
}};
// The blur a face adds over its person's reference blur, in pixels of a 6,000 px frame, to its
// reading (person_blur_sharpness beside the share). Blurs add in quadrature, so the added blur
// is sqrt(width^2 - reference^2): a 3.5 px defocus adds about as much whether the face's own
// softness (its photograph enlarged 1.2-5.7x) is 2 or 5 px wide, where the share shrinks as
// that softness grows and so reads a large soft face's mild blur as an untouched face. On a
// second development rendering (apart_shoot.py's renderer with a seed and cast of its own, never
// scored), against the person's reference: untouched faces add 0-1.2 px (p90; at most 1.8),
// micro shake 0.6-1.9 (at most 2.4), mild defocus 1.5-2.7, mild shake 2.4-4.3, a 12 px defocus
// 3.8-7.4. The balanced blur bound (0.06) lies at 2.0 px, the strict (0.08) at 1.85, the lenient
// (0.05) at 2.2, the soft face bound (0.10) at 1.7; up to 0.8 px every face reads alike (0.20),
// as up to a share of 1.04.
constexpr double kAlikeAdded = 0.8;
constexpr std::array<Knot, 11> kBlurAdded{{
    {0.0, 0.20},
    {0.8, 0.18},
    {1.4, 0.14},
    {1.7, 0.10},
    {1.85, 0.08},
    {2.0, 0.06},
    {2.2, 0.05},
    {3.0, 0.035},
    {4.5, 0.02},
    {7.0, 0.005},
    {12.0, 0.001},
}};
// A reference blur reading this (or more) is a sharp face's; beside a softer reference a face
// reads no higher than its own reading lifted by what that reference lacks of the alike
// reading, at most kMostLift times (a reference reading under a third of the soft-face bound,
// such as a 12 px defocus, leaves its person's faces under that bound).
constexpr double kSharpReference = 0.13;
constexpr double kMostLift = 3.0;

// The most a sharp face of little fine detail lacks in eye variance against a detailed one:
// the labelled set's least detailed sharp eye over its softest sharp soft-faced portrait.
constexpr double kDetailLift = 1.04 / 0.239;

}  // namespace

const Mappings& shipped() {
    // The fit on seed 0 of the labelled set (bench_cull_quality prints it as it stands).
    static const Mappings m{
        .opening = {{0.0, 0.0}, {0.2061, 0.06}, {0.2111, 0.115}, {0.2989, 0.135}, {1.0, 0.4516}},
        .lid_kept = {{0.7723, 1.0}, {0.8723, 0.75}, {1.013, 0.65}, {1.913, 0.65}},
        .lowered_opening = 0.0775,
        .sharpness =
            {{0.0, 0.0}, {0.2577, 0.02}, {0.6816, 0.058}, {1.04, 0.1334}, {1.074, 0.1434}, {2.0, 0.5}, {4.0, 1.5}},
        .face_luma = {{0.0, 0.0}, {77.48, 40.0}, {138.1, 105.0}, {255.0, 255.0}},
    };
    return m;
}

std::optional<double> eye_opening(const Mappings& m, std::optional<double> measured) {
    return through(m.opening, measured, 0.0, 1.0);
}

std::optional<double> eye_opening(const Mappings& m, std::optional<double> measured, std::optional<double> lid) {
    if (!measured || !std::isfinite(*measured)) return std::nullopt;
    const auto plain = eye_opening(m, measured);
    const double kept = through(m.lid_kept, lid, 0.0, 1.0).value_or(1.0);
    if (!plain || !(kept < 1.0)) return plain;
    const auto narrowed = eye_opening(m, *measured * kept);
    if (!narrowed) return plain;
    // A lit lid says lowered, never closed: no lower than lowered_opening by its evidence.
    return std::min(*plain, std::max(*narrowed, m.lowered_opening));
}

std::optional<double> eye_sharpness(const Mappings& m, std::optional<double> measured) {
    return through(m.sharpness, measured, 0.0, HUGE_VAL);
}

std::optional<double> face_luma(const Mappings& m, std::optional<double> measured) {
    return through(m.face_luma, measured, 0.0, 255.0);
}

std::optional<double> eye_opening(std::optional<double> measured) { return eye_opening(shipped(), measured); }

std::optional<double> eye_opening(std::optional<double> measured, std::optional<double> lid) {
    return eye_opening(shipped(), measured, lid);
}

std::optional<double> eye_sharpness(std::optional<double> measured) { return eye_sharpness(shipped(), measured); }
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

std::optional<double> eye_sharpness(const Mappings& m, std::optional<double> measured, std::optional<double> reblur) {
    if (!measured || !std::isfinite(*measured)) return std::nullopt;
    if (!reblur || !std::isfinite(*reblur)) return eye_sharpness(m, measured);
    const auto steep = through(kReblur, reblur, 0.0, 1.0);
    const auto cap = eye_sharpness(m, *measured * kDetailLift);
    if (!steep || !cap) return eye_sharpness(m, measured);
    return std::min(*steep, *cap);
}

std::optional<double> eye_sharpness(std::optional<double> measured, std::optional<double> reblur) {
    return eye_sharpness(shipped(), measured, reblur);
}

std::optional<double> face_luma(std::optional<double> measured) { return face_luma(shipped(), measured); }

namespace {

// Linear between knots whose measured values rise and whose mapped values fall, flat beyond
// both ends.
double falling(std::span<const Knot> knots, double x) {
    if (x <= knots.front().first) return knots.front().second;
    if (x >= knots.back().first) return knots.back().second;
    const auto at =
        std::upper_bound(knots.begin(), knots.end(), x, [](double value, const Knot& k) { return value < k.first; });
    const auto& [x1, y1] = *at;
    const auto& [x0, y0] = *(at - 1);
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

}  // namespace

std::optional<double> blur_sharpness(std::optional<double> blur) {
    if (!blur || !std::isfinite(*blur) || *blur < 0) return std::nullopt;
    return falling(kBlurReading, *blur);
}

std::optional<double> blur_of_sharpness(std::optional<double> sharpness) {
    if (!sharpness || !std::isfinite(*sharpness)) return std::nullopt;
    const double s = *sharpness;
    if (s >= kBlurReading.front().second) return kBlurReading.front().first;
    if (s <= kBlurReading.back().second) return kBlurReading.back().first;
    for (std::size_t i = 1; i < kBlurReading.size(); ++i) {
        const auto& [x0, y0] = kBlurReading[i - 1];
        const auto& [x1, y1] = kBlurReading[i];
        if (s >= y1) return x0 + (s - y0) * (x1 - x0) / (y1 - y0);
    }
    return kBlurReading.back().first;
}

std::optional<double> person_blur_sharpness(std::optional<double> reading, double reference_blur) {
    if (!reading || !std::isfinite(*reading)) return std::nullopt;
    const auto blur = blur_of_sharpness(reading);
    if (!blur || !(reference_blur > 0) || !std::isfinite(reference_blur)) return reading;
    const double own = std::max(*blur, kLeastBlur);
    const double base = std::max(reference_blur, kLeastBlur);
    // The lower of what the share and the added blur say: a small face's blur shows in the share,
    // a large soft face's in the added width.
    const double added = own > base ? std::sqrt(own * own - base * base) : 0.0;
    const double by_added = added <= kAlikeAdded ? kBlurAdded.front().second : falling(kBlurAdded, added);
    const double relative = std::min(falling(kBlurShare, own / base), by_added);
    // Beside a soft reference, no higher than its own reading lifted by what that reference
    // lacks of the alike reading (kBlurShare's first; at most kMostLift): a soft photograph's
    // sharp faces read sharp, a person whose faces are all blurred does not. The lift reaches
    // the alike reading so that a face beside a reference just under the bound reads as it
    // does just over it.
    const double reference = falling(kBlurReading, reference_blur);
    if (reference >= kSharpReference) return relative;
    return std::min(relative, *reading * std::min(kBlurShare.front().second / reference, kMostLift));
}

bool grainy_iso(std::optional<std::uint32_t> iso) { return iso && *iso >= kGrainIso; }

namespace {

// The shipped sharpness knots backwards: the measured value a mapped one came from (the
// knots rise strictly).
double unmapped_sharpness(double mapped) {
    const auto& k = shipped().sharpness;
    std::size_t at = 1;
    while (at + 1 < k.size() && mapped > k[at].second) ++at;
    const auto& [x0, y0] = k[at - 1];
    const auto& [x1, y1] = k[at];
    if (!(y1 > y0)) return std::max(0.0, x0);
    return std::max(0.0, x0 + (mapped - y0) * (x1 - x0) / (y1 - y0));
}

}  // namespace

namespace {

// A face well below a sharp face of the same person is blurred for this person, however near
// the global bounds it lies.
double read_against(double mapped, double reference) {
    if (!(reference > 0) || !std::isfinite(reference)) return mapped;
    const double share = mapped / reference;
    if (!(share < kPersonKept)) return mapped;
    const double kept = std::max(share, 0.0) / kPersonKept;
    // Never by this reading alone under a floor that falls with the share: kPersonLowest at
    // half the reference, so that a slight blur stays one the lenient preset may keep, and
    // from there to kPersonFloorLeast (the lenient blur bound) at kPersonFloorShare of it.
    const double floor =
        share >= 0.5
            ? std::min(kPersonLowest + (share - 0.5) * kPersonLowestRise, kPersonLowestTop)
            : std::max(kPersonLowest - (0.5 - share) / (0.5 - kPersonFloorShare) * (kPersonLowest - kPersonFloorLeast),
                       kPersonFloorLeast);
    return std::max(mapped * kept * kept, std::min(mapped, floor));
}

}  // namespace

std::optional<double> person_sharpness(std::optional<double> mapped, std::optional<double> person_best, bool sure) {
    return person_sharpness(mapped, person_best, sure ? person_best : std::nullopt);
}

std::optional<double> person_sharpness(std::optional<double> mapped, std::optional<double> person_best,
                                       std::optional<double> sure_reference) {
    if (!mapped || !std::isfinite(*mapped)) return std::nullopt;
    if (!person_best || !std::isfinite(*person_best)) return mapped;
    // A person whose sharpest face reads clearly sharp: read against the face surely theirs,
    // when that one reads clearly sharp too (a soft-faced person's sharp faces spread too
    // widely for their shares to say blur).
    if (*person_best >= kPersonClearlySharp) {
        if (!sure_reference || !(*sure_reference >= kPersonClearlySharp)) return mapped;
        return read_against(*mapped, *sure_reference);
    }
    const double best = unmapped_sharpness(*person_best);
    if (!(best >= kPersonSharpFloor) || !(best < kPersonSharp)) return mapped;
    const double lift = std::min(kPersonSharp / best, kPersonMaxLift);
    const auto lifted = eye_sharpness(unmapped_sharpness(*mapped) * lift);
    return lifted ? std::max(*lifted, *mapped) : mapped;
}

namespace {

// A face's detail over its reference face's, where both details and the reference's reading
// are positive; else none (the reading then stands as it is).
std::optional<double> detail_share(std::optional<double> detail, double reference_sharp,
                                   std::optional<double> reference_detail) {
    const auto positive = [](std::optional<double> v) { return v && std::isfinite(*v) && *v > 0; };
    if (!positive(detail) || !positive(reference_detail) || !(reference_sharp > 0)) return std::nullopt;
    return *detail / *reference_detail;
}

}  // namespace

std::optional<double> plain_blur_sharpness(std::optional<double> reading, std::optional<double> detail,
                                           double reference_sharp, std::optional<double> reference_detail) {
    if (!reading || !std::isfinite(*reading)) return std::nullopt;
    const auto by_detail = detail_share(detail, reference_sharp, reference_detail);
    if (!by_detail) return reading;
    const double share = *by_detail;
    const double kept = share / kPersonKept;
    return std::min(*reading, reference_sharp * share * kept * kept);
}

std::optional<double> dark_face_sharpness(std::optional<double> reading, std::optional<double> detail,
                                          double reference_sharp, std::optional<double> reference_detail) {
    if (!reading || !std::isfinite(*reading)) return std::nullopt;
    const auto by_detail = detail_share(detail, reference_sharp, reference_detail);
    if (!by_detail) return reading;
    const double share = *by_detail;
    // A plain blur (at most half its lit face's detail) is read lower by the square of its
    // share of kPersonKept with no floor; against a soft-faced person's lit face only a plain
    // blur counts.
    if (share <= kDarkDetailShare) return plain_blur_sharpness(reading, detail, reference_sharp, reference_detail);
    if (!(reference_sharp >= kPersonClearlySharp)) {
        // A soft-faced person's faces spread too widely for a share to say blur, but the grain
        // in its eyes must not read a face sharper than a twin with plainly more detail: no
        // higher than the twin's reading by its share, and never by this under kPersonLowestTop.
        if (!(share < kPersonKept)) return reading;
        return std::min(*reading, std::max(reference_sharp * share / kPersonKept, kPersonLowestTop));
    }
    return std::min(*reading, read_against(reference_sharp * share, reference_sharp));
}

// A burst's equal frames' face details lie within 3 % of each other (and of the most detailed
// of them, which dark_face_sharpness reads against) on the development renderings, while a mild
// blur keeps 85-90 % of a dark face's detail and a strong defocus under half: from 95 % on a
// face is as sharp as its reference.
constexpr double kDetailAlike = 0.95;
// A dark face with no reference whose detail reaches kAloneDarkDetail reads at least
// kDetailedDarkFloor: the balanced soft-face bound, a note, never a blur by its eyes' variance
// alone.
constexpr double kDetailedDarkFloor = 0.10;
// Under the dark bound a strong defocus leaves a face 0.029-0.062 of detail on the labelled set
// and 0.074-0.093 on the development renderings, where sharp dark faces show 0.092-0.19 and (but
// one of 0.089) 0.103-0.235; from kEvidenceDetail (0.13) lone dusk portraits of 0.10-0.12 were
// blurs.
constexpr double kAloneDarkDetail = 0.10;

std::optional<double> detailed_face_sharpness(std::optional<double> reading, std::optional<double> detail,
                                              std::optional<double> reference_sharp,
                                              std::optional<double> reference_detail) {
    if (!reading || !std::isfinite(*reading)) return std::nullopt;
    if (!detail || !std::isfinite(*detail)) return reading;
    if (!reference_sharp) return *detail >= kAloneDarkDetail ? std::max(*reading, kDetailedDarkFloor) : *reading;
    if (!std::isfinite(*reference_sharp) || !reference_detail || !std::isfinite(*reference_detail) ||
        !(*reference_detail > 0))
        return reading;
    return detail_alike(detail, reference_detail) ? std::max(*reading, *reference_sharp) : *reading;
}

// A face's detail share of its burst's most detailed at or under which a face whose eyes no
// reading reaches is plainly blurred. At luma 12-18 the development dim shoots' equal frames
// keep 0.79 of it and more, a mild blur 0.81, a micro one 0.97, and a strong defocus 0.41-0.63:
// the grain, which a 50 px face still shows, lifts a blurred face's detail where a lit one keeps
// under half (kDarkDetailShare).
constexpr double kUnreadBlurShare = 0.7;

bool unread_plain_blur(double detail, double reference_detail) {
    return reference_detail > 0 && detail <= kUnreadBlurShare * reference_detail;
}

std::optional<double> unread_dark_sharpness(std::optional<double> detail, std::optional<double> reference_detail) {
    const auto positive = [](std::optional<double> v) { return v && std::isfinite(*v) && *v > 0; };
    if (!positive(detail) || !positive(reference_detail)) return std::nullopt;
    const double share = std::min(*detail / *reference_detail, 1.0);
    if (!unread_plain_blur(*detail, *reference_detail)) return kDetailedDarkFloor;
    const double kept = share / kPersonKept;
    return kDetailedDarkFloor * share * kept * kept;
}

bool detail_alike(std::optional<double> detail, std::optional<double> reference_detail) {
    return detail && reference_detail && std::isfinite(*detail) && std::isfinite(*reference_detail) &&
           *reference_detail > 0 && *detail >= kDetailAlike * *reference_detail;
}

namespace {

// Whether a face shows its fine detail in every direction: a smeared, defocused or dark face's
// eye shows no iris, sclera or edges whether it is open or not.
bool detailed(const signals::FaceSignals& face) { return face.detail && *face.detail >= kEvidenceDetail; }

}  // namespace

std::pair<std::optional<double>, std::optional<double>> eye_evidence(const signals::FaceSignals& face) {
    // Only on a face held within the tilt its cut-outs are levelled for.
    if (face.roll && std::isfinite(*face.roll) && std::abs(*face.roll) > kEvidenceRoll) return {};
    const auto read = [&](const std::optional<signals::EyeCues>& cues) -> std::optional<double> {
        if (!cues) return std::nullopt;
        // On a face of little fine detail only an eye whose lid shows: the lid's brightness is
        // a mean of skin that softness and grain leave as it is, so there it and the missing
        // iris, sclera and edges are two cues that agree; the missing detail alone says nothing.
        if (!detailed(face) && !lid_shows(cues)) return std::nullopt;
        return open_evidence(*cues);
    };
    return {read(face.eye_left_cues), read(face.eye_right_cues)};
}

namespace {

// Whether an eye's cut-out gave a lid brightness at all.
bool lid_read(const std::optional<signals::EyeCues>& cues) { return cues && cues->lid && std::isfinite(*cues->lid); }

}  // namespace

bool lid_shows(const std::optional<signals::EyeCues>& cues) { return lid_read(cues) && *cues->lid >= kLidShows; }

bool open_pair(const signals::FaceSignals& face) {
    if (face.roll && std::isfinite(*face.roll) && std::abs(*face.roll) > kEvidenceRoll) return false;
    const auto open = [](const std::optional<signals::EyeCues>& cues) {
        return lid_read(cues) && !lid_shows(cues) && cues->detector == true;
    };
    return open(face.eye_left_cues) && open(face.eye_right_cues);
}

namespace {

// An eye's outline as its own lid leaves it: the face's lid brightness is its brighter eye's,
// and a lens's glint over one eye would read the other's outline narrow too.
std::optional<double> own_outline(const Mappings& m, std::optional<double> measured,
                                  const std::optional<signals::EyeCues>& cues, std::optional<double> face_lid) {
    return eye_opening(m, measured, lid_read(cues) ? cues->lid : face_lid);
}

}  // namespace

std::optional<double> bounded_opening(std::optional<double> mapped, std::optional<double> evidence, bool close_up,
                                      bool lid, std::optional<double> outline) {
    if (!mapped || !std::isfinite(*mapped)) return std::nullopt;
    if (!evidence || !std::isfinite(*evidence)) return mapped;
    const bool narrow = outline && std::isfinite(*outline) && *outline <= kNarrowOpening;
    // Without a lid in sight the pixels may only widen a narrow outline (plainly open).
    if (!lid && !narrow) return eye_opening(mapped, std::max(*evidence, kEvidenceLowered + 1e-9), close_up);
    return eye_opening(mapped, evidence, close_up);
}

namespace {

// The model's reading of a face from the mean of its eyes' readings (see kModelClosed).
ModelRead read_of(double open, double lowered, double closed) {
    // Plainly open; plainly not open (closed or lowered, whichever the eyes say more); plainly
    // not closed.
    if (open >= kModelOpen) return ModelRead::open;
    if (open <= kModelNotOpen) return closed >= lowered ? ModelRead::closed : ModelRead::lowered;
    if (closed >= kModelClosed) return ModelRead::closed;
    if (lowered >= kModelLowered) return ModelRead::lowered;
    if (closed <= kModelNotClosed || open >= closed + kModelOpenLead) return ModelRead::not_closed;
    return ModelRead::unsure;
}

}  // namespace

ModelRead model_read(const signals::FaceSignals& face) {
    // Each eye's reading, and those of the eyes it may close: a plainly blurred face's eye shows
    // no iris or white whether it is open or not, and the model never saw one, so there only an
    // eye whose lid shows may read closed or lowered, or both eyes read surely closed.
    const bool wide = face.eye_blur && std::isfinite(*face.eye_blur) && *face.eye_blur >= kModelBlur;
    const bool steep = face.eye_reblur && std::isfinite(*face.eye_reblur) && *face.eye_reblur >= kModelReblur;
    const auto luma = face_luma(face.luma);
    const bool dark_defocus =
        luma && !(*luma > thresholds::kDarkFaceLuma) && face.detail && *face.detail <= kDarkBlurredDetail;
    const bool blurred = !detailed(face) && (wide || !steep || dark_defocus);
    std::array<double, 3> all{}, sure{};
    int n_all = 0, n_sure = 0, n_surely_closed = 0;
    for (const auto& cues : {face.eye_left_cues, face.eye_right_cues}) {
        if (!cues || !cues->state_open || !cues->state_lowered || !cues->state_closed) continue;
        if (!std::isfinite(*cues->state_open + *cues->state_lowered + *cues->state_closed)) continue;
        const std::array<double, 3> r{*cues->state_open, *cues->state_lowered, *cues->state_closed};
        for (std::size_t k = 0; k < 3; ++k) all[k] += r[k];
        ++n_all;
        if (r[2] >= kModelBlurredClosed) ++n_surely_closed;
        if (blurred && !lid_shows(cues)) continue;
        for (std::size_t k = 0; k < 3; ++k) sure[k] += r[k];
        ++n_sure;
    }
    if (n_sure > 0) {
        const ModelRead r = read_of(sure[0] / n_sure, sure[1] / n_sure, sure[2] / n_sure);
        // A lid in sight over both eyes: a lid lowered over part of the iris leaves an open
        // eye's pupil and white below it (the labelled set's 60 % lids read open to the model),
        // and a lens's glare reads as a lit lid: not closed, but not plainly open either.
        if (r == ModelRead::open && lid_shows(face.eye_left_cues) && lid_shows(face.eye_right_cues))
            return ModelRead::not_closed;
        return r;
    }
    // Where the face is plainly blurred an open reading counts, and both eyes read surely closed;
    // not on a dark defocus, whose open eyes the model reads as surely closed as shut ones.
    if (n_all == 2 && n_surely_closed == 2 && !dark_defocus) return ModelRead::closed;
    if (n_all > 0) {
        const ModelRead r = read_of(all[0] / n_all, all[1] / n_all, all[2] / n_all);
        if (r == ModelRead::open || r == ModelRead::not_closed) return ModelRead::not_closed;
    }
    return ModelRead::unsure;
}

bool eyes_read_closed(const signals::FaceSignals& face) {
    switch (model_read(face)) {
        case ModelRead::closed: return true;
        case ModelRead::open:
        case ModelRead::lowered:
        case ModelRead::not_closed: return false;
        case ModelRead::unsure: break;
    }
    if (open_pair(face)) return false;
    const auto [left, right] = eye_evidence(face);
    if (!left && !right) return false;
    // As the mapping reads them: beside a lid, or under an outline the shipped knots read
    // narrow (a fit of the opening stays a fit of what the pixels leave to it).
    const auto closed = [&](std::optional<double> evidence, const std::optional<signals::EyeCues>& cues,
                            std::optional<double> measured) {
        // An eye without evidence leaves it to the other, except on a face of little detail
        // where its lid did not show: there its pixels were not read at all.
        if (!evidence) return !cues || detailed(face);
        if (!(*evidence <= kEvidenceClosed)) return false;
        if (lid_shows(cues)) return true;
        const auto outline = own_outline(shipped(), measured, cues, face.lid_brightness);
        return detailed(face) && outline && *outline <= kNarrowOpening;
    };
    return closed(left, face.eye_left_cues, face.eye_left) && closed(right, face.eye_right_cues, face.eye_right);
}

std::optional<double> detail_spread(std::optional<double> detail, std::optional<double> strongest) {
    if (!detail || !std::isfinite(*detail)) return std::nullopt;
    if (!strongest || !std::isfinite(*strongest) || !(*strongest > 0)) return std::nullopt;
    return std::clamp(*detail / *strongest, 0.0, 1.0);
}

bool smeared_by_spread(std::optional<double> spread) { return spread && *spread <= kSmearSpread; }

std::optional<double> smear_bounded_detail(std::optional<double> detail, std::optional<double> strongest) {
    if (!detail || !std::isfinite(*detail)) return std::nullopt;
    const auto spread = detail_spread(detail, strongest);
    if (!smeared_by_spread(spread)) return detail;
    return std::max(0.0, std::min(*detail, kSmearDetail * *spread / kSmearSpread));
}

namespace {

// The face luma under which a face's blur width is not read: the darkest faces of our dim
// renderings read 10.4-12, the labelled set's frame 7 EV under (with lights) 4.4, whose face then
// read as a blur where the frame is nearly black.
constexpr double kBlurReadLuma = 8.0;
// A dark face's blur width at a grainy ISO (grainy_iso) over what the grain leaves of it: on our
// dim renderings an untouched dark face at ISO 1600 reads 0.91 (median; 0.80-0.95) of its twin's width at
// ISO 200, and so stood as a reference that read its untouched twins as blurred. Lit faces'
// widths show no such bias (0.99).
constexpr double kDarkGrainWidening = 1.1;

// Whether the rules divide a frame's eye sharpness for its ISO's grain, and by what
// (thresholds: iso_limit, iso_noise_factor, the same in every preset).
bool grain_divided(std::optional<std::uint32_t> iso) {
    static const thresholds::Thresholds t = thresholds::Thresholds::make(thresholds::Strictness::balanced, 0.2);
    return iso && *iso > t.iso_limit;
}
const double kRulesGrainFactor = thresholds::Thresholds::make(thresholds::Strictness::balanced, 0.2).iso_noise_factor;

}  // namespace

signals::FrameSignals mapped(signals::FrameSignals measured, const Mappings& m) {
    for (signals::FaceSignals& face : measured.faces) {
        // Each eye's pixels bound its openings, the close-up's and the preview's alike
        // (the same eye, seen larger), where a lid shows or the close-up's outline is narrow.
        const auto [left, right] = eye_evidence(face);
        const auto outline_left = eye_opening(m, face.eye_left, face.lid_brightness);
        const auto outline_right = eye_opening(m, face.eye_right, face.lid_brightness);
        const bool lid_left = lid_shows(face.eye_left_cues), lid_right = lid_shows(face.eye_right_cues);
        // Both eyes close together: an outline narrow beside the other eye's plainly wider one
        // is that eye's shape or the head's turn, not a lid, so it lets the pixels close it
        // only with a lid in sight.
        const auto wide = [](const std::optional<double>& o) { return o && std::isfinite(*o) && *o > kNarrowOpening; };
        // A narrow outline lets the pixels close an eye only on a face whose detail they can read.
        const bool fine = detailed(face);
        const auto own_left = own_outline(m, face.eye_left, face.eye_left_cues, face.lid_brightness);
        const auto own_right = own_outline(m, face.eye_right, face.eye_right_cues, face.lid_brightness);
        const auto narrow_left = !fine || wide(own_right) ? std::nullopt : own_left;
        const auto narrow_right = !fine || wide(own_left) ? std::nullopt : own_right;
        face.eye_left = bounded_opening(outline_left, left, true, lid_left, narrow_left);
        face.eye_right = bounded_opening(outline_right, right, true, lid_right, narrow_right);
        face.eye_left_preview =
            bounded_opening(eye_opening(m, face.eye_left_preview), left, false, lid_left, narrow_left);
        face.eye_right_preview =
            bounded_opening(eye_opening(m, face.eye_right_preview), right, false, lid_right, narrow_right);
        if (open_pair(face)) {
            if (face.eye_left) face.eye_left = std::max(*face.eye_left, kOpenPairOpening);
            if (face.eye_right) face.eye_right = std::max(*face.eye_right, kOpenPairOpening);
        }
        // Where the eye-state model is sure, the eyes' own pixels decide over the outline's shape.
        const auto each = [&](const auto& set) {
            for (std::optional<double>* o :
                 {&face.eye_left, &face.eye_right, &face.eye_left_preview, &face.eye_right_preview})
                if (*o) **o = set(**o, o == &face.eye_left || o == &face.eye_right);
        };
        switch (model_read(face)) {
            case ModelRead::closed: each([](double v, bool) { return std::min(v, kClosedOpening); }); break;
            case ModelRead::lowered:
                each([](double v, bool close_up) { return close_up ? kLidOpening : std::min(v, kLidOpening); });
                break;
            case ModelRead::open:
                each([](double v, bool close_up) { return close_up ? std::max(v, kOpenPairOpening) : v; });
                break;
            case ModelRead::not_closed:
                each([](double v, bool close_up) { return close_up ? std::max(v, kLidOpening) : v; });
                break;
            case ModelRead::unsure: break;
        }
        face.detail_spread = detail_spread(face.detail, face.detail_strongest);
        face.detail = smear_bounded_detail(face.detail, face.detail_strongest);
        face.luma = face_luma(m, face.luma);
        // A dark face too is read by its blur width where its edges give one: on the dim
        // renderings, against the untouched face of its burst, its equal faces read 0.91-1.08,
        // micro shake 1.1, a mild blur 1.2-1.5 (medians) and a strong defocus 2.1, where its
        // eyes' variance read the grain (a mild blur at ISO 800 as its micro-shaken twin at
        // ISO 200). At ISO 1600 the grain narrows a strong defocus to a sharp face's width;
        // decide reads such a face by its detail too, and its width is widened by what the
        // grain takes (kDarkGrainWidening). A nearly black face (under kBlurReadLuma) keeps its
        // eyes' variance: its edges are a few grey levels the JPEG's quantization spreads.
        const bool dark = face.luma && !(*face.luma > thresholds::kDarkFaceLuma);
        const bool black = face.luma && *face.luma < kBlurReadLuma;
        std::optional<double> width = face.eye_blur;
        if (width && dark && grainy_iso(measured.iso)) *width *= kDarkGrainWidening;
        if (const auto by_blur = black ? std::nullopt : blur_sharpness(width)) {
            // The blur width over the eyes and brows, already read against no contrast; the rules
            // divide a high ISO frame's reading for the grain that width does not read.
            face.eye_sharp = *by_blur * (grain_divided(measured.iso) ? kRulesGrainFactor : 1.0);
            face.eye_contrast = 1.0;
        } else if (face.eye_sharp && face.eye_contrast) {
            const double c = std::max(*face.eye_contrast, 1.0);
            const auto s = eye_sharpness(m, *face.eye_sharp / (c * c), face.eye_reblur);
            // A variance that maps to nothing (not finite) leaves the pair absent together.
            face.eye_sharp = s ? std::optional<double>(*s * c * c) : std::nullopt;
            if (!face.eye_sharp) face.eye_contrast.reset();
        }
    }
    return measured;
}

signals::FrameSignals mapped(signals::FrameSignals measured) { return mapped(std::move(measured), shipped()); }

}  // namespace folio_harbor::culling_engine::calibration
