#include "image_engine/photo_analysis.hpp"

#include <algorithm>
#include <cmath>

namespace folio_harbor::image_engine::analysis {

using json::field;

const json::Fields<NormRect>& json_record(json::Tag<NormRect>) {
    static const json::Fields<NormRect> fields{
        "NormRect",
        field("x", &NormRect::x),
        field("y", &NormRect::y),
        field("width", &NormRect::width),
        field("height", &NormRect::height),
    };
    return fields;
}

const json::Fields<DetectedFace>& json_record(json::Tag<DetectedFace>) {
    static const json::Fields<DetectedFace> fields{
        "DetectedFace",
        field("id", &DetectedFace::id),
        field("rect", &DetectedFace::rect),
        field("confidence", &DetectedFace::confidence),
    };
    return fields;
}

const json::Fields<PhotoAnalysis>& json_record(json::Tag<PhotoAnalysis>) {
    static const json::Fields<PhotoAnalysis> fields{
        "PhotoAnalysis",
        json::field_with_default("faces", &PhotoAnalysis::faces),
        json::field_with_default("detailedFaces", &PhotoAnalysis::detailed_faces),
    };
    return fields;
}

namespace {

bool usable(const DetectedFace& face) {
    const NormRect& r = face.rect;
    constexpr double kSlack = 0.000001;
    return face.confidence >= 0.5f && std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) &&
           std::isfinite(r.height) && r.x >= -kSlack && r.y >= -kSlack && r.x + r.width <= 1 + kSlack &&
           r.y + r.height <= 1 + kSlack && r.width > 0 && r.height > 0;
}

}  // namespace

std::vector<const DetectedFace*> PhotoAnalysis::main_faces() const {
    std::vector<const DetectedFace*> candidates;
    for (const auto* list : {&faces, &detailed_faces})
        for (const auto& face : *list)
            if (usable(face)) candidates.push_back(&face);
    if (candidates.empty()) return candidates;
    double tallest = 0;
    for (const auto* face : candidates) tallest = std::max(tallest, face->rect.height);
    std::vector<const DetectedFace*> tall;
    for (const auto* face : candidates)
        if (face->rect.height >= 0.6 * tallest) tall.push_back(face);
    std::vector<const DetectedFace*> inner;
    for (const auto* face : tall) {
        const NormRect& r = face->rect;
        if (std::min(r.x, 1 - (r.x + r.width)) >= 0.25 * r.width) inner.push_back(face);
    }
    return inner.size() >= 2 ? inner : tall;
}

}  // namespace folio_harbor::image_engine::analysis
