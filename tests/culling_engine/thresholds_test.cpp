/*
 * Pins the numbers behind the three strictness presets, the way learned steps move them, and the
 * JSON forms of the types involved. The expected values are written out by hand, so changing a
 * preset or a step size in the code means changing it here too. The JSON tests cover both
 * directions and, for input, the forms that must be refused.
 */
#include "culling_engine/thresholds.hpp"

#include <string>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/record.hpp"

namespace folio_harbor::culling_engine::thresholds {
namespace {

TEST(Thresholds, PresetsAndSeriesDistance) {
    const Thresholds balanced = Thresholds::make(Strictness::balanced, 0.2);
    EXPECT_DOUBLE_EQ(balanced.blur_sharpness, 0.06);
    EXPECT_DOUBLE_EQ(balanced.relative_sharpness, 0.5);
    EXPECT_DOUBLE_EQ(balanced.soft_face_sharpness, 0.10);
    EXPECT_DOUBLE_EQ(balanced.eyes_closed_opening, 0.075);
    EXPECT_DOUBLE_EQ(balanced.eyes_half_opening, 0.08);
    // This tolerance follows the series distance, not the preset: 1.25 times it, so 0.2 gives 0.25
    // and 0.4 gives 0.5 below.
    EXPECT_DOUBLE_EQ(balanced.face_position_tolerance, 0.25);

    const Thresholds strict = Thresholds::make(Strictness::strict, 0.4);
    EXPECT_DOUBLE_EQ(strict.face_position_tolerance, 0.5);
    EXPECT_DOUBLE_EQ(strict.face_size_tolerance, 0.3);
    EXPECT_DOUBLE_EQ(strict.twin_mouth_tolerance, 0.16);
    EXPECT_DOUBLE_EQ(strict.twin_pose_tolerance, 0.24);
    EXPECT_DOUBLE_EQ(strict.series_dist, 0.4);
    EXPECT_DOUBLE_EQ(strict.blur_sharpness, 0.08);
    EXPECT_DOUBLE_EQ(strict.eyes_half_opening, 0.11);
    // Everything else is shared by the presets.
    Thresholds rest = strict;
    // Sets back each field that the preset or the distance may change, then compares the whole
    // struct. A further field that differs between strict and balanced fails the comparison until
    // it is listed here.
    rest.blur_sharpness = balanced.blur_sharpness;
    rest.relative_sharpness = balanced.relative_sharpness;
    rest.soft_face_sharpness = balanced.soft_face_sharpness;
    rest.eyes_closed_opening = balanced.eyes_closed_opening;
    rest.eyes_half_opening = balanced.eyes_half_opening;
    rest.series_dist = balanced.series_dist;
    rest.face_position_tolerance = balanced.face_position_tolerance;
    rest.face_size_tolerance = balanced.face_size_tolerance;
    rest.twin_mouth_tolerance = balanced.twin_mouth_tolerance;
    rest.twin_pose_tolerance = balanced.twin_pose_tolerance;
    EXPECT_EQ(rest, balanced);

    const Thresholds lenient = Thresholds::make(Strictness::lenient, 0.0);
    EXPECT_DOUBLE_EQ(lenient.soft_face_sharpness, 0.08);
    EXPECT_DOUBLE_EQ(lenient.eyes_closed_opening, 0.06);
    EXPECT_EQ(lenient.face_position_tolerance, 0.0);
    EXPECT_EQ(lenient.twin_pose_tolerance, 0.0);
}

TEST(Thresholds, LearnedStepsShiftFiveBoundsWithinTheBound) {
    const Thresholds balanced = Thresholds::make(Strictness::balanced, 0.2);
    // The steps are blur, eyes and exposure, each held within learn_bound, which is 2: 5 counts as
    // 2 and -3 as -2. Two blur steps lower the face bound from 0.10 to 0.08, and two negative eye
    // steps raise the half-open bound from 0.08 to 0.10.
    const Thresholds shifted = balanced.with_learned({5, -3, 1});
    EXPECT_DOUBLE_EQ(shifted.soft_face_sharpness, 0.08);
    EXPECT_DOUBLE_EQ(shifted.soft_frame_tile, 20.0);
    EXPECT_DOUBLE_EQ(shifted.eyes_half_opening, 0.10);
    EXPECT_DOUBLE_EQ(shifted.blown_fraction, 0.30);
    EXPECT_DOUBLE_EQ(shifted.dark_face_luma, 35.0);
    EXPECT_EQ(shifted.blur_sharpness, balanced.blur_sharpness);
    EXPECT_EQ(balanced.with_learned({}), balanced);
    // The ends of the signed 8-bit range must be limited like other values, without wrapping.
    // Exposure ends at -2, three steps from the +1 above, and 5 per step takes 35 to 50.
    EXPECT_DOUBLE_EQ(balanced.with_learned({-128, 127, -128}).dark_face_luma, 50.0);
}

TEST(Thresholds, WrittenUnderFieldNamesInOrder) {
    const std::string text = json::write_compact(Thresholds::make(Strictness::balanced, 0.2));
    // A match at position 0 fixes the first fields and their order; the closing brace in the next
    // check makes learn_bound the last.
    EXPECT_EQ(text.rfind("{\"min_face_quality\":0.15,\"crowd_faces\":6,", 0), 0u) << text;
    EXPECT_NE(text.find("\"learn_bound\":2}"), std::string::npos) << text;
}

TEST(StrictnessJson, AcceptsTheNameAloneOrAsTheOnlyKeyWithNull) {
    for (const char* text : {R"("balanced")", R"({"balanced":null})"}) {
        const auto read = json::read_from_text<Strictness>(text);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_EQ(*read, Strictness::balanced);
        // The same text is read a second time through a parsed value, as both routes must accept
        // both forms.
        const auto parsed = json::parse(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(json::read_from_value<Strictness>(*parsed), Strictness::balanced);
    }
    EXPECT_EQ(json::read_from_text<Strictness>(R"("lenient")"), Strictness::lenient);
    EXPECT_EQ(json::write_compact(Strictness::strict), R"("strict")");
    // In turn: a value other than null, wrong case, two keys, and a number.
    for (const char* text : {R"({"balanced":1})", R"("Balanced")", R"({"balanced":null,"strict":null})", "1"}) {
        const auto read = json::read_from_text<Strictness>(text);
        EXPECT_FALSE(read.has_value()) << text;
    }
    const auto named = json::read_from_text<Strictness>(R"("tight")");
    ASSERT_FALSE(named.has_value());
    // The error for an unknown name has to list all the accepted ones.
    for (const char* name : {"strict", "balanced", "lenient"})
        EXPECT_NE(named.error().message().find(name), std::string::npos) << named.error().message();
}

TEST(LearnedJson, ObjectAndMapForms) {
    EXPECT_EQ(json::write_compact(Learned{0, -1, 1}), R"({"blur":0,"eyes":-1,"exposure":1})");
    EXPECT_EQ(json::read_from_text<Learned>(R"({"exposure":1,"blur":-2,"eyes":0})"), (Learned{-2, 0, 1}));
    // A missing key, a number one above the 8-bit maximum of 127, and a fraction are each refused.
    for (const char* bad :
         {R"({"blur":0,"eyes":0})", R"({"blur":128,"eyes":0,"exposure":0})", R"({"blur":0.5,"eyes":0,"exposure":0})"})
        EXPECT_FALSE(json::read_from_text<Learned>(bad).has_value()) << bad;

    // The key "b" comes twice and the later value wins, so blur is 2, not 1. Written back, "a"
    // comes first although the input began with "b".
    const auto map = json::read_from_text<LearnedMap>(
        R"({"b":{"blur":1,"eyes":0,"exposure":0},"a":{"blur":0,"eyes":0,"exposure":0},"b":{"blur":2,"eyes":0,"exposure":0}})");
    ASSERT_TRUE(map.has_value()) << map.error().message();
    EXPECT_EQ(map->at("b").blur, 2);
    EXPECT_EQ(json::write_compact(*map),
              R"({"a":{"blur":0,"eyes":0,"exposure":0},"b":{"blur":2,"eyes":0,"exposure":0}})");
    // One incomplete entry makes the whole map fail; it is not dropped or filled with zeros.
    EXPECT_FALSE(json::read_from_text<LearnedMap>(R"({"a":{"blur":0,"eyes":0}})").has_value());
}

}  // namespace
}  // namespace folio_harbor::culling_engine::thresholds
