// The geometry rule against the vectors shared with the interface.

#include <gtest/gtest.h>

#include "domain/spread/geometry.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "support/files.hpp"

namespace folio_harbor::domain::album {
namespace {

// Checks spread_geometry_from_inputs against cases loaded from a JSON file and against two albums
// spelled out here, and round_mm on its own. load_vectors reads the file, inputs_from turns the
// settings of a case into the nine measurements, and the result is compared both as text and as a
// value. A file that does not parse is recorded as a failure, and a default json::Value is
// returned in its place.
json::Value load_vectors() {
    auto value =
        json::parse(test_support::read_text(test_support::source_path("tests/domain/data/spread_geometry_cases.json")));
    if (!value) ADD_FAILURE() << value.error().message();
    return value.value_or(json::Value());
}

// The settings are nested by topic while the inputs are flat, so a change to a key in the case
// file has to be matched here.
SpreadGeometryInputs inputs_from(const json::Value& settings) {
    SpreadGeometryInputs in;
    in.page_width_mm = *settings["pageDimensions"]["widthMm"].as_f64();
    in.page_height_mm = *settings["pageDimensions"]["heightMm"].as_f64();
    in.bleed_top_mm = *settings["bleed"]["topMm"].as_f64();
    in.bleed_bottom_mm = *settings["bleed"]["bottomMm"].as_f64();
    in.bleed_outer_mm = *settings["bleed"]["outerMm"].as_f64();
    in.safe_top_mm = *settings["safeArea"]["topMm"].as_f64();
    in.safe_bottom_mm = *settings["safeArea"]["bottomMm"].as_f64();
    in.safe_outer_mm = *settings["safeArea"]["outerMm"].as_f64();
    in.gutter_width_mm = *settings["gutter"]["widthMm"].as_f64();
    return in;
}

TEST(SpreadGeometry, MatchesTheSharedVectorsToTheLastDigit) {
    const json::Value vectors = load_vectors();
    const json::Array* cases = vectors["cases"].as_array();
    ASSERT_NE(cases, nullptr);
    // A loop over an empty or shortened list would pass without testing much, so a minimum number
    // of cases is required.
    ASSERT_GE(cases->size(), 8u);
    for (const json::Value& c : *cases) {
        // Adds the case name to each failure message inside the loop, as the cases share one test.
        SCOPED_TRACE(std::string(*c["name"].as_str()));
        const auto expected = json::read_from_value<SpreadGeometryMm>(c["expected"]);
        ASSERT_TRUE(expected.has_value()) << expected.error().message();
        const SpreadGeometryMm actual = spread_geometry_from_inputs(inputs_from(c["settings"]));
        // Bitwise equal doubles, so the written text is equal too.
        EXPECT_EQ(json::write_compact(actual), json::write_compact(*expected));
        EXPECT_EQ(actual, *expected);
    }
}

TEST(SpreadGeometry, DefaultAlbumIsWrittenInTableOrder) {
    // The two pages make a trim width of 600, and 3 mm of bleed on both sides makes 606, starting
    // at -3. Half of the 10 mm gutter falls on each page, so a safe area is 300 - 12 - 5 = 283
    // wide and the right one starts at 300 + 5 = 305.
    const SpreadGeometryMm g = spread_geometry_from_inputs({300, 300, 3, 3, 3, 12, 12, 12, 10});
    EXPECT_EQ(json::write_compact(g),
              "{\"singlePageWidthMm\":300.0,\"singlePageHeightMm\":300.0,"
              "\"spreadTrimRectMm\":{\"xMm\":0.0,\"yMm\":0.0,\"widthMm\":600.0,\"heightMm\":300.0},"
              "\"spreadBleedRectMm\":{\"xMm\":-3.0,\"yMm\":-3.0,\"widthMm\":606.0,\"heightMm\":306.0},"
              "\"leftPageTrimRectMm\":{\"xMm\":0.0,\"yMm\":0.0,\"widthMm\":300.0,\"heightMm\":300.0},"
              "\"rightPageTrimRectMm\":{\"xMm\":300.0,\"yMm\":0.0,\"widthMm\":300.0,\"heightMm\":300.0},"
              "\"leftPageSafeRectMm\":{\"xMm\":12.0,\"yMm\":12.0,\"widthMm\":283.0,\"heightMm\":276.0},"
              "\"rightPageSafeRectMm\":{\"xMm\":305.0,\"yMm\":12.0,\"widthMm\":283.0,\"heightMm\":276.0},"
              "\"gutterZoneRectMm\":{\"xMm\":295.0,\"yMm\":0.0,\"widthMm\":10.0,\"heightMm\":300.0},"
              "\"centerFoldXMm\":300.0}");
}

// Negating a zero bleed gives -0.0, which equals 0.0 when compared as a double. The check is
// therefore made on the written text, where the sign would show.
TEST(SpreadGeometry, ZeroBleedIsWrittenAsPositiveZero) {
    const SpreadGeometryMm g = spread_geometry_from_inputs({250, 200, 0, 0, 0, 10, 10, 10, 8});
    EXPECT_EQ(json::write_compact(g.spread_bleed_rect_mm),
              "{\"xMm\":0.0,\"yMm\":0.0,\"widthMm\":500.0,\"heightMm\":200.0}");
}

TEST(RoundMm, RoundsToThousandthsHalvesAwayFromZero) {
    EXPECT_EQ(round_mm(300.0004), 300.0);
    EXPECT_EQ(round_mm(300.0006), 300.001);
    EXPECT_EQ(round_mm(0.0025), 0.003);
    EXPECT_EQ(round_mm(-0.0025), -0.003);
}

}  // namespace
}  // namespace folio_harbor::domain::album
