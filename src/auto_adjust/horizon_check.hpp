#pragma once

// Straightening: whether a straight edge runs across a tone sample at a given angle, and
// the decision that turns a detected horizon into the angle the album applies.

#include <expected>
#include <optional>
#include <string>

#include "auto_adjust/tone.hpp"
#include "image_engine/vision/analysis_error.hpp"
#include "image_engine/vision/horizon.hpp"
#include "json/value.hpp"

namespace folio_harbor::auto_adjust {

// The share (0..1) of the sample's width that one straight band of edges at `degrees` spans.
// Direction (cos θ, sin θ) with x right and y down: a line lower at its right end has a
// positive angle.
[[nodiscard]] double line_evidence(const ToneSample& sample, double degrees);

struct StraightenOutcome {
    enum class Kind { Found, Level, OutOfRange, None };
    Kind kind = Kind::None;
    double degrees = 0;
    std::optional<float> confidence;
    std::optional<double> coverage;  // "none" after a rejected horizon
};

// The reply object, its `kind` first.
[[nodiscard]] json::Value to_json(const StraightenOutcome& outcome);

// Found, level, out of range or none from the detector's answer, the sample and the element's
// flips; a detector error becomes its code, ": " and display text.
[[nodiscard]] std::expected<StraightenOutcome, std::string> straighten_decision(
    const std::expected<std::optional<image_engine::vision::HorizonObservation>, image_engine::vision::AnalysisError>&
        detected,
    const ToneSample& sample, bool flip_h, bool flip_v);

}  // namespace folio_harbor::auto_adjust
