#pragma once

// The detailed face scan's parts: the nine overlapping tiles over which small faces are
// searched again, the tile detector's interface and the merge of its faces.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <vector>

#include "image_engine/photo_analysis.hpp"
#include "image_engine/vision/analysis_error.hpp"

namespace folio_harbor::image_engine::vision::detail {

inline constexpr std::uint32_t DETAIL_VERSION = 1;
inline constexpr float TILE_FACE_MIN_CONFIDENCE = 0.5f;
inline constexpr double TILE_OVERLAP_LIMIT = 0.3;
inline constexpr int SCAN_PAUSE_CAP_MS = 250;

// Nine half-size tiles at x, y ∈ {0, 0.25, 0.5}, row by row.
[[nodiscard]] std::array<analysis::NormRect, 9> tile_rects();

class DetailedFaceProvider {
public:
    virtual ~DetailedFaceProvider() = default;
    // The faces of every tile, tile after tile, as boxes of the whole photo, ids empty.
    [[nodiscard]] virtual std::expected<std::vector<analysis::DetectedFace>, AnalysisError> detect_tile_faces(
        const std::filesystem::path& path) const = 0;
};

// Intersection over union of two boxes (0 when they do not overlap).
[[nodiscard]] double overlap_ratio(const analysis::NormRect& a, const analysis::NormRect& b);

// The tile faces that are valid, confident and repeat neither an analysis face nor an
// earlier tile face (IoU ≥ 0.3), named "detail_0", "detail_1", ...
[[nodiscard]] std::vector<analysis::DetectedFace> merge_tile_faces(const std::vector<analysis::DetectedFace>& faces,
                                                                   std::vector<analysis::DetectedFace> tile_faces);

}  // namespace folio_harbor::image_engine::vision::detail
