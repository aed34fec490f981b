#pragma once

// The horizon of a photo's preview, from the vision backend.

#include <expected>
#include <filesystem>
#include <optional>

#include "image_engine/vision/analysis_error.hpp"

namespace folio_harbor::image_engine::vision {

struct HorizonObservation {
    double angle = 0;  // radians, x right, y down: a horizon lower at its right end is positive
    float confidence = 0;
};

// None when no horizon is seen. Fails when the backend is not available, the file is missing
// or unreadable, or the detector fails.
[[nodiscard]] std::expected<std::optional<HorizonObservation>, AnalysisError> detect_horizon(
    const std::filesystem::path& path);

}  // namespace folio_harbor::image_engine::vision
