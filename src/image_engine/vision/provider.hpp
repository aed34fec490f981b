#pragma once

// The vision layer's entry: its error, the provider version that keys the analysis cache,
// the backend (loaded once per process from its module, or a stand-in a test or tool put
// in its place), the upright picture of a preview, and `VisionProvider`, which runs the
// requests of an analysis on one image file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image_engine/photo_analysis.hpp"
#include "image_engine/vision/analysis_error.hpp"
#include "image_engine/vision/backend.hpp"
#include "image_engine/vision/detail.hpp"

namespace folio_harbor::image_engine::vision {

using analysis::DetectedFace;
using analysis::NormRect;

// 32-bit FNV-1a of the bytes.
[[nodiscard]] std::uint32_t fnv1a32(std::string_view bytes);
// FNV-1a of "vision-v1|" + backend id + "|" + its version text, lowest bit set.
[[nodiscard]] std::uint32_t provider_version_of(std::string_view backend_id, std::string_view version_text);
// The provider version of the backend in use ("unavailable" stands for the backend when
// none could be loaded).
[[nodiscard]] std::uint32_t provider_version();

// The backend's module files beside the executables: the baseline build, and the same code
// built for x86-64-v3 (on x86-64 only), which finds the same faces faster.
inline constexpr const char* kVisionModule = "corvane-vision-opencv.so";
inline constexpr const char* kVisionModuleV3 = "corvane-vision-opencv-v3.so";
// Whether this processor runs the x86-64-v3 module (AVX2, FMA, BMI2 and the rest of that level).
[[nodiscard]] bool vision_v3_runs();

// The backend, loaded at its first use; a failure is kept and returned to every caller.
[[nodiscard]] std::expected<std::shared_ptr<const VisionBackend>, std::string> ensure_vision_loaded();
// Puts `backend` in place of the loaded one for this process (tests and tools; the
// application never calls it). Null goes back to the module's backend.
void replace_backend(std::shared_ptr<const VisionBackend> backend);
// Makes the backend fail to load with `failure` for this process (tests).
void replace_backend_failure(std::string failure);

// The long edge of the previews analyses work on.
inline constexpr std::uint32_t kPreviewLongEdge = 1600;
// The largest file read as a preview.
inline constexpr std::size_t kPreviewFileCap = 256u << 20;
// Feature prints larger than this are dropped.
inline constexpr std::size_t kFeaturePrintCap = 1u << 20;

// An upright 8-bit RGB picture.
struct UprightPicture {
    std::vector<std::uint8_t> rgb;
    std::size_t width = 0;
    std::size_t height = 0;
    [[nodiscard]] RgbView view() const { return {rgb.data(), width, height, width * 3}; }
};

// Reads an image file through the file layer (a regular file of at most kPreviewFileCap
// bytes) and decodes it upright, at the smallest scale whose long edge reaches
// min_long_edge (0: full size).
[[nodiscard]] std::expected<UprightPicture, AnalysisError> load_upright_picture(const std::filesystem::path& path,
                                                                                std::uint32_t min_long_edge = 0);

// A backend box as a rectangle of the records: clamped into the picture, rounded to six
// decimals; none when it has no area left.
[[nodiscard]] std::optional<NormRect> to_norm_rect(const BackendBox& box);
// Float32 values as little-endian bytes; none when empty or above kFeaturePrintCap.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> print_bytes(const std::vector<float>& print);

struct VisionRequests {
    bool faces = false;
    bool saliency = false;
    bool feature_print = false;
    bool aesthetics = false;
};

struct VisionAnalysis {
    std::vector<DetectedFace> faces;
    std::optional<NormRect> saliency_rect;
    std::optional<std::vector<std::uint8_t>> feature_print;
    // This backend has no aesthetics model: both stay absent.
    std::optional<double> aesthetics_score;
    std::optional<bool> is_utility;
};

class VisionProvider final : public detail::DetailedFaceProvider {
public:
    [[nodiscard]] std::expected<VisionAnalysis, AnalysisError> run(const std::filesystem::path& path,
                                                                   const VisionRequests& requests) const;
    [[nodiscard]] std::expected<std::vector<DetectedFace>, AnalysisError> detect_tile_faces(
        const std::filesystem::path& path) const override;
};

}  // namespace folio_harbor::image_engine::vision
