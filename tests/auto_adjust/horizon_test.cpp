// Straightening: the edge check on tone samples, the decision on reported horizons, and a
// synthetic tilted horizon found by the detector and levelled by the rasterizer.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "auto_adjust/horizon_check.hpp"
#include "image_engine/vision/horizon_lines.hpp"
#include "json/write.hpp"
#include "rasterizer/straighten.hpp"
#include "samples.hpp"

namespace folio_harbor::auto_adjust {
namespace {

namespace vision = image_engine::vision;
using testing::Rgb;

// Sky above ground, the boundary through the centre at `degrees` (lower at its right end
// for a positive angle), in w × h.
std::vector<std::uint8_t> horizon_picture(std::uint32_t w, std::uint32_t h, double degrees) {
    const double t = std::tan(degrees * std::numbers::pi / 180);
    return testing::picture(w, h, [&](std::uint32_t x, std::uint32_t y) -> Rgb {
        // Rows count downward, so a positive slope lowers the right end. At 4° in 256 × 170 the
        // boundary runs from about row 76 at the left to row 94 at the right.
        const double boundary = h / 2.0 + (x - w / 2.0) * t;
        // A repeating pattern of 0 to 4 levels keeps both areas from being perfectly flat, yet is
        // the same in every run.
        const std::uint8_t grain = static_cast<std::uint8_t>((x * 7 + y * 13) % 5);
        return y + 0.5 < boundary ? Rgb{std::uint8_t(190 + grain), std::uint8_t(205 + grain), 230}
                                  : Rgb{std::uint8_t(60 + grain), std::uint8_t(80 + grain), 40};
    });
}

// With a long edge of 256 the sample keeps the picture's own size, so the angle is measured on the
// pixels as drawn.
ToneSample horizon_sample(double degrees) {
    const auto px = horizon_picture(256, 170, degrees);
    return ToneSample::from_image({px.data(), 256, 170, 256 * 3}, {});
}

// The same edge is probed at its own angle, at the mirrored one and 10° off; only the first may
// count as evidence.
TEST(LineEvidence, AStraightEdgeCoversTheWidthOnlyAtItsOwnAngle) {
    const ToneSample s = horizon_sample(4);
    EXPECT_GT(line_evidence(s, 4), 0.8);
    EXPECT_LT(line_evidence(s, -4), 0.4);
    EXPECT_LT(line_evidence(s, 14), 0.4);
    // A flat picture has no edges; one under 3 pixels has no interior.
    EXPECT_EQ(line_evidence(testing::sample_of(64, 64, [](auto, auto) -> Rgb { return {9, 9, 9}; }), 0), 0);
    EXPECT_EQ(line_evidence(testing::sample_of(256, 2,
                                               [](auto x, auto) -> Rgb {
                                                   return {testing::to8(x), 0, 0};
                                               }),
                            0),
              0);
}

using Detected = std::expected<std::optional<vision::HorizonObservation>, vision::AnalysisError>;

// Turns an outcome or an error into one string, so that a single comparison covers the kind and
// all reported fields.
std::string decided(const Detected& detected, const ToneSample& sample, bool flip_h = false, bool flip_v = false) {
    auto outcome = straighten_decision(detected, sample, flip_h, flip_v);
    if (!outcome) return "error " + outcome.error();
    return json::write_compact(to_json(*outcome));
}

// The angle is in radians, as the detector reports it, while outcomes are in degrees.
Detected seen(double angle, float confidence) { return std::optional{vision::HorizonObservation{angle, confidence}}; }

TEST(StraightenDecision, OutcomesForReportedHorizons) {
    // The edge check must agree with the reported angle.
    const ToneSample tilted = horizon_sample(0.05 * 180 / std::numbers::pi);
    // 0.05 rad is 2.86°, rounded to 2.9; the sign is reversed because the result is the
    // correction, not the tilt.
    EXPECT_EQ(decided(seen(0.05, 0.8f), tilted), R"({"kind":"found","degrees":-2.9,"confidence":0.8})");
    // One flip mirrors the tilt and so reverses the correction. Both flips together amount to a
    // half turn, which leaves the slope as it was.
    EXPECT_EQ(decided(seen(0.05, 0.8f), tilted, true), R"({"kind":"found","degrees":2.9,"confidence":0.8})");
    EXPECT_EQ(decided(seen(0.05, 0.8f), tilted, false, true), R"({"kind":"found","degrees":2.9,"confidence":0.8})");
    EXPECT_EQ(decided(seen(0.05, 0.8f), tilted, true, true), R"({"kind":"found","degrees":-2.9,"confidence":0.8})");

    // 0.0005 rad is about 0.03°, which rounds to 0.0, so there is nothing to correct.
    EXPECT_EQ(decided(seen(0.0005, 0.9f), horizon_sample(0)), R"({"kind":"level","confidence":0.9})");
    // 0.3 rad is 17.2°. The edge is really there, but the turn is too large; the angle is still
    // reported.
    EXPECT_EQ(decided(seen(0.3, 0.7f), horizon_sample(0.3 * 180 / std::numbers::pi)),
              R"({"kind":"outOfRange","degrees":-17.2,"confidence":0.7})");

    // Rejected: low confidence, or no edge along the angle.
    const std::string weak = decided(seen(0.05, 0.49f), tilted);
    // The coverage is a measured value, so only the text before it is compared.
    EXPECT_TRUE(weak.starts_with(R"({"kind":"none","confidence":0.49,"evidence":{"coverage":)")) << weak;
    // The reported horizon tilts by +2.9° while the picture's edge lies at −10°; high confidence
    // does not outweigh the missing edge.
    const std::string no_edge = decided(seen(0.05, 0.9f), horizon_sample(-10));
    EXPECT_TRUE(no_edge.starts_with(R"({"kind":"none","confidence":0.9,"evidence":{"coverage":0.)")) << no_edge;
    const ToneSample thin = testing::sample_of(256, 2, [](auto, auto y) -> Rgb {
        return {testing::to8(y * 200), 0, 0};
    });
    // Two rows have no interior to search, so the coverage is 0 despite the strong step between
    // them and full confidence.
    EXPECT_EQ(decided(seen(0.0, 1.0f), thin), R"({"kind":"none","confidence":1.0,"evidence":{"coverage":0.0}})");

    // Nothing detected gives null for both fields, unlike a rejected horizon, which keeps its
    // confidence and evidence.
    EXPECT_EQ(decided(std::optional<vision::HorizonObservation>{}, tilted),
              R"({"kind":"none","confidence":null,"evidence":null})");
    EXPECT_EQ(
        decided(std::unexpected(vision::AnalysisError::unreadable_image("horizon source does not exist")), tilted),
        "error " + vision::AnalysisError::unreadable_image("horizon source does not exist").coded());
}

double detected_degrees(const std::vector<std::uint8_t>& rgb, std::uint32_t w, std::uint32_t h) {
    const auto found = vision::find_horizon_lines({rgb.data(), w, h, std::size_t(w) * 3});
    EXPECT_TRUE(found && found->has_value());
    // ASSERT cannot be used in a function that returns a value. 1000 lies far outside the callers'
    // tolerances, so they fail too, and the empty result is not dereferenced.
    if (!found || !found->has_value()) return 1000;
    EXPECT_GT((*found)->confidence, 0.5f);
    return (*found)->angle * 180 / std::numbers::pi;
}

// A full round trip: the detected angle goes through the decision to the rasterizer, and the
// detector then measures the turned picture. A wrong sign would roughly double the tilt instead of
// removing it.
TEST(Horizon, DetectedTiltStraightenedByTheRasterizerComesOutLevel) {
    constexpr std::uint32_t w = 1200, h = 800;
    for (const double tilt : {-6.0, 3.0, 9.0}) {
        const auto picture = horizon_picture(w, h, tilt);
        const double found = detected_degrees(picture, w, h);
        EXPECT_NEAR(found, tilt, 0.2);
        const auto px = picture;
        const ToneSample sample = ToneSample::from_image({px.data(), w, h, std::size_t(w) * 3}, {});
        // The angle goes back to radians, and a fixed confidence of 0.9 keeps the detector's own
        // value from affecting the decision.
        auto outcome = straighten_decision(seen(found * std::numbers::pi / 180, 0.9f), sample, false, false);
        ASSERT_TRUE(outcome);
        ASSERT_EQ(outcome->kind, StraightenOutcome::Kind::Found) << tilt;
        auto photo = rasterizer::DecodedPhoto::with_channels(w, h, picture, false);
        ASSERT_TRUE(photo);
        const auto crop = rasterizer::straightened_crop({}, outcome->degrees, 600, 400);
        auto turned = rasterizer::render_straightened(*photo, crop, 600, 400, outcome->degrees);
        ASSERT_TRUE(turned);
        std::vector<std::uint8_t> rgb;
        // The rasterizer returns four bytes per pixel and the detector takes three, so the fourth
        // byte of each pixel is left out.
        for (std::size_t i = 0; i + 4 <= turned->size(); i += 4)
            rgb.insert(rgb.end(), &(*turned)[i], &(*turned)[i + 3]);
        EXPECT_NEAR(detected_degrees(rgb, 600, 400), 0, 0.2) << tilt;
    }
}

}  // namespace
}  // namespace folio_harbor::auto_adjust
