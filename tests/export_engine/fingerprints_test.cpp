/*
 * Pins down the canonical JSON text and the fingerprints of spreads and covers for the offline
 * viewer. The canonical text is compared character for character, but no expected hash is stored.
 * Instead the tests build a small album, change some of its fields and compare the fingerprints
 * before and after. That fixes which fields count as drawn content and which do not.
 */
#include "export_engine/offline_viewer/fingerprints.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "json/parse.hpp"
#include "json/write.hpp"

namespace folio_harbor::export_engine::offline_viewer {
namespace {

using domain::album::Album;
using domain::album::ImageElement;
using domain::album::Spread;

// A failed parse is reported and gives a default Value, so the calling test goes on without
// reading an empty result.
json::Value parse(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value.has_value());
    return value ? *value : json::Value();
}

Spread spread_with_photo(std::string id, std::uint64_t number) {
    Spread spread;
    spread.id = std::move(id);
    spread.spread_number = number;
    spread.geometry_mm.spread_trim_rect_mm = {0, 0, 600, 300};
    spread.left_page.emplace();
    spread.left_page->id = "p" + spread.id;
    spread.left_page->page_number = number * 2;
    ImageElement photo;
    photo.id = "e1";
    photo.photo_id = "ph1";
    photo.x_mm = 10;
    photo.y_mm = 20;
    photo.width_mm = 100;
    photo.height_mm = 80;
    spread.elements.emplace_back(photo);
    return spread;
}

// Ids run from s0 to s2 with numbers 1 to 3. Only s2 gets an image background, which the album
// colour test relies on.
Album three_spreads() {
    Album album;
    album.id = "album";
    album.settings.background_color = "#FFFFFF";
    for (std::uint64_t i = 0; i < 3; ++i) album.spreads.push_back(spread_with_photo(fmt::format("s{}", i), i + 1));
    album.spreads[2].background = domain::album::ImageBackground{"bg", 1.0, {}, {}};
    return album;
}

TEST(Fingerprints, CanonicalTextSortsKeysAndWritesNumbersByKind) {
    // Keys come out sorted, \/ loses its escape, é stays as UTF-8, the control character stays
    // escaped, and 2.0 keeps its fraction while 1 stays an integer.
    EXPECT_EQ(canonical(parse(R"({"b":[1,-2,true,null],"a":{"y":"\"\\/\u00e9\u0001\n","x":2.0}})")),
              "{\"a\":{\"x\":2.0,\"y\":\"\\\"\\\\/\u00e9\\u0001\\n\"},\"b\":[1,-2,true,null]}");
    // A whole double keeps its .0 or takes an exponent, which tells it from an integer.
    // 9999999999999998.0 is still written out while 1e16 is not; on the small side 1e-5 is plain
    // and 1.5e-7 is not.
    const std::vector<std::pair<double, const char*>> numbers{
        {2.0, "2.0"},
        {0.25, "0.25"},
        {0.0, "0.0"},
        {-3.5, "-3.5"},
        {1e16, "1e16"},
        {1.5e-7, "1.5e-7"},
        {1e-5, "0.00001"},
        {123456.789, "123456.789"},
        {9999999999999998.0, "9999999999999998.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-2.5e20, "-2.5e20"},
    };
    for (const auto& [v, text] : numbers) EXPECT_EQ(canonical(json::Value(v)), text) << v;
    EXPECT_EQ(canonical(json::Value(2)), "2");
}

TEST(Fingerprints, IgnorePositionLockAndPageIdentity) {
    EXPECT_EQ(fingerprint_of(parse(R"({"b":1,"a":2,"spreadNumber":3})")), fingerprint_of(parse(R"({"a":2,"b":1})")));
    const Album album = three_spreads();
    const std::string before = spread_fingerprint(album.spreads[0], album);
    EXPECT_EQ(before.size(), 32U);
    EXPECT_EQ(before.find_first_not_of("0123456789abcdef"), std::string::npos);

    // The edits go to a copy and touch only position, numbers, lock and page id, so the
    // fingerprint must equal the earlier one.
    Spread moved = album.spreads[0];
    moved.spread_index = 7;
    moved.spread_number = 9;
    moved.locked = true;
    moved.left_page->id = "other";
    moved.left_page->page_number = 40;
    EXPECT_EQ(spread_fingerprint(moved, album), before);
}

TEST(Fingerprints, ChangeWithWhatIsDrawn) {
    const Album album = three_spreads();
    const std::string before = spread_fingerprint(album.spreads[0], album);
    // Each edit gets a fresh copy of the first spread, so no change carries over into the next
    // check.
    auto changed = [&](auto edit) {
        Spread s = album.spreads[0];
        edit(s);
        return spread_fingerprint(s, album);
    };
    EXPECT_NE(changed([](Spread& s) { std::get<ImageElement>(s.elements[0]).x_mm += 0.5; }), before);
    EXPECT_NE(changed([](Spread& s) { std::get<ImageElement>(s.elements[0]).photo_id = "ph2"; }), before);
    EXPECT_NE(changed([](Spread& s) { s.background = domain::album::SolidBackground{"#000000"}; }), before);
    // The spread's own id counts, although the id of its page does not.
    EXPECT_NE(changed([](Spread& s) { s.id = "renamed"; }), before);
}

TEST(Fingerprints, AlbumColourCountsOnlyForImageBackgrounds) {
    Album album = three_spreads();
    const FingerprintMap before = album_fingerprints(album);
    EXPECT_EQ(before.size(), 3U);
    EXPECT_FALSE(before.contains("cover"));
    album.settings.background_color = "#101010";
    const FingerprintMap after = album_fingerprints(album);
    EXPECT_EQ(after.at("s0"), before.at("s0"));
    EXPECT_EQ(after.at("s1"), before.at("s1"));
    // s2 is the one spread with an image background, so the new album colour reaches its
    // fingerprint alone.
    EXPECT_NE(after.at("s2"), before.at("s2"));

    album.cover.emplace();
    album.spreads.clear();
    const FingerprintMap cover_only = album_fingerprints(album);
    // With the spreads cleared, the cover is the only entry left.
    ASSERT_EQ(cover_only.size(), 1U);
    EXPECT_EQ(cover_only.at("cover"), cover_fingerprint(*album.cover, album));
    EXPECT_EQ(json::write_compact(fingerprints_to_value(album_fingerprints(Album{}))), "{}");
}

TEST(Fingerprints, ALaterSpreadWithTheSameIdWins) {
    Album album = three_spreads();
    album.spreads[1].id = "s0";
    const FingerprintMap map = album_fingerprints(album);
    // Three spreads share two ids, so s0 and s2 are the only keys.
    EXPECT_EQ(map.size(), 2U);
    EXPECT_EQ(map.at("s0"), spread_fingerprint(album.spreads[1], album));
}

}  // namespace
}  // namespace folio_harbor::export_engine::offline_viewer
