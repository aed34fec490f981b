/*
 * Two chained builders each hold one signals struct, change it through setters that return the
 * builder, and hand out a copy through an implicit conversion. A finished face can therefore go
 * straight into a frame, and a frame straight into a list of signals. Setters overwrite, so the
 * last call on a field wins, while adding faces accumulates. The functions at the end supply the
 * thresholds that such frames are judged with.
 */
#pragma once

// Frames and faces for the decision tests, from a few named fields. The defaults are a sharp,
// well exposed, full-size frame and a large, good, open-eyed face looking straight on, so
// each test sets only what its rule reads.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "culling_engine/signals.hpp"
#include "culling_engine/thresholds.hpp"

namespace folio_harbor::culling_engine::test {

using signals::FaceSignals;
using signals::FrameSignals;

// Setters with optional arguments can also clear a field, which is how a test describes a face
// whose measurement failed.
class Face {
public:
    Face() {
        f_.rect = {0.4, 0.3, 0.2, 0.2};
        f_.confidence = 0.9f;
        f_.quality = 0.8;
        // The pixel width is independent of the box: at() moves and resizes the box but leaves 800
        // here, so a test about small faces has to call px() as well.
        f_.width_px = 800;
        f_.luma = 120;
        f_.eye_sharp = 0.5;
        f_.eye_contrast = 1.0;
        f_.detail = 0.05;
        f_.eye_left = 0.3;
        f_.eye_right = 0.3;
        f_.mouth = 0.1;
        f_.eye_left_preview = 0.3;
        f_.eye_right_preview = 0.3;
    }
    // The box: left, top, width and height (height defaults to the width).
    Face& at(double x, double y, double w, std::optional<double> h = std::nullopt) {
        f_.rect = {x, y, w, h.value_or(w)};
        return *this;
    }
    Face& quality(std::optional<double> q) { return f_.quality = q, *this; }
    Face& px(std::uint32_t w) { return f_.width_px = w, *this; }
    // Close-up and preview openings alike.
    Face& eyes(std::optional<double> left, std::optional<double> right) {
        f_.eye_left = f_.eye_left_preview = left;
        f_.eye_right = f_.eye_right_preview = right;
        return *this;
    }
    Face& eyes(std::optional<double> both) { return eyes(both, both); }
    // Leaves the preview openings as they were, so the two readings of one face can be made to
    // disagree.
    Face& close_up_eyes(std::optional<double> left, std::optional<double> right) {
        f_.eye_left = left;
        f_.eye_right = right;
        return *this;
    }
    Face& preview_eyes(std::optional<double> left, std::optional<double> right) {
        f_.eye_left_preview = left;
        f_.eye_right_preview = right;
        return *this;
    }
    Face& sharp(std::optional<double> eye_sharp, std::optional<double> contrast = 1.0) {
        f_.eye_sharp = eye_sharp;
        // Contrast is dropped together with the sharpness, so this setter never leaves a contrast
        // without a sharpness beside it.
        f_.eye_contrast = eye_sharp ? contrast : std::nullopt;
        return *this;
    }
    Face& detail(std::optional<double> d) { return f_.detail = d, *this; }
    Face& spread(std::optional<double> s) { return f_.detail_spread = s, *this; }
    // An omitted width clears any width set earlier.
    Face& mouth(std::optional<double> opening, std::optional<double> width = std::nullopt) {
        f_.mouth = opening;
        f_.mouth_width = width;
        return *this;
    }
    // Pitch and roll are cleared when omitted, so all wanted angles belong in one call.
    Face& pose(std::optional<double> yaw, std::optional<double> pitch = std::nullopt,
               std::optional<double> roll = std::nullopt) {
        f_.yaw = yaw;
        f_.pitch = pitch;
        f_.roll = roll;
        return *this;
    }
    Face& luma(std::optional<double> l) { return f_.luma = l, *this; }
    Face& glasses(std::optional<double> rim) { return f_.glasses = rim, *this; }
    Face& embedding(std::vector<float> e) { return f_.embedding = std::move(e), *this; }
    // Returns a copy; the builder can be changed and converted again without touching faces
    // already handed out.
    operator FaceSignals() const { return f_; }

private:
    FaceSignals f_;
};

class Frame {
public:
    // Frames built without arguments share name and time, so a test that depends on the order or
    // spacing of shots must pass its own times. A null time stands for a frame without a capture
    // date.
    explicit Frame(std::string name = "F0001.JPG", std::optional<double> time = 1000.0) {
        f_.name = std::move(name);
        f_.size = 1'000'000;
        f_.modified_ms = 1'700'000'000'000;
        f_.has_jpeg = true;
        f_.capture_time = time;
        f_.width = 1616;
        f_.height = 1080;
        // Kept apart from width and height: size() does not change it, long_edge() does.
        f_.source_long_edge = 6000;
        f_.luma_mean = 120;
        f_.blown = 0.01;
        f_.luma_range = 200;
        f_.sharpest_tile = 200;
    }
    Frame& time(std::optional<double> t) { return f_.capture_time = t, *this; }
    Frame& modified_ms(std::int64_t ms) { return f_.modified_ms = ms, *this; }
    // A four-number print whose distance to print(b) is |a - b|.
    Frame& print(double a) { return f_.feature_print = std::vector<float>{static_cast<float>(a), 0, 0, 0}, *this; }
    // Takes a whole print of any length, or none; a plain number picks the overload above.
    Frame& print(std::optional<std::vector<float>> p) { return f_.feature_print = std::move(p), *this; }
    Frame& body(std::optional<std::string> b) { return f_.body = std::move(b), *this; }
    Frame& focal(std::optional<std::uint32_t> mm) { return f_.focal_35mm = mm, *this; }
    Frame& iso(std::optional<std::uint32_t> iso) { return f_.iso = iso, *this; }
    Frame& size(std::uint32_t w, std::uint32_t h) { return f_.width = w, f_.height = h, *this; }
    Frame& long_edge(std::uint32_t px) { return f_.source_long_edge = px, *this; }
    Frame& luma(double mean, std::optional<double> range) { return f_.luma_mean = mean, f_.luma_range = range, *this; }
    Frame& blown(double b) { return f_.blown = b, *this; }
    Frame& tile(std::optional<double> t) { return f_.sharpest_tile = t, *this; }
    Frame& error(std::optional<std::string> e) { return f_.error = std::move(e), *this; }
    // Faces keep the order of the calls, and that position is the index by which reads, risks and
    // hints name a face.
    Frame& face(const FaceSignals& face) { return f_.faces.push_back(face), *this; }
    Frame& no_faces() { return f_.faces.clear(), *this; }
    operator FrameSignals() const { return f_; }

private:
    FrameSignals f_;
};

// Without a second argument the learned steps are value-initialised, and the series distance is
// the default one.
inline thresholds::Thresholds preset(thresholds::Strictness s, thresholds::Learned learned = {}) {
    return thresholds::Thresholds::make(s, thresholds::kDefaultSeriesDist).with_learned(learned);
}
inline thresholds::Thresholds balanced() { return preset(thresholds::Strictness::balanced); }

}  // namespace folio_harbor::culling_engine::test
