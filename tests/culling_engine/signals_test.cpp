/*
 * Pins down the JSON form of FrameSignals and FaceSignals: the keys written and their order, the
 * reading of named and positional forms, and the inputs that are refused. Most frame tests start
 * from clean_frame and change one thing, so a failure points at that change. The last test is
 * separate and checks how face_width_px turns a fractional rectangle into pixels.
 */
#include "culling_engine/signals.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/record.hpp"

namespace folio_harbor::culling_engine::signals {
namespace {

// The failure cases search this record's JSON for exact text such as "size":25000000 and
// "orientation":6, so a value changed here must be changed there too. Faces, feature print, body
// and error stay unset.
FrameSignals clean_frame() {
    FrameSignals s;
    s.name = "IMG_0001.CR2";
    s.size = 25'000'000;
    s.modified_ms = 1'717'250'587'123;
    s.has_raw = true;
    s.has_jpeg = true;
    s.capture_time = 1'717'250'587.25;
    s.iso = 400;
    s.focal_35mm = 85;
    s.orientation = 6;
    s.width = 1080;
    s.height = 1620;
    s.source_long_edge = 6000;
    s.luma_mean = 118.5;
    s.blown = 0.0125;
    s.luma_range = 201;
    s.sharpest_tile = 412.75;
    return s;
}

// Sets a value for each of the 23 keys a face can have, so that a round trip would show a field
// that is lost or swapped.
FaceSignals full_face() {
    FaceSignals f;
    f.rect = {0.25, 0.125, 0.125, 0.2};
    f.confidence = 0.875f;
    f.roll = -0.1;
    f.yaw = 0.2;
    f.pitch = 0.05;
    f.quality = 0.6;
    f.width_px = 500;
    f.luma = 120.5;
    f.eye_sharp = 300;
    f.eye_contrast = 22.5;
    f.detail = 0.03;
    f.eye_left = 0.3;
    f.eye_right = 0.31;
    f.mouth = 0.1;
    f.eye_left_preview = 0.29;
    f.eye_right_preview = 0.3;
    f.mouth_width = 0.9;
    f.embedding = std::vector<float>{0.5f, -0.25f, 0.125f};
    f.eye_center = std::pair{0.31, 0.2};
    f.landmarks = 0.9;
    f.landmarks_preview = 0.8;
    f.glasses = 0.21;
    f.detail_spread = 0.38;
    return f;
}

// Keys come back in the order they were written, so comparing the lists checks order as well as
// presence. The text must hold a JSON object.
std::vector<std::string> keys_of(const std::string& text) {
    const auto value = json::parse(text);
    EXPECT_TRUE(value.has_value());
    std::vector<std::string> keys;
    for (const auto& member : *value->as_object()) keys.push_back(member.key);
    return keys;
}

TEST(FrameSignalsJson, WritesEveryKeyInOrderLeavingOutAbsentBodyAndUsableJpeg) {
    // These keys appear even when they have no value: clean_frame sets no feature print and no
    // error, yet both are expected.
    const std::vector<std::string> nineteen{
        "name",      "size",         "modifiedMs", "hasRaw",       "hasJpeg",        "captureTime", "iso",
        "focal35mm", "orientation",  "width",      "height",       "sourceLongEdge", "lumaMean",    "blown",
        "lumaRange", "sharpestTile", "faces",      "featurePrint", "error"};
    FrameSignals s = clean_frame();
    EXPECT_EQ(keys_of(json::write_compact(s)), nineteen);

    s.body = "0123456789abcdef";
    s.camera_jpeg_unreadable = true;
    std::vector<std::string> all = nineteen;
    // The two optional keys come last, so the first nineteen keep their places, which the
    // positional form depends on.
    all.push_back("body");
    all.push_back("cameraJpegUnreadable");
    EXPECT_EQ(keys_of(json::write_compact(s)), all);
    EXPECT_NE(json::write_compact(s).find("\"cameraJpegUnreadable\":true"), std::string::npos);

    // A face's rim reading and detail spread are left out when there are none, as records
    // written before them read.
    const FaceSignals empty_face;
    // 21 keys without the two optional ones, 23 with them; an eye centre that is absent is still
    // written, as null.
    EXPECT_EQ(keys_of(json::write_compact(empty_face)).size(), 21u);
    EXPECT_NE(json::write_compact(empty_face).find("\"eyeCenter\":null"), std::string::npos);
    const auto face_keys = keys_of(json::write_compact(full_face()));
    ASSERT_EQ(face_keys.size(), 23u);
    EXPECT_EQ(face_keys[21], "glasses");
    EXPECT_EQ(face_keys[22], "detailSpread");
}

TEST(FrameSignalsJson, ReadsBackWhatItWrites) {
    FrameSignals with_faces = clean_frame();
    // The empty face beside the full one takes nulls and left-out keys through the same round
    // trip.
    with_faces.faces = {full_face(), FaceSignals{}};
    // The comparison below is exact, so even a tiny value such as -3.5e-7f must be written with
    // enough digits to give the same float again.
    with_faces.feature_print = std::vector<float>{0.1f, 0.2f, -3.5e-7f};
    with_faces.body = "fedcba9876543210";
    with_faces.camera_jpeg_unreadable = true;

    FrameSignals stopped;  // nulls everywhere and no faces
    stopped.name = "IMG_0002.JPG";
    stopped.size = 10;
    stopped.has_jpeg = true;
    stopped.error = "read-preview";

    for (const FrameSignals& s : {clean_frame(), with_faces, stopped}) {
        const std::string text = json::write_compact(s);
        const auto back = json::read_from_text<FrameSignals>(text);
        ASSERT_TRUE(back.has_value()) << back.error().message() << "\n" << text;
        EXPECT_EQ(*back, s) << text;
        const auto list = json::read_from_text<std::vector<FrameSignals>>("[" + text + "," + text + "]");
        ASSERT_TRUE(list.has_value()) << list.error().message();
        EXPECT_EQ(list->size(), 2u);
    }
}

TEST(FrameSignalsJson, ReaderDefaultsAndFailures) {
    const std::string base = json::write_compact(clean_frame());
    // Removes one key by rebuilding the parsed object, which keeps the other members in order and
    // the commas right.
    const auto without = [&](const std::string& key) {
        auto value = json::parse(base).value();
        json::Object kept;
        for (auto& member : *value.as_object())
            if (member.key != key) kept.append_unchecked(member.key, member.value);
        return json::write_compact(json::Value(std::move(kept)));
    };
    // Changes the first match in a copy, so each case starts again from the same valid text.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = base;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };

    // A record without lumaRange still reads, with the value absent. The base text has no body or
    // cameraJpegUnreadable either, and these read as absent and false.
    const auto missing_range = json::read_from_text<FrameSignals>(without("lumaRange"));
    ASSERT_TRUE(missing_range.has_value());
    EXPECT_FALSE(missing_range->luma_range.has_value());
    EXPECT_FALSE(missing_range->camera_jpeg_unreadable);
    EXPECT_FALSE(missing_range->body.has_value());

    // Zero means no ISO in both directions: it reads as absent and is written as null.
    const auto zero_iso = json::read_from_text<FrameSignals>(replaced("\"iso\":400", "\"iso\":0"));
    ASSERT_TRUE(zero_iso.has_value());
    EXPECT_FALSE(zero_iso->iso.has_value());
    FrameSignals written = clean_frame();
    written.iso = 0;
    EXPECT_NE(json::write_compact(written).find("\"iso\":null"), std::string::npos);

    struct Bad {
        std::string text;
        std::string named;  // the key or the expected type the error names
    };
    // Each text has one fault, and the message must name the key or the type expected. 256 is one
    // more than a u8 holds, 1 is not accepted for true, and a repeated size is refused although
    // both of its values would be valid alone. Unlike lumaRange, a missing blown is an error.
    const std::vector<Bad> bad{
        {without("faces"), "faces"},
        {without("name"), "name"},
        {without("blown"), "blown"},
        {replaced("\"size\":25000000", "\"size\":-1"), "u64"},
        {replaced("\"orientation\":6", "\"orientation\":256"), "u8"},
        {replaced("\"hasRaw\":true", "\"hasRaw\":1"), "a boolean"},
        {replaced("\"name\":\"IMG_0001.CR2\"", "\"name\":5"), "a string"},
        {replaced("\"size\":25000000", "\"size\":1,\"size\":2"), "size"},
        {"5", "FrameSignals"},
    };
    for (const Bad& b : bad) {
        const auto read = json::read_from_text<FrameSignals>(b.text);
        ASSERT_FALSE(read.has_value()) << b.text;
        EXPECT_NE(read.error().message().find(b.named), std::string::npos) << read.error().message();
    }
}

TEST(FrameSignalsJson, PositionalForms) {
    // An array gives the values in key order without names; the twelfth, 20, is therefore
    // sourceLongEdge.
    const std::string nineteen =
        R"(["a.jpg",1,2,false,true,null,null,null,1,10,20,20,100.0,0.0,null,null,[],null,null])";
    const auto frame = json::read_from_text<FrameSignals>(nineteen);
    ASSERT_TRUE(frame.has_value()) << frame.error().message();
    EXPECT_EQ(frame->name, "a.jpg");
    EXPECT_EQ(frame->source_long_edge, 20u);
    EXPECT_FALSE(frame->camera_jpeg_unreadable);

    // Drops the closing bracket and appends the two optional values in their key order, body
    // first.
    const std::string twenty_one = nineteen.substr(0, nineteen.size() - 1) + R"(,"00ff00ff00ff00ff",true])";
    const auto full = json::read_from_text<FrameSignals>(twenty_one);
    ASSERT_TRUE(full.has_value()) << full.error().message();
    EXPECT_EQ(full->body, "00ff00ff00ff00ff");
    EXPECT_TRUE(full->camera_jpeg_unreadable);

    // A short array is refused and not filled up with defaults.
    EXPECT_FALSE(json::read_from_text<FrameSignals>(R"(["a.jpg",1,2,false,true])").has_value());

    // 21 values, without the two optional ones at the end: 64 is the seventh, widthPx, and the
    // pair is the nineteenth, eyeCenter.
    const std::string face =
        R"([{"x":0.1,"y":0.2,"width":0.3,"height":0.4},0.5,null,null,null,null,64,null,null,null,null,null,null,null,null,null,null,null,[0.5,0.25],null,null])";
    const auto read_face = json::read_from_text<FaceSignals>(face);
    ASSERT_TRUE(read_face.has_value()) << read_face.error().message();
    EXPECT_EQ(read_face->width_px, 64u);
    EXPECT_EQ(read_face->eye_center, (std::pair{0.5, 0.25}));
    EXPECT_FALSE(json::read_from_text<FaceSignals>(R"([{"x":0,"y":0,"width":0,"height":0},0.5,null])").has_value());

    const auto no_rect = json::read_from_text<FaceSignals>(R"({"confidence":0.5,"widthPx":3})");
    ASSERT_FALSE(no_rect.has_value());
    EXPECT_NE(no_rect.error().message().find("rect"), std::string::npos);
}

TEST(FaceWidth, CountsPixelEdgesClampedToThePicture) {
    struct Case {
        double x, width;
        std::uint32_t picture;
        std::uint32_t expected;
    };
    // The left edge goes down to a whole pixel, the right edge goes up, and both are held inside
    // the picture. 0.101 and 0.1 of 100 px span 10.1 to 20.1, so 10 to 21 gives 11. 0.9375 and
    // 0.125 of 4000 px span 3750 to 4250, cut at 4000, which gives 250. A start of -10 counts from
    // 0.
    for (const Case& c : {Case{0.25, 0.125, 4000, 500}, Case{0.9375, 0.125, 4000, 250}, Case{-0.1, 0.2, 100, 10},
                          Case{0.101, 0.1, 100, 11}, Case{0.5, 0.0, 100, 0}}) {
        EXPECT_EQ(face_width_px({c.x, 0, c.width, 0.1}, c.picture), c.expected) << c.x << " " << c.width;
    }
}

}  // namespace
}  // namespace folio_harbor::culling_engine::signals
