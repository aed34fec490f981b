/*
 * Lays out the scan tiles and merges the faces found in them. merge_tile_faces drops unusable
 * boxes first, then repeats, as measured by overlap_ratio, and numbers what is left.
 */
#include "image_engine/vision/detail.hpp"

#include <algorithm>
#include <cmath>

namespace folio_harbor::image_engine::vision::detail {

using analysis::DetectedFace;
using analysis::NormRect;

std::array<NormRect, 9> tile_rects() {
    std::array<NormRect, 9> tiles{};
    // Neighbouring tiles share half their side, so a face up to 0.25 wide and high lies whole in
    // at least one tile.
    for (std::size_t i = 0; i < 9; ++i) tiles[i] = {0.25 * double(i % 3), 0.25 * double(i / 3), 0.5, 0.5};
    return tiles;
}

double overlap_ratio(const NormRect& t, const NormRect& f) {
    const double w = std::min(t.x + t.width, f.x + f.width) - std::max(t.x, f.x);
    const double h = std::min(t.y + t.height, f.y + f.height) - std::max(t.y, f.y);
    if (!(w > 0) || !(h > 0)) return 0;
    const double intersection = w * h;
    if (!(intersection > 0)) return 0;
    // Two 0.2 × 0.2 boxes shifted sideways by 0.1 share 0.02 of a union of 0.06: the ratio 0.33
    // passes TILE_OVERLAP_LIMIT, so they count as one face.
    const double uni =
        std::max(f.width, 0.0) * std::max(f.height, 0.0) + std::max(t.width * t.height, 0.0) - intersection;
    if (!(uni > 0)) return 0;
    return intersection / uni;
}

namespace {

bool valid_tile_face(const DetectedFace& face) {
    const NormRect& r = face.rect;
    // The slack of 0.000001 lets boxes that touch the picture's edge survive rounding.
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height) &&
           r.width > 0 && r.height > 0 && r.x >= -0.000001 && r.y >= -0.000001 && r.x + r.width <= 1.000001 &&
           r.y + r.height <= 1.000001 && std::isfinite(face.confidence) && face.confidence >= TILE_FACE_MIN_CONFIDENCE;
}

bool repeats_any(const DetectedFace& face, const std::vector<DetectedFace>& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](const DetectedFace& f) { return overlap_ratio(face.rect, f.rect) >= TILE_OVERLAP_LIMIT; });
}

}  // namespace

std::vector<DetectedFace> merge_tile_faces(const std::vector<DetectedFace>& faces,
                                           std::vector<DetectedFace> tile_faces) {
    std::vector<DetectedFace> result;
    for (DetectedFace& face : tile_faces) {
        // Of two tile faces that repeat each other the earlier wins, whatever their confidence.
        if (!valid_tile_face(face) || repeats_any(face, faces) || repeats_any(face, result)) continue;
        result.push_back(std::move(face));
    }
    // Ids are given after the filter, so their numbers have no gaps.
    for (std::size_t i = 0; i < result.size(); ++i) result[i].id = "detail_" + std::to_string(i);
    return result;
}

}  // namespace folio_harbor::image_engine::vision::detail
