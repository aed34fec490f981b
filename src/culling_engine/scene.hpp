#pragma once

// Each frame read against its scene: the frames shot within a time window around it. A
// face is compared with the same person in the neighbouring frames (eye opening, eye
// sharpness, capture quality, mouth), and the frame gets three scene-level values. Pure
// functions: no state, no failure; every list returned is new.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "culling_engine/signals.hpp"
#include "culling_engine/thresholds.hpp"
#include "json/record.hpp"

namespace folio_harbor::culling_engine::scene {

using signals::FaceSignals;
using signals::FrameSignals;
using thresholds::Thresholds;

enum class EyeState : std::uint8_t { open, half, closed };

// One face of a frame against the same person in its scene. A face that is not judged has
// every option absent and both flags false.
struct FaceRead {
    // The face's eye opening over the person's usual opening in the scene, at most 1.0.
    std::optional<double> eye_ratio;
    // The face's normalised eye sharpness over the median of the person's in the scene.
    std::optional<double> sharp_ratio;
    // The face's capture quality over the person's best in the scene.
    std::optional<double> quality_ratio;
    bool judged = false;
    // The mouth is caught mid-speech.
    bool talking = false;
    std::optional<EyeState> eyes;
    friend bool operator==(const FaceRead&, const FaceRead&) = default;
};

// One frame against its scene.
struct SceneRead {
    // Median eye sharpness of the frame's look-alike neighbours, those without smear when they
    // are enough; a neighbour with every eye closed counts no higher than the sharpest open
    // eye of the scene or the frame's own reading by its face detail.
    std::optional<double> scene_sharpness;
    // Median face detail of same-moment neighbours without smear (frames with smeared faces only).
    std::optional<double> sibling_detail;
    std::vector<FaceRead> faces;
    // A face reads closed and some neighbour is the same picture with no half or closed eyes.
    bool open_twin = false;
    friend bool operator==(const SceneRead&, const SceneRead&) = default;
};

// A face of a neighbouring frame matched to a face: (frame index, face index).
using FaceMatch = std::pair<std::size_t, std::size_t>;

// One read per frame, in input order; empty for no frames.
std::vector<SceneRead> scenes(std::span<const FrameSignals> frames, const Thresholds& t);

// The scene of frame `index`: the frames before it in capture order, nearest first, while
// within the scene window of its time, then the frames after it the same way. Empty when the
// index is out of range.
std::vector<std::size_t> scenes_of(std::span<const FrameSignals> frames, std::size_t index, const Thresholds& t);

// The same person as face `face` of frame `index` in the frames of `scene`, in scene order:
// at most one face per neighbour. Empty when the face is not judged or out of range.
std::vector<FaceMatch> reads_of(std::span<const FrameSignals> frames, std::size_t index, std::size_t face,
                                std::span<const std::size_t> scene, const Thresholds& t);

// The median of the values (sorted in the total order of doubles, linear between the two
// middle values); absent for no values.
std::optional<double> quantile(std::span<const double> values);

const json::EnumNames<EyeState>& json_enum(json::Tag<EyeState>);
const json::Fields<FaceRead>& json_record(json::Tag<FaceRead>);
const json::Fields<SceneRead>& json_record(json::Tag<SceneRead>);

}  // namespace folio_harbor::culling_engine::scene
