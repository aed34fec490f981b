// Building albums from settings: spreads and pages, rounding, orientation, timestamps and
// the default album's exact bytes.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "domain/album/album.hpp"
#include "domain/album/create_album.hpp"
#include "support/files.hpp"

namespace folio_harbor::domain::album {
namespace {

using namespace std::chrono;

// 2024-06-01T10:00:00.250Z
const SystemTime kMoment = SystemTime{milliseconds{1717236000250}};

// The clock holds its own copy of the moment and gives it at each reading, so time stamps and ids
// come out the same on each run.
Clock fixed_clock(SystemTime moment) {
    return [moment] { return moment; };
}

TEST(DefaultAlbum, HasTheExactGoldenBytes) {
    const Album album = get_default_album(fixed_clock(kMoment));
    const std::string golden =
        test_support::read_text(test_support::source_path("tests/domain/album/data/default_album.json"));
    EXPECT_EQ(write_album_compact(album), golden);

    // The golden file reads back to the same album and the same bytes.
    const auto read = read_album_from_text(golden);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(*read, album);
    EXPECT_EQ(write_album_compact(*read), golden);
}

TEST(DefaultAlbum, HasTenSpreadsWithTheWorkedGeometry) {
    // Two pages of 300 mm make a trim of 600 by 300, and 3 mm of bleed on each side makes 606 by
    // 306. The gutter covers 295 to 305, around the middle at 300. The left safe area runs from 12
    // to 12 + 283 = 295 and the right one from 305 to 588, which is 12 short of the edge.
    const Album album = get_default_album(fixed_clock(kMoment));
    ASSERT_EQ(album.spreads.size(), 10u);
    for (const Spread& spread : album.spreads) {
        EXPECT_EQ(spread.trim_dimensions, (PhysicalDimensions{600.0, 300.0}));
        EXPECT_EQ(spread.bleed_dimensions, (PhysicalDimensions{606.0, 306.0}));
        EXPECT_EQ(spread.geometry_mm.left_page_safe_rect_mm, (PhysicalRectMm{12.0, 12.0, 283.0, 276.0}));
        EXPECT_EQ(spread.geometry_mm.right_page_safe_rect_mm, (PhysicalRectMm{305.0, 12.0, 283.0, 276.0}));
        EXPECT_EQ(spread.geometry_mm.gutter_zone_rect_mm, (PhysicalRectMm{295.0, 0.0, 10.0, 300.0}));
        EXPECT_EQ(spread.background, SpreadBackground(SolidBackground{"#FFFFFF"}));
        EXPECT_TRUE(spread.elements.empty());
        EXPECT_FALSE(spread.locked);
    }
    EXPECT_FALSE(album.cover.has_value());
    EXPECT_FALSE(album.chapters.has_value());
    EXPECT_FALSE(album.info.has_value());
    EXPECT_FALSE(album.lab_profile_id.has_value());
    EXPECT_FALSE(album.style_kit_id.has_value());
}

// One page count with the number of spreads it must give, and whether the last spread still has a
// right page.
struct PageCountCase {
    std::uint32_t page_count;
    std::size_t spreads;
    bool last_has_right_page;
};

class PagesOfNewAlbum : public ::testing::TestWithParam<PageCountCase> {};

// Spread i, counted from 0, holds pages 2i + 1 and 2i + 2. For 11 pages the sixth spread has i = 5
// and page 11 on the left, with no page 12 on the right.
TEST_P(PagesOfNewAlbum, NumbersPagesAndDropsTheLastRightPageOfAnOddCount) {
    AlbumSettings settings = default_album_settings();
    settings.page_count = GetParam().page_count;
    const auto album = create_album_from_settings(settings, fixed_clock(kMoment));
    ASSERT_TRUE(album.has_value()) << album.error().message;
    ASSERT_EQ(album->spreads.size(), GetParam().spreads);
    for (std::size_t i = 0; i < album->spreads.size(); ++i) {
        const Spread& spread = album->spreads[i];
        EXPECT_EQ(spread.id, "spread_" + std::to_string(i + 1));
        EXPECT_EQ(spread.spread_index, i);
        EXPECT_EQ(spread.spread_number, i + 1);
        // The checks on optional and size values are ASSERTs because the lines after them use what
        // they guard.
        ASSERT_TRUE(spread.left_page.has_value());
        EXPECT_EQ(spread.left_page->id, "page_" + std::to_string(2 * i + 1));
        EXPECT_EQ(spread.left_page->page_number, 2 * i + 1);
        EXPECT_EQ(spread.left_page->side, PageSide::Left);
        const bool last = i + 1 == album->spreads.size();
        ASSERT_EQ(spread.right_page.has_value(), !last || GetParam().last_has_right_page) << "spread " << i;
        if (spread.right_page) {
            EXPECT_EQ(spread.right_page->id, "page_" + std::to_string(2 * i + 2));
            EXPECT_EQ(spread.right_page->page_number, 2 * i + 2);
            EXPECT_EQ(spread.right_page->side, PageSide::Right);
            EXPECT_EQ(spread.right_page->kind, PageKind::Inner);
        }
        // The last spread of an odd count still describes two pages.
        EXPECT_EQ(spread.geometry_mm, album->spreads.front().geometry_mm);
    }
}

// 2 and 200 are the ends of the allowed range; 3 and 11 are odd and round up to 2 and 6 spreads.
INSTANTIATE_TEST_SUITE_P(Counts, PagesOfNewAlbum,
                         ::testing::Values(PageCountCase{2, 1, true}, PageCountCase{3, 2, false},
                                           PageCountCase{11, 6, false}, PageCountCase{200, 100, true}));

TEST(CreateAlbum, ThreePagesWriteTheMissingRightPageAsNull) {
    AlbumSettings settings = default_album_settings();
    settings.page_count = 3;
    const auto album = create_album_from_settings(settings, fixed_clock(kMoment));
    ASSERT_TRUE(album.has_value());
    const std::string text = write_album_compact(*album);
    EXPECT_NE(text.find("\"id\":\"spread_2\",\"spreadIndex\":1,\"spreadNumber\":2,\"kind\":\"inner_spread\","
                        "\"leftPage\":{\"id\":\"page_3\",\"pageNumber\":3,\"side\":\"left\""),
              std::string::npos);
    // The first spread has both pages, so this text can only come from the second one: a missing
    // right page is written as null, not left out.
    EXPECT_NE(text.find("\"rightPage\":null"), std::string::npos);
}

// A page size and orientation as given, then the values the album must store for them.
struct SizeCase {
    double width;
    double height;
    AlbumOrientation given;
    double stored_width;
    double stored_height;
    AlbumOrientation expected;
};

class PageSizeOfNewAlbum : public ::testing::TestWithParam<SizeCase> {};

// The given orientation disagrees with the expected one in each case, so the result has to come
// from the size.
TEST_P(PageSizeOfNewAlbum, IsRoundedAndSetsTheOrientation) {
    const SizeCase& c = GetParam();
    AlbumSettings settings = default_album_settings();
    settings.page_dimensions = {c.width, c.height};
    settings.orientation = c.given;
    const auto album = create_album_from_settings(settings, fixed_clock(kMoment));
    ASSERT_TRUE(album.has_value()) << album.error().message;
    EXPECT_EQ(album->settings.page_dimensions, (PhysicalDimensions{c.stored_width, c.stored_height}));
    EXPECT_EQ(album->settings.orientation, c.expected);
    EXPECT_EQ(album->spreads[0].left_page->dimensions, album->settings.page_dimensions);
    EXPECT_EQ(album->spreads[0].geometry_mm.single_page_width_mm, c.stored_width);
}

// Sizes are rounded to three decimals: 300.0004 and 299.9996 both become 300, and 120.0005 goes up
// to 120.001. A difference of 0.04 mm still counts as square, while 0.1 mm does not.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PageSizeOfNewAlbum,
    ::testing::Values(SizeCase{300.0004, 299.9996, AlbumOrientation::Vertical, 300.0, 300.0, AlbumOrientation::Square},
                      SizeCase{300.0, 299.96, AlbumOrientation::Horizontal, 300.0, 299.96, AlbumOrientation::Square},
                      SizeCase{300.0, 299.9, AlbumOrientation::Square, 300.0, 299.9, AlbumOrientation::Horizontal},
                      SizeCase{200.0, 300.0, AlbumOrientation::Horizontal, 200.0, 300.0, AlbumOrientation::Vertical},
                      SizeCase{120.0005, 200.0, AlbumOrientation::Square, 120.001, 200.0, AlbumOrientation::Vertical}));

TEST(CreateAlbum, KeepsTheNameAndEveryOtherSettingAsGiven) {
    AlbumSettings settings = default_album_settings();
    settings.name = "  Anna & Ben  ";
    settings.unit = MeasurementUnit::Inch;
    settings.spread_style = SpreadStyle::Airy;
    settings.background_color = "#F5F1EA";
    settings.print.output_sharpening = OutputSharpening{SharpenMedium::Matte, SharpenStrength::Low};
    const auto album = create_album_from_settings(settings, fixed_clock(kMoment));
    ASSERT_TRUE(album.has_value());
    // Whole settings can be compared because the default page size and orientation already have
    // the form that creation stores. The blanks around the name must survive.
    EXPECT_EQ(album->settings, settings);
    // The colour from the settings ends up both in the spread's background and on its pages.
    EXPECT_EQ(album->spreads[0].background, SpreadBackground(SolidBackground{"#F5F1EA"}));
    EXPECT_EQ(album->spreads[0].right_page->background_color, "#F5F1EA");
}

TEST(CreateAlbum, RefusedSettingsBuildNothingAndReadNoClock) {
    AlbumSettings settings = default_album_settings();
    settings.page_count = 1;
    int readings = 0;
    // The clock counts its readings, which shows that settings are checked before the time is
    // asked for: one page is below the minimum of 2, so the count stays 0.
    const auto album = create_album_from_settings(settings, [&] {
        ++readings;
        return kMoment;
    });
    ASSERT_FALSE(album.has_value());
    EXPECT_EQ(album.error(), AlbumError{"Page count must be between 2 and 200 pages"});
    EXPECT_EQ(AlbumError::code(), "internal");
    EXPECT_EQ(readings, 0);
}

// A moment with the time text and the album id that it must give.
struct StampCase {
    nanoseconds since_epoch;
    std::string stamp;
    std::string id;
};

class TimestampsOfNewAlbum : public ::testing::TestWithParam<StampCase> {};

TEST_P(TimestampsOfNewAlbum, UseTheFewestFractionDigitsAndTheMillisecondsInTheId) {
    // The cast goes to the system clock's own tick. The case with 999999999 ns needs a clock that
    // counts nanoseconds, since a coarser tick would drop its last digits.
    const SystemTime moment{duration_cast<SystemTime::duration>(GetParam().since_epoch)};
    const auto album = create_album_from_settings(default_album_settings(), fixed_clock(moment));
    ASSERT_TRUE(album.has_value());
    EXPECT_EQ(album->created_at_iso, GetParam().stamp);
    EXPECT_EQ(album->updated_at_iso, GetParam().stamp);
    EXPECT_EQ(album->id, GetParam().id);
    EXPECT_EQ(album->schema_version, 2u);
}

// The id counts whole milliseconds and cuts off the rest: one microsecond adds nothing, and
// 999.999999 ms gives 999 rather than the next second. The time text keeps the full fraction.
INSTANTIATE_TEST_SUITE_P(
    Stamps, TimestampsOfNewAlbum,
    ::testing::Values(
        StampCase{seconds{1717236000}, "2024-06-01T10:00:00+00:00", "album_1717236000000"},
        StampCase{milliseconds{1717236000120}, "2024-06-01T10:00:00.120+00:00", "album_1717236000120"},
        StampCase{microseconds{1717236000000001}, "2024-06-01T10:00:00.000001+00:00", "album_1717236000000"},
        StampCase{nanoseconds{1717236000999999999}, "2024-06-01T10:00:00.999999999+00:00", "album_1717236000999"}));

TEST(CreateAlbum, TheIdComesFromASecondClockReading) {
    std::vector<SystemTime> readings{kMoment, kMoment + milliseconds{7}};
    std::size_t next = 0;
    // The first reading gives the time stamp and the second the id: 250 ms and 250 + 7 = 257 ms. A
    // third reading would throw out of at, and the check on next catches a missing one.
    const auto album = create_album_from_settings(default_album_settings(), [&] { return readings.at(next++); });
    ASSERT_TRUE(album.has_value());
    EXPECT_EQ(next, 2u);
    EXPECT_EQ(album->created_at_iso, "2024-06-01T10:00:00.250+00:00");
    EXPECT_EQ(album->id, "album_1717236000257");
}

TEST(AlbumValue, KeepsDeclarationOrderOrSortsEveryObject) {
    const Album album = get_default_album(fixed_clock(kMoment));
    // Writing through the value tree must give the same bytes as the direct writer, so the two
    // have to agree on key order and on number forms.
    EXPECT_EQ(json::write_compact(album_to_value(album)), write_album_compact(album));

    const json::Value sorted = album_to_sorted_value(album);
    std::vector<std::string> keys;
    for (const json::Member& m : *sorted.as_object()) keys.push_back(m.key);
    // The default album has no cover, chapters, info, lab profile or style kit. The keys for
    // cover, lab profile and style kit appear all the same, while chapters and info are left out
    // when unset.
    EXPECT_EQ(keys, (std::vector<std::string>{"cover", "createdAtIso", "id", "labProfileId", "schemaVersion",
                                              "settings", "spreads", "styleKitId", "updatedAtIso"}));
    const json::Value& print = (*sorted.find("settings"))["print"];
    EXPECT_TRUE(print.find("labSelection") != nullptr);
    // A page deep inside the tree shows that sorting reaches nested objects, not just the top
    // level.
    std::vector<std::string> page_keys;
    for (const json::Member& m : *sorted["spreads"][0]["leftPage"].as_object()) page_keys.push_back(m.key);
    EXPECT_EQ(page_keys,
              (std::vector<std::string>{"backgroundColor", "dimensions", "id", "kind", "pageNumber", "side"}));
}

}  // namespace
}  // namespace folio_harbor::domain::album
