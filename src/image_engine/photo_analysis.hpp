#pragma once

// The face part of a photo's analysis: the faces found in it, as rectangles in fractions of
// the photo (the space of an image element's crop), and the choice of the faces that matter
// for layout. The preflight's face checks read it; the analysis itself fills it.

#include <string>
#include <vector>

#include "json/record.hpp"

namespace folio_harbor::image_engine::analysis {

// x, y, width, height as fractions of the photo's width and height; origin top left.
struct NormRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const NormRect&, const NormRect&) = default;
};

struct DetectedFace {
    std::string id;
    NormRect rect;
    float confidence = 0;
    friend bool operator==(const DetectedFace&, const DetectedFace&) = default;
};

struct PhotoAnalysis {
    std::vector<DetectedFace> faces;
    std::vector<DetectedFace> detailed_faces;

    // The faces that matter for layout, from `faces` then `detailed_faces`: confident (at
    // least 0.5) with a rectangle inside the photo; of those the ones at least 0.6 times
    // as tall as the tallest; of those the ones at least a quarter of their width from the
    // nearer side edge, when that leaves two or more, else the height-filtered list.
    [[nodiscard]] std::vector<const DetectedFace*> main_faces() const;

    friend bool operator==(const PhotoAnalysis&, const PhotoAnalysis&) = default;
};

const json::Fields<NormRect>& json_record(json::Tag<NormRect>);
const json::Fields<DetectedFace>& json_record(json::Tag<DetectedFace>);
const json::Fields<PhotoAnalysis>& json_record(json::Tag<PhotoAnalysis>);

}  // namespace folio_harbor::image_engine::analysis
