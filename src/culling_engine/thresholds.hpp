#pragma once

// Every constant the culling engine's judgement uses, in one record: the strictness
// preset sets the five bounds that differ between presets, the series distance scales the
// same-moment tolerances, and the steps learned from the photographer's marks shift the
// five learnable bounds.

#include <cstdint>
#include <map>
#include <string>

#include "json/record.hpp"

namespace folio_harbor::culling_engine::thresholds {

enum class Strictness : std::uint8_t { strict = 0, balanced = 1, lenient = 2 };

// "strict", "balanced", "lenient"; also read from {"balanced": null}.
const json::EnumNames<Strictness>& json_enum(json::Tag<Strictness>);

// Signed steps per family; positive relaxes it (fewer frames flagged), negative tightens it.
struct Learned {
    std::int8_t blur = 0;
    std::int8_t eyes = 0;
    std::int8_t exposure = 0;

    friend bool operator==(const Learned&, const Learned&) = default;
};

// Keys blur, eyes, exposure, all required.
const json::Fields<Learned>& json_record(json::Tag<Learned>);

// The learning-data map: written in ascending key order; of a key read twice the later wins.
using LearnedMap = std::map<std::string, Learned>;

// The face luma at or under which a face is too dark for its eyes' edges to be read by their
// width (decide::dark_face): the dark face bound of every preset, before any learned exposure
// step. A step moves the faceDark note (dark_face_luma), not how a face's focus is read.
inline constexpr double kDarkFaceLuma = 40.0;

struct Thresholds {
    double min_face_quality = 0.15;
    std::uint64_t crowd_faces = 6;
    double tile_scan_face_px = 80.0;
    double same_person_dist = 0.6;
    double person_position_tolerance = 1.5;
    double pose_tolerance = 0.35;
    std::uint64_t min_face_samples = 2;
    double frontal_yaw = 0.8;
    double half_eye_ratio = 0.85;
    double closed_eye_ratio = 0.45;
    double soft_eyes_ratio = 0.5;
    double talking_mouth_rise = 0.12;
    double talking_width_ratio = 1.08;
    double iso_noise_factor = 1.4;
    double blur_sharpness = 0.06;
    double relative_sharpness = 0.5;
    double soft_face_sharpness = 0.10;
    double smear_detail = 0.015;
    double soft_frame_tile = 30.0;
    double scene_window_seconds = 20.0;
    double scene_dist = 0.35;
    std::uint64_t min_scene_frames = 2;
    double eyes_closed_opening = 0.075;
    double eyes_half_opening = 0.08;
    double mouth_open = 0.5;
    double pitch_away = 0.2;
    double yaw_away = 0.6;
    double roll_away = 0.35;
    double neighbour_factor = 1.3;
    double blown_fraction = 0.25;
    double dark_face_luma = kDarkFaceLuma;
    double misfire_tile = 30.0;
    double misfire_luma_range = 50.0;
    double misfire_dark_luma = 25.0;
    double misfire_flat_tile = 8.0;
    double series_gap_seconds = 5.0;
    double series_dist = 0.2;
    double face_position_tolerance = 0.25;
    double face_size_tolerance = 0.15;
    double tolerance_scale = 1.5;
    double smeared_dist = 0.85;
    double twin_mouth_tolerance = 0.08;
    double twin_pose_tolerance = 0.12;
    std::uint64_t min_class_examples = 20;
    double suggest_probability = 0.55;
    std::uint64_t min_votes = 8;
    double vote_share = 0.75;
    double blur_step_sharpness = 0.01;
    double blur_step_tile = 5.0;
    double eyes_step = 0.01;
    double exposure_step_luma = 5.0;
    double exposure_step_blown = 0.05;
    std::uint64_t measure_threads_large = 4;
    std::uint64_t measure_threads_small = 2;
    std::uint32_t min_face_px = 150;
    std::uint32_t full_size_long_edge = 3000;
    std::uint32_t iso_limit = 250;
    std::int8_t learn_bound = 2;

    // The record of a preset at a series distance (the default is 0.2).
    [[nodiscard]] static Thresholds make(Strictness strictness, double series_dist);
    // A copy with the five learnable bounds shifted by the steps, each clamped to
    // -learn_bound..learn_bound.
    [[nodiscard]] Thresholds with_learned(const Learned& learned) const;

    friend bool operator==(const Thresholds&, const Thresholds&) = default;
};

// The default series distance of a session.
inline constexpr double kDefaultSeriesDist = 0.2;

// The sharpness at or under which a scene's frame reads blurred itself, so that its scene's
// reference is read among the others (scene.cpp): the balanced preset's blur bound, in every
// preset. With each preset's own bound a stricter preset counted more untouched frames as
// blurred and read its reference lower, and so kept a blur the balanced preset rejects.
inline constexpr double kSceneBlurSharpness = 0.06;

// Every field under its own (snake_case) name, in declaration order.
const json::Fields<Thresholds>& json_record(json::Tag<Thresholds>);

}  // namespace folio_harbor::culling_engine::thresholds
