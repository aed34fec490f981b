/*
 * Turns a photo file into an optional horizon angle and confidence: it gets the backend, checks
 * the path, loads the picture and runs the detector, and the first step to fail decides the error
 * returned.
 */
#include "image_engine/vision/horizon.hpp"

#include <cmath>
#include <system_error>

#include "image_engine/vision/provider.hpp"

namespace folio_harbor::image_engine::vision {

std::expected<std::optional<HorizonObservation>, AnalysisError> detect_horizon(const std::filesystem::path& path) {
    auto backend = ensure_vision_loaded();
    if (!backend) return std::unexpected(AnalysisError::provider_unavailable(backend.error()));
    std::error_code error;
    // With the error_code overload a failed status query does not throw; it is reported like a
    // missing file.
    if (!std::filesystem::exists(path, error) || error)
        return std::unexpected(AnalysisError::unreadable_image("horizon source does not exist"));
    auto picture = load_upright_picture(path);
    if (!picture) return std::unexpected(picture.error());
    const HorizonOutcome outcome = (*backend)->horizon(picture->view());
    if (!outcome) {
        if (outcome.error().kind == BackendFailureKind::BadImage)
            return std::unexpected(AnalysisError::unreadable_image(outcome.error().text));
        // The detector's failure keeps the request's name as the other platform reports it.
        return std::unexpected(AnalysisError::request_failed("VNDetectHorizonRequest failed"));
    }
    // Seeing no horizon is a success holding an empty optional, not an error. A NaN or infinite
    // angle is treated the same, so a returned angle is finite.
    if (!outcome->has_value() || !std::isfinite((*outcome)->angle)) return std::optional<HorizonObservation>{};
    return std::optional<HorizonObservation>{HorizonObservation{(*outcome)->angle, (*outcome)->confidence}};
}

}  // namespace folio_harbor::image_engine::vision
