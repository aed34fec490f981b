// Element union: read defaults as values, paint order, and the sorted value form.

#include <gtest/gtest.h>

#include "domain/spread/element.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/write.hpp"

namespace folio_harbor::domain::album {
namespace {

// Checks the SpreadElement union in three ways: an image read from text, a shape turned into a
// json::Value and back, and the indices paint_order returns for a list. This image text leaves out
// keys such as visible, blendMode and adjust, so what the first test finds in those fields comes
// from the reader's defaults.
constexpr const char* kMinimalImage =
    R"({"kind":"image","id":"i","xMm":12,"yMm":0,"widthMm":100,"heightMm":50,"rotationDeg":0,)"
    R"("zIndex":0,"locked":false,"opacity":1,"crop":{"x":0,"y":0,"width":1,"height":1},)"
    R"("fitMode":"fill","sourceWidthPx":0,"sourceHeightPx":0})";

TEST(SpreadElementRead, MinimalImageHoldsTheDocumentedDefaults) {
    const auto read = json::read_from_text<SpreadElement>(kMinimalImage);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    // get_if gives null when the union holds another kind, so the next check must stop the test
    // before image is used.
    const auto* image = std::get_if<ImageElement>(&*read);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->x_mm, 12.0);
    EXPECT_FALSE(image->photo_id.has_value());
    EXPECT_FALSE(image->layout_meta.has_value());
    EXPECT_TRUE(image->visible);
    EXPECT_FALSE(image->group_id.has_value());
    EXPECT_EQ(image->blend_mode, BlendMode::Normal);
    EXPECT_FALSE(image->shadow.has_value());
    EXPECT_EQ(image->slot_role, SlotRole::GridSlot);
    EXPECT_EQ(image->corner_radius_mm, 0.0);
    EXPECT_FALSE(image->feather.has_value());
    EXPECT_FALSE(image->tone_filter.has_value());
    EXPECT_FALSE(image->clip_to_element_id.has_value());
    EXPECT_FALSE(image->flip_h);
    EXPECT_FALSE(image->flip_v);
    EXPECT_EQ(image->straighten_deg, 0.0);
    EXPECT_EQ(image->frame_shape, FrameShape::Rect);
    EXPECT_TRUE(image->adjust.is_neutral());
}

TEST(SpreadElementValue, KeysAreSortedAtEveryLevelWithTheTextsOmissions) {
    // The shadow gives only its colour, and layoutMeta names slotIndex before anchorZone, so the
    // output shows both the filled-in defaults and the sorting inside nested objects.
    const auto read = json::read_from_text<SpreadElement>(
        R"({"kind":"shape","id":"s","xMm":0,"yMm":0,"widthMm":1,"heightMm":1,"rotationDeg":0,)"
        R"("zIndex":0,"locked":false,"opacity":1,"shape":"line",)"
        R"("shadow":{"colorHex":"#000000"},"layoutMeta":{"slotIndex":1,"anchorZone":"canvas"}})");
    ASSERT_TRUE(read.has_value()) << read.error().message();
    const json::Value value = element_to_value(*read);
    // Unset fields are not all treated alike: groupId is written as null, while layoutMeta shows
    // only the two keys that were set.
    EXPECT_EQ(json::write_compact(value),
              R"({"blendMode":"normal","groupId":null,"heightMm":1.0,"id":"s","kind":"shape",)"
              R"("layoutMeta":{"anchorZone":"canvas","slotIndex":1},"locked":false,"opacity":1.0,)"
              R"("rotationDeg":0.0,"shadow":{"blurMm":0.0,"colorHex":"#000000","offsetXMm":0.0,)"
              R"("offsetYMm":0.0,"opacity":1.0,"spreadMm":0.0},"shape":"line","visible":true,)"
              R"("widthMm":1.0,"xMm":0.0,"yMm":0.0,"zIndex":0})");
    // The value form reads back to the same element (the database's element rows).
    const auto back = read_element_from_value(value);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back, *read);
}

// Sets just the id and the two fields that decide painting; the rest keep the defaults of
// ShapeElement.
ShapeElement shape(std::string id, std::int32_t z, bool visible = true) {
    ShapeElement s;
    s.id = std::move(id);
    s.z_index = z;
    s.visible = visible;
    return s;
}

TEST(PaintOrder, SortsVisibleElementsStablyByZIndex) {
    const std::vector<SpreadElement> elements{
        shape("a", 5), shape("b", 0), shape("hidden", -10, false), shape("c", 5), shape("d", -1),
    };
    // The result holds positions in the input list, not z indices. d (-1) is at 4 and b (0) at 1;
    // a and c share 5 and keep their list order, 0 before 3. The hidden shape at position 2 would
    // come first with -10, but is left out.
    EXPECT_EQ(paint_order(elements), (std::vector<std::size_t>{4, 1, 0, 3}));
    EXPECT_TRUE(paint_order({}).empty());
}

}  // namespace
}  // namespace folio_harbor::domain::album
