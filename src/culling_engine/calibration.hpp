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

#include "culling_engine/signals.hpp"

namespace folio_harbor::culling_engine::calibration {

// An eye opening (height of the six eye points across their axis over its length), 0..1.
[[nodiscard]] std::optional<double> eye_opening(std::optional<double> measured);

// A close-up's eye opening with the lids' brightness over the skin below the eyes
// (pixels::lid_brightness) beside it: a lid whose skin shows, as a lowered lid's does,
// reads narrower; without that evidence, the opening alone.
[[nodiscard]] std::optional<double> eye_opening(std::optional<double> measured, std::optional<double> lid);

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
// under a floor between the lenient and the balanced blur bounds); else relative to the same
// person's sharpest mapped eye in the shoot (`person_best`), where that one is sharp for a
// face of little fine detail but not blurred itself, the face's measure is raised by the
// factor that brings the person's sharpest eye to a sharp eye of a detailed face; else, and
// never lower, the mapped value itself. Absent for an absent or non-finite value.
// `sure` says the face is surely that person's (its print well within the same-person
// distance): a face matched less surely is never read lower.
[[nodiscard]] std::optional<double> person_sharpness(std::optional<double> mapped, std::optional<double> person_best,
                                                     bool sure = true);

// A face's mean grey on the 1,616 px rendering, 0..255.
[[nodiscard]] std::optional<double> face_luma(std::optional<double> measured);

// The frame's signals with every mapped measure replaced by its mapped value (eye openings
// of the close-up and the preview, eye sharpness through its contrast, face luma); the
// other measures keep the pixel formulas' values.
[[nodiscard]] signals::FrameSignals mapped(signals::FrameSignals measured);

}  // namespace folio_harbor::culling_engine::calibration
