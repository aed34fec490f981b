/*
 * Builds the table of numeric bounds that judging reads and describes it, the learned steps and
 * the strictness names for JSON. A table begins with the member defaults; make then overwrites the
 * bounds that depend on strictness and series distance, and with_learned returns a shifted copy of
 * the result. Learned steps therefore come last, since make starts from a fresh record and would
 * drop them.
 */
#include "culling_engine/thresholds.hpp"

#include <algorithm>
#include <array>

namespace folio_harbor::culling_engine::thresholds {

const json::EnumNames<Strictness>& json_enum(json::Tag<Strictness>) {
    // Built on the first call, under the language's guard for static locals, so callers on several
    // threads can share the returned reference.
    static const json::EnumNames<Strictness> names{
        "Strictness",
        {{Strictness::strict, "strict"}, {Strictness::balanced, "balanced"}, {Strictness::lenient, "lenient"}},
        json::EnumUnitForm::null_only};
    return names;
}

const json::Fields<Learned>& json_record(json::Tag<Learned>) {
    static const json::Fields<Learned> fields{
        "Learned",
        json::field("blur", &Learned::blur),
        json::field("eyes", &Learned::eyes),
        json::field("exposure", &Learned::exposure),
    };
    return fields;
}

Thresholds Thresholds::make(Strictness strictness, double series_dist) {
    // The five preset-dependent bounds, indexed strict, balanced, lenient.
    static constexpr std::array<double, 3> kBlurSharpness{0.08, 0.06, 0.05};
    // Ties the balanced blur bound to the constant used for scene references: changing one without
    // the other stops the build.
    static_assert(kBlurSharpness[1] == kSceneBlurSharpness);
    static constexpr std::array<double, 3> kRelativeSharpness{0.6, 0.5, 0.4};
    static constexpr std::array<double, 3> kSoftFaceSharpness{0.12, 0.10, 0.08};
    static constexpr std::array<double, 3> kEyesClosedOpening{0.11, 0.075, 0.06};
    // Under strict and lenient the two eye bounds coincide; balanced leaves a band between them,
    // from 0.075 to 0.08.
    static constexpr std::array<double, 3> kEyesHalfOpening{0.11, 0.08, 0.06};
    // The enumerator's value is the index, so the order of the arrays must follow that of the
    // enum. A value above 2, possible through a cast, reads the lenient entry instead of running
    // past the end.
    const auto i = std::min<std::size_t>(static_cast<std::size_t>(strictness), 2);

    Thresholds t;
    t.blur_sharpness = kBlurSharpness[i];
    t.relative_sharpness = kRelativeSharpness[i];
    t.soft_face_sharpness = kSoftFaceSharpness[i];
    t.eyes_closed_opening = kEyesClosedOpening[i];
    t.eyes_half_opening = kEyesHalfOpening[i];
    // At the default distance k is 1 and the four tolerances equal the member defaults. At 0.3, k
    // is 1.5 and the face position tolerance grows from 0.25 to 0.375.
    const double k = series_dist / kDefaultSeriesDist;
    t.series_dist = series_dist;
    t.face_position_tolerance = 0.25 * k;
    t.face_size_tolerance = 0.15 * k;
    t.twin_mouth_tolerance = 0.08 * k;
    t.twin_pose_tolerance = 0.12 * k;
    return t;
}

Thresholds Thresholds::with_learned(const Learned& learned) const {
    // std::clamp requires its low bound not to exceed its high one, so a negative learn_bound
    // counts as 0, which cancels the steps.
    const int bound = std::max<int>(learn_bound, 0);
    const auto clamp = [bound](std::int8_t step) { return static_cast<double>(std::clamp<int>(step, -bound, bound)); };
    const double b = clamp(learned.blur);
    const double e = clamp(learned.eyes);
    const double x = clamp(learned.exposure);
    // The shift starts from this record's own values, so calling this on an already shifted copy
    // shifts it again.
    Thresholds t = *this;
    // Balanced with a blur step of 5 clamps to 2: the face bound goes from 0.10 to 0.08 and the
    // tile bound from 30 to 20.
    t.soft_face_sharpness -= blur_step_sharpness * b;
    t.soft_frame_tile -= blur_step_tile * b;
    // The closed-eye bound stays at its preset, so the half-closed one moves relative to it.
    t.eyes_half_opening -= eyes_step * e;
    // The signs differ because relaxing means raising this bound but lowering the luma one. A step
    // of -2 gives 0.15 and 50 from the defaults 0.25 and 40.
    t.blown_fraction += exposure_step_blown * x;
    t.dark_face_luma -= exposure_step_luma * x;
    return t;
}

const json::Fields<Thresholds>& json_record(json::Tag<Thresholds>) {
// Key and member pointer come from one name, so they cannot disagree; renaming a member also
// renames its JSON key.
#define CORVANE_THRESHOLD(name) json::field(#name, &Thresholds::name)
    static const json::Fields<Thresholds> fields{
        "Thresholds",
        CORVANE_THRESHOLD(min_face_quality),
        CORVANE_THRESHOLD(crowd_faces),
        CORVANE_THRESHOLD(tile_scan_face_px),
        CORVANE_THRESHOLD(same_person_dist),
        CORVANE_THRESHOLD(person_position_tolerance),
        CORVANE_THRESHOLD(pose_tolerance),
        CORVANE_THRESHOLD(min_face_samples),
        CORVANE_THRESHOLD(frontal_yaw),
        CORVANE_THRESHOLD(half_eye_ratio),
        CORVANE_THRESHOLD(closed_eye_ratio),
        CORVANE_THRESHOLD(soft_eyes_ratio),
        CORVANE_THRESHOLD(talking_mouth_rise),
        CORVANE_THRESHOLD(talking_width_ratio),
        CORVANE_THRESHOLD(iso_noise_factor),
        CORVANE_THRESHOLD(blur_sharpness),
        CORVANE_THRESHOLD(relative_sharpness),
        CORVANE_THRESHOLD(soft_face_sharpness),
        CORVANE_THRESHOLD(smear_detail),
        CORVANE_THRESHOLD(soft_frame_tile),
        CORVANE_THRESHOLD(scene_window_seconds),
        CORVANE_THRESHOLD(scene_dist),
        CORVANE_THRESHOLD(min_scene_frames),
        CORVANE_THRESHOLD(eyes_closed_opening),
        CORVANE_THRESHOLD(eyes_half_opening),
        CORVANE_THRESHOLD(mouth_open),
        CORVANE_THRESHOLD(pitch_away),
        CORVANE_THRESHOLD(yaw_away),
        CORVANE_THRESHOLD(roll_away),
        CORVANE_THRESHOLD(neighbour_factor),
        CORVANE_THRESHOLD(blown_fraction),
        CORVANE_THRESHOLD(dark_face_luma),
        CORVANE_THRESHOLD(misfire_tile),
        CORVANE_THRESHOLD(misfire_luma_range),
        CORVANE_THRESHOLD(misfire_dark_luma),
        CORVANE_THRESHOLD(misfire_flat_tile),
        CORVANE_THRESHOLD(series_gap_seconds),
        CORVANE_THRESHOLD(series_dist),
        CORVANE_THRESHOLD(face_position_tolerance),
        CORVANE_THRESHOLD(face_size_tolerance),
        CORVANE_THRESHOLD(tolerance_scale),
        CORVANE_THRESHOLD(smeared_dist),
        CORVANE_THRESHOLD(twin_mouth_tolerance),
        CORVANE_THRESHOLD(twin_pose_tolerance),
        CORVANE_THRESHOLD(min_class_examples),
        CORVANE_THRESHOLD(suggest_probability),
        CORVANE_THRESHOLD(min_votes),
        CORVANE_THRESHOLD(vote_share),
        CORVANE_THRESHOLD(blur_step_sharpness),
        CORVANE_THRESHOLD(blur_step_tile),
        CORVANE_THRESHOLD(eyes_step),
        CORVANE_THRESHOLD(exposure_step_luma),
        CORVANE_THRESHOLD(exposure_step_blown),
        CORVANE_THRESHOLD(measure_threads_large),
        CORVANE_THRESHOLD(measure_threads_small),
        CORVANE_THRESHOLD(min_face_px),
        CORVANE_THRESHOLD(full_size_long_edge),
        CORVANE_THRESHOLD(iso_limit),
        CORVANE_THRESHOLD(learn_bound),
    };
#undef CORVANE_THRESHOLD
    return fields;
}

}  // namespace folio_harbor::culling_engine::thresholds
