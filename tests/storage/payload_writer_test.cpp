// Element payloads are written straight as sorted text; they must equal the sorted text of
// the element's value form with the two row-format keys added.

#include "domain/spread/element.hpp"
#include "json/write.hpp"
#include "storage/album_builder.hpp"
#include "storage/serialization.hpp"
#include "storage/sorted_json_writer.hpp"

#include <gtest/gtest.h>

namespace folio_harbor::storage {
namespace {

namespace album = domain::album;

// Builds the expected text the slow way: the element becomes a JSON value, the two keys are set on
// its root object, and the whole is written sorted. The test holds the direct writer to exactly
// this text.
std::string through_the_value(const album::SpreadElement& element, std::uint64_t sort_index) {
    json::Value value = album::element_to_value(element);
    value.as_object()->insert_or_assign("_record", json::Value("element"));
    value.as_object()->insert_or_assign("_sortIndex", json::Value(sort_index));
    return json::write_sorted(value);
}

// Runs six sample elements and one image with every optional record through both ways of writing.
// The texts are compared byte by byte, so key order, number format and escapes must all agree.
TEST(ElementPayload, EqualsTheSortedValueForm) {
    std::vector<album::SpreadElement> elements;
    for (std::size_t i = 0; i < 6; ++i) elements.push_back(db_test::sample_element(1, i, 0.1));
    // Every optional record of an image, nested objects and arrays, negative numbers.
    auto rich = album::read_element_list_from_text(
        R"([{"kind":"image","id":"img1","xMm":10.5,"yMm":-3.0,"widthMm":120.0,"heightMm":80.0,"rotationDeg":2.5,)"
        R"("zIndex":-3,"locked":true,"opacity":0.85,"layoutMeta":{"slotIndex":2,"anchorZone":"left_safe",)"
        R"("templateId":"t_2h","effectiveDpi":312.4},"photoId":"p_\"42\"","crop":{"x":0.1,"y":0.0,"width":0.8,)"
        R"("height":0.75},"fitMode":"fill","sourceWidthPx":6000,"sourceHeightPx":4000,"border":{"widthMm":2.0,)"
        R"("colorHex":"#FFFFFF"},"smartCrop":{"mode":"manual","pinnedFaceIds":["f1","f2"]},"visible":false,)"
        R"("groupId":"g1","blendMode":"multiply","shadow":{"colorHex":"#000000","opacity":0.35,"offsetXMm":1.5,)"
        R"("offsetYMm":-2.0,"blurMm":4.0,"spreadMm":0.5},"name":"Hero\u00e9\n","slotRole":"free_layer",)"
        R"("cornerRadiusMm":3.0,"feather":{"radiusMm":4.0,"edges":{"top":false,"right":true,"bottom":true,)"
        R"("left":false}},"toneFilter":{"preset":"warm_editorial","intensity":0.65},"clipToElementId":"img0",)"
        R"("flipH":true,"flipV":true,"straightenDeg":-1.2,"frameShape":"ellipse","adjust":{"exposure":13,)"
        R"("contrast":-13,"temperature":100,"tint":-12}}])");
    ASSERT_TRUE(rich) << rich.error().message();
    elements.push_back(rich->front());

    // The last value is the largest 64-bit unsigned number. It would lose digits as a double and
    // turn negative as a signed integer, so it shows that the index keeps its full range.
    for (std::uint64_t sort_index : {0ull, 7ull, 18446744073709551615ull}) {
        for (const auto& element : elements) {
            auto direct = serialization::element_payload_json(element, std::to_string(sort_index), "x");
            ASSERT_TRUE(direct);
            EXPECT_EQ(*direct, through_the_value(element, sort_index)) << album::element_id(element);
        }
    }
}

TEST(SortedJsonWriter, SortsNestedObjectsAndReplacesRootKeys) {
    SortedJsonWriter writer;
    // The member is registered before the value is written and its text is inserted as it stands.
    // The value has its own "b", which must give way: the output holds "b":[1] and not "replaced".
    writer.add_root_member("b", "[1]");
    json::Value value =
        json::Value(json::Object{{"z", json::Value(json::Array{json::Value(json::Object{{"y", 1}, {"x", 2}})})},
                                 {"b", "replaced"},
                                 {"a", nullptr}});
    // The keys arrive as z, b, a and leave as a, b, z. Sorting also reaches the object inside the
    // array, where y and x change places, while array elements keep their order.
    writer.write_value(value);
    EXPECT_EQ(writer.take(), R"({"a":null,"b":[1],"z":[{"x":2,"y":1}]})");
}

}  // namespace
}  // namespace folio_harbor::storage
