// Spreads read from older documents: placements turned into image elements.

#include <gtest/gtest.h>

#include <set>

#include "domain/spread/spread.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {
namespace {

// Checks how photo placements become image elements, one at a time through
// image_element_from_placement and for a whole SpreadWire through spread_from_wire. This helper
// builds the input the tests share: the id and z index vary, and the other values are fixed or
// derived from the id. The tests look at the copied fields, at clashing ids, and at a converted
// spread that is written and read again.
SpreadPhotoPlacement placement(std::string id, std::int32_t z) {
    SpreadPhotoPlacement p;
    p.id = std::move(id);
    // Reads p.id rather than id, which has just been moved from; p1 gives photo_p1.
    p.photo_id = "photo_" + p.id;
    p.slot_index = 3;
    p.x_mm = 1.5;
    p.y_mm = 2.5;
    p.width_mm = 40;
    p.height_mm = 30;
    p.z_index = z;
    p.rotation = -4;
    p.crop = {0.1, 0.2, 0.3, 0.4};
    p.source_width_px = 6000;
    p.source_height_px = 4000;
    p.effective_dpi = 301.5;
    p.anchor_zone = "right_safe";
    return p;
}

TEST(LegacyPlacement, BecomesAGridSlotImageWithItsLayoutData) {
    const ImageElement image = image_element_from_placement(placement("p1", 7));
    // Starts from a default element, so a field not set below is expected to keep its default
    // after the conversion.
    ImageElement expected;
    expected.id = "p1";
    expected.x_mm = 1.5;
    expected.y_mm = 2.5;
    expected.width_mm = 40;
    expected.height_mm = 30;
    expected.rotation_deg = -4;
    expected.z_index = 7;
    expected.locked = false;
    expected.opacity = 1.0;
    // Slot, zone and resolution have no field of their own on the image and move into its layout
    // data; the third member stays empty.
    expected.layout_meta = ElementLayoutMeta{3, "right_safe", std::nullopt, 301.5};
    expected.photo_id = "photo_p1";
    expected.crop = {0.1, 0.2, 0.3, 0.4};
    expected.fit_mode = ImageFitMode::Fill;
    expected.source_width_px = 6000;
    expected.source_height_px = 4000;
    EXPECT_EQ(image, expected);
}

TEST(LegacyPlacement, AnIdAlreadyHeldByAnyElementOrEarlierPlacementIsKeptUnderAFreshOne) {
    // One existing element of each kind holds an id that a placement also uses, so looking for
    // clashes among images alone would not be enough.
    SpreadWire wire;
    ImageElement existing;
    existing.id = "img";
    existing.photo_id = "kept";
    TextElement text;
    text.id = "txt";
    ShapeElement shape;
    shape.id = "shp";
    wire.elements = {existing, text, shape};
    wire.placements = {placement("img", 1), placement("txt", 2), placement("shp", 5), placement("new", 3),
                       placement("new", 4)};
    wire.placements.push_back(placement("new-2", 6));  // the fresh id of the second "new" is taken too
    const Spread spread = spread_from_wire(std::move(wire));
    // Three elements and six placements make nine. Stopping here on a wrong count keeps the
    // indexing below within bounds.
    ASSERT_EQ(spread.elements.size(), 9u);
    EXPECT_EQ(std::get<ImageElement>(spread.elements[0]).photo_id, "kept");
    EXPECT_EQ(std::get<TextElement>(spread.elements[1]).id, "txt");
    EXPECT_EQ(std::get<ShapeElement>(spread.elements[2]).id, "shp");
    // Every placement stays on the spread: the first holder of an id keeps it, the others
    // take the first free "<id>-<n>", in placement order.
    const std::vector<std::pair<std::string, std::int32_t>> placed = {{"img-2", 1}, {"txt-2", 2}, {"shp-2", 5},
                                                                      {"new", 3},   {"new-2", 4}, {"new-2-2", 6}};
    // Converted placements follow the three existing elements, hence 3 + i. The second "new" takes
    // "new-2" at its turn, so the later placement that came with that id finds it held and becomes
    // "new-2-2". The z index shows which placement ended up under which id.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_EQ(element_id(spread.elements[3 + i]), placed[i].first) << i;
        EXPECT_EQ(element_z_index(spread.elements[3 + i]), placed[i].second) << i;
    }
    // Every id once: the project file keys its element rows by id.
    std::set<std::string> ids;
    // insert reports false in second when the id is already in the set.
    for (const SpreadElement& element : spread.elements) EXPECT_TRUE(ids.insert(element_id(element)).second);
}

TEST(LegacyPlacement, ConvertedSpreadIsWrittenWithoutPlacementsAndReadsBackTheSame) {
    SpreadWire wire;
    wire.id = "spread_1";
    wire.placements = {placement("a", 0), placement("b", 1)};
    const Spread spread = spread_from_wire(std::move(wire));
    const std::string written = json::write_compact(spread);
    EXPECT_EQ(written.find("placements"), std::string::npos);
    const auto again = json::read_from_text<Spread>(written);
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(*again, spread);
    // Writing the spread again must give the same text, so repeated saving and loading does not
    // change it.
    EXPECT_EQ(json::write_compact(*again), written);
}

}  // namespace
}  // namespace folio_harbor::domain::album
