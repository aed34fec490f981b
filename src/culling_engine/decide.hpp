#pragma once

// Keep, review or reject for every frame of a shoot: the capture order, the face predicates,
// the same-moment and same-picture tests that cut the shoot into series, one frame's level
// with its reasons, and the verdicts with the frames' places in their series. Pure
// functions: no state, no failure; every list returned is new.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "culling_engine/scene.hpp"
#include "culling_engine/signals.hpp"
#include "culling_engine/thresholds.hpp"
#include "json/record.hpp"

namespace folio_harbor::culling_engine::decide {

using scene::FaceRead;
using scene::SceneRead;
using signals::FaceSignals;
using signals::FrameSignals;
using thresholds::Thresholds;

// In ranking order: keep is preferred over review over reject.
enum class Level : std::uint8_t { reject, review, keep };

enum class Reason : std::uint8_t {
    blur,
    eyes_closed,
    eyes_closed_context,
    eyes_half_closed,
    soft_face,
    soft_frame,
    blown,
    face_dark,
    misfire,
    unreadable,
    // The whole frame is nearly black (at most `misfire_dark_luma` on average) yet no
    // misfire: never kept without a look.
    frame_dark,
};

enum class RiskKind : std::uint8_t { eyes_half, eyes_soft, mouth };

// A warning on one face: its index in the frame's faces.
struct Risk {
    std::size_t face = 0;
    RiskKind kind = RiskKind::eyes_half;
    friend bool operator==(const Risk&, const Risk&) = default;
};

struct Verdict {
    std::vector<Reason> reasons;
    std::vector<Risk> risks;
    std::vector<FaceRead> faces;
    double score = 0;
    std::uint32_t series = 0;
    std::uint32_t series_size = 0;
    std::uint32_t rank = 0;
    // Not a reject, and a note that an edit can mend (soft face or frame, blown, dark face).
    bool needs_edit = false;
    // First in its series ranking and not a reject.
    bool series_best = false;
    bool sharpness_unread = false;
    Level level = Level::review;
    // Coarse quality class, 0 to 5.
    std::uint8_t tier = 0;
    friend bool operator==(const Verdict&, const Verdict&) = default;
};

// The time of a frame in seconds: its capture time, else its modification time.
double frame_time(const FrameSignals& frame);

// Frames of one camera and lens setting this close in time are one burst (bursts run at a
// few frames a second), whatever series their faces put them in.
inline constexpr double kBurstSeconds = 1.5;

// The close-up opening at or below which a face counts as closed where its person's blur
// reference and its scene's sharpness reference are read: the balanced preset's closed bound,
// in every preset. Which faces are open is a fact of the faces; a stricter preset's wider
// bound (0.11) took narrow-eyed open faces out of those references, so that strict read
// blurred frames sharper, or their scene less sharp, than balanced, and kept frames balanced
// rejected for blur.
double reference_closed_opening();

// Frame indices by time (total order of doubles), then name bytes; stable.
std::vector<std::size_t> capture_order(std::span<const FrameSignals> frames);

// Indices of the faces good and large enough to be judged, in face order.
std::vector<std::size_t> judged_faces(std::span<const FaceSignals> faces, const Thresholds& t);

// Indices of the faces whose motion smear is beyond doubt, else empty.
std::vector<std::size_t> smeared_faces(std::span<const FaceSignals> faces, const Thresholds& t);

// The largest normalised eye sharpness over the judged faces, the lit ones only where a lit face
// has one; absent when none has one.
std::optional<double> frame_sharpness(const FrameSignals& frame, const Thresholds& t);

// Whether a face is too dark for its eye crop's edges to stand above the grain: at or under
// thresholds::kDarkFaceLuma, as measuring reads it, whatever the photographer's learned steps.
bool dark_face(const FaceSignals& face);

// The largest of the judged faces' sharpness (`sharp(i)` for face i), over the lit faces where
// one of them has a value: a dark face's eye crop reads its grain's steep steps as edges, so it
// reads sharp however defocused, and must not lift a frame whose lit faces read blurred.
template <typename Sharp>
std::optional<double> judged_sharpness(const FrameSignals& frame, std::span<const std::uint32_t> judged,
                                       Sharp&& sharp) {
    std::optional<double> lit, any;
    for (std::uint32_t i : judged) {
        const std::optional<double> s = sharp(i);
        if (!s) continue;
        any = any ? std::max(*any, *s) : *s;
        if (!dark_face(frame.faces[i])) lit = lit ? std::max(*lit, *s) : *s;
    }
    return lit ? lit : any;
}

// A face's eye sharpness normalised by its eye contrast and by the noise of its frame's ISO.
std::optional<double> normalised_eye_sharpness(const FaceSignals& face, const FrameSignals& frame, const Thresholds& t);

// The largest eye opening of a face (close-up and preview), an absent one counting as open.
double maximal_opening(const FaceSignals& face);

// Euclidean distance of two prints, accumulated in double; +infinity when the lengths
// differ or the first is empty.
double print_distance(std::span<const float> a, std::span<const float> b);

// Two frames show the same moment (`a` the earlier one or the series anchor).
bool same_moment(const FrameSignals& a, const FrameSignals& b, const Thresholds& t);

// Two frames are the same picture (nearly identical, face for face).
bool same_picture(const FrameSignals& a, const FrameSignals& b, const Thresholds& t);

// The series id of each frame, in capture order (`order` as capture_order gives it).
std::vector<std::uint32_t> series_ids(std::span<const FrameSignals> frames, std::span<const std::size_t> order,
                                      const Thresholds& t);

// Whether a frame reads as a misfire: no faces, a narrow luma range and a flat or dark picture.
bool misfire(const FrameSignals& frame, const Thresholds& t);

// One frame's level and reasons, with its scene read.
std::pair<Level, std::vector<Reason>> classify(const FrameSignals& frame, const SceneRead& read, const Thresholds& t);

// Each face's pitch over its person's usual pitch in the shoot, as decide reads a look down
// (absent where the shoot shows too few of the person's faces), per frame in input order.
using PitchesOverUsual = std::vector<std::vector<std::optional<double>>>;

// One verdict per frame, in input order; empty for no frames. With `pitches`, also each
// face's pitch over its person's usual.
std::vector<Verdict> decide(std::span<const FrameSignals> frames, const Thresholds& t,
                            PitchesOverUsual* pitches = nullptr);

const json::EnumNames<Level>& json_enum(json::Tag<Level>);
const json::EnumNames<Reason>& json_enum(json::Tag<Reason>);
const json::EnumNames<RiskKind>& json_enum(json::Tag<RiskKind>);
const json::Fields<Risk>& json_record(json::Tag<Risk>);
const json::Fields<Verdict>& json_record(json::Tag<Verdict>);

}  // namespace folio_harbor::culling_engine::decide
