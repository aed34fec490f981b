#pragma once

// The measures the verdict rules read, mapped from the figures this platform's models and
// pixel formulas give (dlib landmarks, OpenCV renderings) onto the scale the thresholds'
// values were set for, so that the presets and the learned steps keep their meaning. Each
// mapping is monotone (non-decreasing), piecewise linear through knots fitted on the
// labelled culling set (tests/culling_engine/support/labelled_set.hpp; figures from
// bench_cull_quality), and never gives NaN or a value outside its measure's range. A
// measure that could not be computed stays absent. The knots and what they were fitted on
// are written beside them in calibration.cpp.

#include <optional>
#include <utility>
#include <vector>

#include "culling_engine/signals.hpp"

namespace folio_harbor::culling_engine::calibration {

// A mapping's knot: measured value, mapped value.
using Knot = std::pair<double, double>;

// The knots of every mapping. Each list holds at least two knots, rising strictly in the
// measured value and never falling in the mapped one (a fit, calibration_fit.hpp, makes them
// so); the functions below map through them.
struct Mappings {
    std::vector<Knot> opening;    // eye opening, 0..1
    std::vector<Knot> lid_kept;   // share of a close-up opening kept for the lids' brightness
    double lowered_opening = 0;   // what a lowered lid reads as at the least, by that evidence
    std::vector<Knot> sharpness;  // eye sharpness over its squared contrast, >= 0
    std::vector<Knot> face_luma;  // face mean grey, 0..255
    bool operator==(const Mappings&) const = default;
};

// The knots the program ships (the fit on the labelled set's seed 0; see calibration.cpp).
[[nodiscard]] const Mappings& shipped();

// The mappings below through other knots (a fit's), for figures on held-out frames.
[[nodiscard]] std::optional<double> eye_opening(const Mappings& m, std::optional<double> measured);
[[nodiscard]] std::optional<double> eye_opening(const Mappings& m, std::optional<double> measured,
                                                std::optional<double> lid);
[[nodiscard]] std::optional<double> eye_sharpness(const Mappings& m, std::optional<double> measured);
[[nodiscard]] std::optional<double> eye_sharpness(const Mappings& m, std::optional<double> measured,
                                                  std::optional<double> reblur);
[[nodiscard]] std::optional<double> face_luma(const Mappings& m, std::optional<double> measured);
[[nodiscard]] signals::FrameSignals mapped(signals::FrameSignals measured, const Mappings& m);

// An eye opening (height of the six eye points across their axis over its length), 0..1.
[[nodiscard]] std::optional<double> eye_opening(std::optional<double> measured);

// A close-up's eye opening with the lids' brightness over the skin below the eyes
// (pixels::lid_brightness) beside it: a lid whose skin shows, as a lowered lid's does,
// reads narrower; without that evidence, the opening alone.
[[nodiscard]] std::optional<double> eye_opening(std::optional<double> measured, std::optional<double> lid);

// How much of an open eye the pixels of one eye's cut-out show, 0..1 (0: nothing of an iris,
// a sclera or their upright edges, as over a closed lid; 1: all of it): the mean of the
// cues that could be read (pixels::eye_cues, the eye detector), each through a ramp between
// what closed lids and open eyes give. None when no cue was read: an unread cue is never
// evidence of a closed eye.
[[nodiscard]] std::optional<double> open_evidence(const signals::EyeCues& cues);

// Each eye's open evidence (left, right) as the mapping reads it: absent for an eye without
// readable cues, for both on a face tilted well off level, and on a face of little fine
// detail for an eye whose lid does not show (lid_shows).
[[nodiscard]] std::pair<std::optional<double>, std::optional<double>> eye_evidence(const signals::FaceSignals& face);

// Whether the eyes' pixels read the face's eyes closed whatever the landmarks' opening: the
// eye-state model reads them closed, or it is unsure and every eye with evidence at or below the closed bound beside a
// lid in sight (lid_shows) or under an outline the shipped knots read narrow, at least one such eye.
[[nodiscard]] bool eyes_read_closed(const signals::FaceSignals& face);

// What the eye-state model (eye_state.hpp) reads of a face's eyes: the mean of the readings of
// its eyes' cut-outs, when that is sure enough to say open, lowered or
// closed, or at least that they are not closed; unsure without a reading or below those
// bounds. Where it is sure it decides the face's openings (mapped): closed under every preset's
// closed bound, lowered between the balanced closed and half-open bounds, open at least as open
// as the narrowest open eye; not closed at least lowered, whatever the outline and the cues.
enum class ModelRead : std::uint8_t { unsure, open, lowered, closed, not_closed };
[[nodiscard]] ModelRead model_read(const signals::FaceSignals& face);

// Whether an eye's cut-out shows a lid: its lid brighter over the skin below the eye than an
// open eye's shaded crease lets it be.
[[nodiscard]] bool lid_shows(const std::optional<signals::EyeCues>& cues);
// Both eyes of a face held within the levelled tilt show no lid and hold an eye the cascade
// finds: two cues of open eyes that their outlines do not enter.
[[nodiscard]] bool open_pair(const signals::FaceSignals& face);

// An eye's mapped opening bounded by its pixel evidence (eye_opening with `close_up`), where
// that evidence may lower it: beside a lid that shows (`lid`) or an outline the landmarks
// already read narrow (`outline`, the close-up's mapped opening). Elsewhere the pixels only
// ever widen a plainly open eye: no cue reads an eye closed from what it lacks.
[[nodiscard]] std::optional<double> bounded_opening(std::optional<double> mapped, std::optional<double> evidence,
                                                    bool close_up, bool lid, std::optional<double> outline);

// A face's detail in its weakest direction over its strongest, 0..1; absent without both.
[[nodiscard]] std::optional<double> detail_spread(std::optional<double> detail, std::optional<double> strongest);
// Whether a face of that spread reads as smeared along one direction (smear_bounded_detail then
// bounds its detail); a face of little detail in every direction is a plain blur, not a smear.
[[nodiscard]] bool smeared_by_spread(std::optional<double> spread);

// A face's detail with its smear read: at or under a set share of its strongest direction's
// detail (a smear along one direction), no more than the smear bound scaled by that share,
// whatever the face's own detail; else the detail itself. Absent for an absent or non-finite
// detail; without the strongest figure, the detail itself.
[[nodiscard]] std::optional<double> smear_bounded_detail(std::optional<double> detail, std::optional<double> strongest);

// A close-up's mapped eye opening (eye_opening with the lid's brightness) bounded by the
// eye's pixel evidence (open_evidence): an eye whose pixels show nothing of an open one reads
// closed whatever its landmarks' shape, and one whose pixels plainly show it open never reads
// closed from its landmarks alone. Without evidence, the mapped opening itself.
[[nodiscard]] std::optional<double> eye_opening(std::optional<double> mapped, std::optional<double> evidence,
                                                bool close_up);

// An eye's Laplacian variance over its squared contrast (contrast at least 1), >= 0.
[[nodiscard]] std::optional<double> eye_sharpness(std::optional<double> measured);

// An eye's sharpness with its re-blur reading beside it (pixels::reblur_sharpness at a fixed
// eye width): the lesser of what the re-blur reading says and what the variance says once
// raised by the most a face of little fine detail lacks, so that a sharp face reads sharp
// whatever its detail, and a face whose variance is low even for such a face (a strong blur)
// stays low. Without a re-blur reading, the variance alone.
[[nodiscard]] std::optional<double> eye_sharpness(std::optional<double> measured, std::optional<double> reblur);

// A face's mapped eye sharpness read on one scale for every person: where the same person's
// sharpest mapped eye in the shoot (`person_best`) is clearly sharp, a face under a set share
// of it reads lower by the square of its share of that (never higher, and by this alone not
// under a floor between the lenient and the balanced blur bounds for a face over half of it,
// at the lenient bound under half); else relative to the same person's sharpest mapped eye
// in the shoot (`person_best`), where that one is sharp for a face of little fine detail but
// not blurred itself, the face's measure is raised by the factor that brings the person's
// sharpest eye to a sharp eye of a detailed face; else, and never lower, the mapped value
// itself. Absent for an absent or non-finite value.
// `sure` says the face is surely that person's (its print well within the same-person
// distance): a face matched less surely is never read lower.
[[nodiscard]] std::optional<double> person_sharpness(std::optional<double> mapped, std::optional<double> person_best,
                                                     bool sure = true);

// The same reading with the face read lower against `sure_reference`, the sharpest mapped eye
// of that person whose print lies well within the same-person distance of this face's (a
// blurred face's print drifts from the person's sharpest face, not from every sharp face of
// theirs): where `person_best` is clearly sharp, a face under the set share of
// `sure_reference` reads lower as above when that one is clearly sharp too, and otherwise
// keeps its value; else as above.
[[nodiscard]] std::optional<double> person_sharpness(std::optional<double> mapped, std::optional<double> person_best,
                                                     std::optional<double> sure_reference);

// A dark or high-ISO face's reading (`reading`, after person_sharpness) no sharper than its
// face detail says against a face surely of the same person (`reference_sharp`,
// `reference_detail`; a lit one where the person has one): in such a face the eye crops read
// the grain as fine detail, while the face detail, taken at a 50 px face, averages it away. The detail's share of the
// reference's is read as person_sharpness reads an eye's share. `reading` itself when a value is absent or not positive
// and finite. When the reference does not read clearly sharp and the detail is over half of its, a soft-faced
// person's faces spread too widely for the share to say blur: the reading is then only held under the reference's
// by the share (never by this under a soft face's floor), and stands from 90 % of the detail on.
[[nodiscard]] std::optional<double> dark_face_sharpness(std::optional<double> reading, std::optional<double> detail,
                                                        double reference_sharp, std::optional<double> reference_detail);

// A plainly blurred face's reading (`reading`) by its detail's share of a face of the same
// person (`reference_sharp`, `reference_detail`): that face's reading lower by the share and
// by the square of its share of the kept share, with no floor; no higher than `reading`.
// `reading` itself when a value is absent or not positive and finite.
[[nodiscard]] std::optional<double> plain_blur_sharpness(std::optional<double> reading, std::optional<double> detail,
                                                         double reference_sharp,
                                                         std::optional<double> reference_detail);

// A dark or high-ISO face's reading (after dark_face_sharpness) where its face detail says it is
// sharp: where that detail is its reference's within the scatter of a burst's equal frames
// (`reference_sharp`, `reference_detail`: the face dark_face_sharpness read it against), no lower
// than that reference's reading; a dark face of plain fine detail with no reference
// (`reference_sharp` absent), no lower than a soft face's reading. The camera's noise reduction
// flattens a dark face's eyes, so their variance reads a sharp face as blurred, while the face
// detail, taken at a 50 px face, stays. `reading` itself when a value is absent or not finite.
[[nodiscard]] std::optional<double> detailed_face_sharpness(std::optional<double> reading, std::optional<double> detail,
                                                            std::optional<double> reference_sharp,
                                                            std::optional<double> reference_detail);
// Whether a face's detail is its reference's within the scatter of a burst's equal frames
// (detailed_face_sharpness): false when either is absent, not finite or the reference's not positive.
[[nodiscard]] bool detail_alike(std::optional<double> detail, std::optional<double> reference_detail);

// The reading of a face too dark for its eyes to be read at all (their grey values spread less
// than the measuring bound), by its detail against the most detailed such face at its place in
// its burst (`reference_detail`): that face, and one within the spread of a burst's equal dark
// frames, read as a soft face (a note); one plainly less detailed (kUnreadBlurShare), lower by
// its share as dark_face_sharpness reads a plain blur. None when a value is absent, not finite
// or not positive.
[[nodiscard]] std::optional<double> unread_dark_sharpness(std::optional<double> detail,
                                                          std::optional<double> reference_detail);
// Whether such a face's detail is plainly under its reference's (unread_dark_sharpness reads it
// as a blur).
[[nodiscard]] bool unread_plain_blur(double detail, double reference_detail);

// Whether a frame's ISO is high enough for its faces' eye crops to read the grain as fine
// detail, as a dark face's do: such a face is read by its detail as a dark one is
// (dark_face_sharpness).
[[nodiscard]] bool grainy_iso(std::optional<std::uint32_t> iso);

// The sharpness reading of a blur width (pixels::edge_blur over a face's eyes and brows, in
// pixels of a 6,000 px frame) on the rules' scale, falling as the blur widens; none for an
// absent, negative or non-finite width.
[[nodiscard]] std::optional<double> blur_sharpness(std::optional<double> blur);
// The blur width a reading on that scale stands for (blur_sharpness backwards; a reading of
// the older eye-variance measure stands for the width that reads as it does).
[[nodiscard]] std::optional<double> blur_of_sharpness(std::optional<double> sharpness);
// A face's reading against `reference_blur`, the blur width of the same person's sharp faces
// of its size: the share by which its own blur is wider, and the blur it adds to that width in
// quadrature, read as the blur the photographer sees (the lower reading of the two; its own
// softness, which those faces share, no longer counts), and no higher than its
// own reading lifted by what the reference lacks of a sharp face's, at most three times (a person
// whose faces are all blurred reads no sharper than that). The reading itself without a
// usable reference.
[[nodiscard]] std::optional<double> person_blur_sharpness(std::optional<double> reading, double reference_blur);
// The power of the face's width by which a person's reference blur is carried to a face of
// another size: a photograph enlarged further shows its own softness wider.
inline constexpr double kBlurSizePower = 0.8;
// A dark face's detail share of its lit face's at or under which it is plainly blurred (a
// strong defocus 3 EV under: 0.18-0.44 on the labelled set, the same faces sharp at -3 EV
// about 1): it reads against a lit face that is not clearly sharp too, and by the square law
// alone, without the floor that keeps a slight blur one the lenient preset may keep. Held at
// that floor (0.05), such a face was rejected only in a scene reading twice 0.05, and a burst
// whose other frames are blurred too reads less: shoot B kept two strong defocus frames 1 EV
// under (detail 0.38 and 0.30 of their lit face) with a note.
inline constexpr double kDarkDetailShare = 0.5;
// The same share for a dark face at a grainy ISO (grainy_iso) read by its blur width, which its
// grain narrows. The grain lifts its detail too: on our development renderings (the dim ones
// among them) such a face keeps 0.68 of its burst's most detailed open face and more untouched
// (micro shake 0.64), a mild defocus 0.69-0.93 and a strong one 0.15-0.61.
inline constexpr double kGrainyDarkDetailShare = 0.63;
// The share of its person's usual detail spread (the median of their other faces') over which a
// face read as smeared is not (decide: its person's light, not a motion).
inline constexpr double kPersonSmearShare = 0.5;
// The narrowest width a face and its reference are read apart at. Under it the width reads a
// high ISO's grain, whose steep edges narrow it, or the rims of glasses, more than the focus: on
// the development rendering untouched faces over ISO 250 read 0.07-1.5 wide and no shaken face
// under 1.7, so two sharp faces of one person 0.4 and 0.7 wide read alike, not one blurred
// beside the other.
inline constexpr double kLeastBlur = 1.5;
// The rim line (signals: a face's `glasses`) from which a face reads as wearing glasses: the
// frame's rims are its crispest edges and read it narrower than the same focus reads a face
// without. On the development renderings sharp faces behind glasses read 0.07-0.53 (9 in 10
// from 0.10), open eyes without them at most 0.124 (99 % under 0.11).
inline constexpr double kGlassesRim = 0.10;
[[nodiscard]] inline bool wears_glasses(std::optional<double> rim) { return rim && *rim >= kGlassesRim; }

// A face's mean grey on the 1,616 px rendering, 0..255.
[[nodiscard]] std::optional<double> face_luma(std::optional<double> measured);

// The frame's signals with every mapped measure replaced by its mapped value (eye openings
// of the close-up and the preview, eye sharpness through its contrast, face luma, the
// detail's smear); the other measures keep the pixel formulas' values.
[[nodiscard]] signals::FrameSignals mapped(signals::FrameSignals measured);

}  // namespace folio_harbor::culling_engine::calibration
