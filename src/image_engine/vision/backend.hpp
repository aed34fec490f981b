#pragma once

// The interface between the vision layer and the code that finds faces, landmarks, capture
// quality, salient regions and feature prints in pixels. Header only and free of the rest
// of the program, so that the OpenCV and dlib backend can live in a module of its own that
// is loaded at the first analysis (no binary pays for those libraries at start).
//
// Boxes are fractions of the given picture, origin top left; landmark points are pixels of
// the picture. Pictures are upright 8-bit RGB rows without padding beyond `stride`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace folio_harbor::image_engine::vision {

struct RgbView {
    const std::uint8_t* pixels = nullptr;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t stride = 0;  // bytes per row, at least 3 × width
};

struct BackendBox {
    double x = 0, y = 0, width = 0, height = 0;
};

struct BackendPoint {
    double x = 0, y = 0;
};

struct BackendFace {
    BackendBox box;
    float confidence = 0;
    std::optional<double> roll, yaw, pitch;  // radians
    std::optional<double> quality;           // 0..1
    // Landmark regions, in pixels of the picture; empty without landmarks. `left_eye` is
    // the eye on the left of the picture.
    std::vector<BackendPoint> left_eye, right_eye, outer_lips, inner_lips;
};

struct BackendRequest {
    bool faces = false;
    bool landmarks = false;  // with `faces`: landmarks, pose and quality of each face
    bool print = false;
    bool saliency = false;
    std::size_t max_faces = 64;
    // Faces are searched only inside this box of the picture (and reported in the whole
    // picture's fractions).
    std::optional<BackendBox> region;
    // The long edge faces are searched at (the picture is resized to it, enlarged at most
    // twice); a larger one finds smaller faces at more cost.
    double detect_long_edge = 1000;
    // Above 0: the HOG detector looks for faces up to this share of the picture's long edge
    // only, so a pass for the faces too small for an earlier one skips its coarse scales.
    double largest_hog_face = 0;
    // The cascades run only when the HOG detector has found a face: for a caller that looks
    // again over a larger picture, with every detector, when it has found none.
    bool cascades_with_hog_face = false;
    // Above 0: the profile cascade looks for faces of this share of the picture's long edge
    // and larger only (never below its own smallest window), for a pass whose smaller faces
    // no caller counts.
    double smallest_profile_face = 0;
    // Boxes (fractions of the picture) where the caller expects a face, such as one the
    // frames around it in a burst hold: a face HOG scores weakly there is taken on a lower
    // score of the levelled check than elsewhere.
    std::vector<BackendBox> expected_faces;
};

struct BackendResult {
    std::vector<BackendFace> faces;
    std::optional<std::vector<float>> print;
    std::optional<BackendBox> saliency;
};

enum class BackendFailureKind { Unavailable, BadImage, RequestFailed };

struct BackendFailure {
    BackendFailureKind kind = BackendFailureKind::RequestFailed;
    std::string text;
};

using BackendOutcome = std::expected<BackendResult, BackendFailure>;

// The dominant near-horizontal line of a picture: its angle in radians (x right, y down, so
// a line lower at its right end is positive) and the share of line length that agrees.
struct BackendHorizon {
    double angle = 0;
    float confidence = 0;
};

using HorizonOutcome = std::expected<std::optional<BackendHorizon>, BackendFailure>;

class VisionBackend {
public:
    virtual ~VisionBackend() = default;
    // A short name of the backend ("opencv-dlib", "fake").
    [[nodiscard]] virtual std::string id() const = 0;
    // What decides its results besides the code: library versions, model files' sizes.
    [[nodiscard]] virtual std::string version_text() const = 0;
    // Whole-picture analysis. Safe to call from several threads at once.
    [[nodiscard]] virtual BackendOutcome analyse(const RgbView& picture, const BackendRequest& request) const = 0;
    // Landmarks (with pose and quality) of the one face in `face` and, when asked, that
    // face's print (who it is: near for one person's faces, 0.6 and more apart for two
    // people's); `faces` holds that one face, or none when no landmarks were found.
    [[nodiscard]] virtual BackendOutcome closeup(const RgbView& picture, const BackendBox& face, bool print) const = 0;
    // The eyes an eye detector finds in an upright grey picture of one eye and its surround
    // (8-bit, `stride` bytes a row): boxes as fractions of the picture. The detector is
    // trained on open eyes; a backend without one fails, and callers then leave it out.
    [[nodiscard]] virtual std::expected<std::vector<BackendBox>, BackendFailure> find_eyes(
        const std::uint8_t* /*grey*/, std::size_t /*width*/, std::size_t /*height*/, std::size_t /*stride*/) const {
        return std::unexpected(BackendFailure{BackendFailureKind::RequestFailed, "no eye detector"});
    }
    // The picture's horizon, none when no line qualifies; a backend without a detector fails.
    [[nodiscard]] virtual HorizonOutcome horizon(const RgbView& /*picture*/) const {
        return std::unexpected(BackendFailure{BackendFailureKind::RequestFailed, "no horizon detector"});
    }
};

// The symbol a backend module exports: makes its backend, or says why it cannot.
using CreateBackendFunction = VisionBackend* (*)(std::string* failure);
inline constexpr const char* kCreateBackendSymbol = "corvane_create_vision_backend";

}  // namespace folio_harbor::image_engine::vision
