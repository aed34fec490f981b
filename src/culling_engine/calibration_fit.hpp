#pragma once

// Fitting the mappings' knots (calibration.hpp) from labelled measures: the unmapped figures
// of faces whose class is known (closed or open eyes, sharp or blurred, dark or well lit).
// Each knot a bound of the thresholds reads is placed at a quantile of a class, or between
// two classes where they meet, and mapped to that bound's value, so that the strict,
// balanced and lenient bounds read the classes apart. A class without samples leaves its
// knot where the prior mapping reads the bound; samples that are not numbers are skipped.
// The result is always a valid mapping: monotone, finite, at least two knots rising
// strictly in the measured value.

#include <optional>
#include <span>
#include <vector>

#include "culling_engine/calibration.hpp"

namespace folio_harbor::culling_engine::calibration {

// Unmapped measures per face, by class.
struct LabelledMeasures {
    // The larger of a face's close-up eye openings (of the preview's where the close-up has
    // none): lids drawn closed, eyes open.
    std::vector<double> closed, open;
    // The lids' brightness over the skin below the eyes: open eyes, lowered lids.
    std::vector<double> open_lids, lowered_lids;
    // An eye's Laplacian variance over its squared contrast: untouched sharp faces of much
    // fine detail, blur a photographer must be shown, blur to reject.
    std::vector<double> sharp, mild_blur, strong_blur;
    // A face's mean grey: 3 EV under, 1 EV under, well exposed.
    std::vector<double> dark, under, lit;
};

// The q-quantile (0..1, linear between order statistics) of the finite samples; none
// without any.
[[nodiscard]] std::optional<double> quantile(std::span<const double> samples, double q);

// The knots made valid: non-finite ones dropped, each measured value above the last by at
// least `gap`, each mapped value at least the last; fewer than two left gives the identity
// over 0..1.
[[nodiscard]] std::vector<Knot> made_monotone(std::vector<Knot> knots, double gap);

// The hand-set knots, read where a class has no samples.
[[nodiscard]] const Mappings& hand_set();

// The mappings fitted on the measures, the prior where a class is empty.
[[nodiscard]] Mappings fit(const LabelledMeasures& measures, const Mappings& prior = hand_set());

}  // namespace folio_harbor::culling_engine::calibration
