#pragma once

// What frame measuring asks of the vision layer, on pictures already decoded: the faces of
// a whole frame (box, confidence, pose, capture quality, eye and mouth measures, and the
// frame's feature print), and for a crop around one face its landmarks and the face's
// print. Pictures come in their stored orientation with their EXIF orientation; boxes are
// fractions of the upright picture, origin top left.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "image_engine/photo_analysis.hpp"
#include "image_engine/vision/analysis_error.hpp"
#include "image_engine/vision/backend.hpp"
#include "image_io/culling_image.hpp"

namespace folio_harbor::image_engine::vision::cull {

using analysis::NormRect;

struct FaceOpenings {
    std::optional<double> left_eye;
    std::optional<double> right_eye;
    std::optional<double> mouth;
    std::optional<double> mouth_width;
    std::optional<NormRect> left_eye_box;
    std::optional<NormRect> right_eye_box;
    // This backend's landmarks carry no confidence: always absent.
    std::optional<double> confidence;
};

struct VisionFace {
    std::optional<double> roll, yaw, pitch, quality;
    FaceOpenings openings;
    NormRect rect;
    float confidence = 0;
};

struct VisionPreview {
    std::vector<VisionFace> faces;  // largest box first
    std::optional<std::vector<float>> print;
};

struct VisionCloseup {
    FaceOpenings openings;
    std::optional<std::vector<float>> print;
};

// (width, height) after the orientation; exchanged for 5 to 8.
[[nodiscard]] std::pair<double, double> upright_size(const image_io::CgImage& picture, int orientation);

// Faces are searched with the picture at a long edge of `detect_long_edge` px (enlarged at
// most twice): 1,000 finds faces from about 80 px of that size up. `scan` narrows the
// detectors' work for a caller that searches in two passes (BackendRequest's fields).
struct FaceScan {
    double largest_hog_face = 0;
    bool cascades_with_hog_face = false;
    // Above 0: the profile cascade looks for faces of this share of the picture's long edge
    // and larger only (never below its own smallest window), for a pass whose smaller faces
    // no caller counts.
    double smallest_profile_face = 0;
    // Boxes of the upright picture where a face is expected (BackendRequest's field).
    std::vector<NormRect> expected_faces;
    // Faces are searched inside this box of the upright picture only (BackendRequest's field).
    std::optional<NormRect> region;
};
[[nodiscard]] std::expected<VisionPreview, AnalysisError> preview(const image_io::CgImage& picture, int orientation,
                                                                  std::size_t max_faces, bool with_print,
                                                                  double detect_long_edge = 1000,
                                                                  const FaceScan& scan = {});
[[nodiscard]] std::expected<VisionCloseup, AnalysisError> closeup(const image_io::CgImage& picture, int orientation,
                                                                  const NormRect& face);

// The eyes the backend's eye detector finds in an upright grey picture of one eye and its
// surround (boxes as fractions of it); none when the backend has no eye detector or the
// picture cannot be searched.
[[nodiscard]] std::optional<std::vector<NormRect>> eyes_in(const image_io::GrayBitmap& upright);

// The height of the points across their own long axis relative to its length (an open eye
// gives more than a closed one); none for fewer than 4 points or no extent.
[[nodiscard]] std::optional<double> opening(std::span<const BackendPoint> points);
// The eye, mouth and eye-box measures of one face's landmark points (pixels of a picture
// W × H).
[[nodiscard]] FaceOpenings openings_of(const BackendFace& face, double width, double height);

}  // namespace folio_harbor::image_engine::vision::cull
