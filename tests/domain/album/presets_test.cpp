// The presets list as stored: the cut to 50 entries and 120 characters, the file's bytes,
// and what a file's bytes read as.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/album/presets.hpp"

namespace folio_harbor::domain::album {
namespace {

// The arguments change only the id and the name, so two presets with the same number and name
// compare equal. 12.5 is the one measure with a real fraction. The rest are whole doubles, which
// lets the byte test show that they are still written with ".0".
AlbumPreset preset(int n, std::string name = "Square") {
    return AlbumPreset{
        .id = "user:" + std::to_string(n),
        .name = std::move(name),
        .page_width_mm = 300.0,
        .page_height_mm = 300.0,
        .page_count = 40,
        .bleed = {3.0, 3.0, 3.0},
        .safe_area = {12.0, 12.0, 12.5},
        .gutter_mm = 10.0,
    };
}

// Ids run from user:1 upwards in list order, so the id at either end of a list tells which entries
// were dropped.
std::vector<AlbumPreset> presets(int count) {
    std::vector<AlbumPreset> list;
    for (int i = 1; i <= count; ++i) list.push_back(preset(i));
    return list;
}

std::string repeat(std::string_view unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

TEST(PresetsAsStored, KeepTheLastFifty) {
    // With 51 entries, one has to go, and it is taken from the front: user:1 disappears and
    // user:51 stays last. A list of exactly 50 comes back unchanged.
    const auto stored = presets_as_stored(presets(51));
    ASSERT_EQ(stored.size(), 50u);
    EXPECT_EQ(stored.front().id, "user:2");
    EXPECT_EQ(stored.back().id, "user:51");
    EXPECT_EQ(presets_as_stored(presets(50)), presets(50));
    EXPECT_TRUE(presets_as_stored({}).empty());
}

TEST(PresetsAsStored, CutNamesToTheirFirst120ScalarValues) {
    struct Case {
        std::string name;
        std::string stored;
    };
    // The limit counts characters, not bytes: 121 "é" take 242 bytes and lose one whole character,
    // leaving 240 bytes, while 125 four-byte emoji keep 480 bytes.
    const std::vector<Case> cases{
        {repeat("a", 130), repeat("a", 120)},
        {repeat("é", 120), repeat("é", 120)},    // 240 bytes, 120 characters: kept whole
        {repeat("é", 121), repeat("é", 120)},    // never splits a character
        {repeat("😀", 125), repeat("😀", 120)},  // four-byte characters
        {"  padded  ", "  padded  "},            // no trimming
    };
    for (const Case& c : cases) {
        // at(0) throws if the preset itself was dropped, so that failure is reported instead of
        // reading past the end of the list.
        const auto stored = presets_as_stored({preset(1, c.name)});
        EXPECT_EQ(stored.at(0).name, c.stored) << c.name;
    }
}

TEST(PresetsFileBytes, ArePrettyWithVersionOneAndNoFinalLineBreak) {
    EXPECT_EQ(encode_presets_file({}), "{\n  \"version\": 1,\n  \"presets\": []\n}");
    // The comparison is byte for byte, so key order, the two-space indent and the number form all
    // count. Lengths carry a fraction (300.0) while the page count is a plain integer (40).
    EXPECT_EQ(encode_presets_file({preset(1)}),
              "{\n"
              "  \"version\": 1,\n"
              "  \"presets\": [\n"
              "    {\n"
              "      \"id\": \"user:1\",\n"
              "      \"name\": \"Square\",\n"
              "      \"pageWidthMm\": 300.0,\n"
              "      \"pageHeightMm\": 300.0,\n"
              "      \"pageCount\": 40,\n"
              "      \"bleed\": {\n"
              "        \"topMm\": 3.0,\n"
              "        \"bottomMm\": 3.0,\n"
              "        \"outerMm\": 3.0\n"
              "      },\n"
              "      \"safeArea\": {\n"
              "        \"topMm\": 12.0,\n"
              "        \"bottomMm\": 12.0,\n"
              "        \"outerMm\": 12.5\n"
              "      },\n"
              "      \"gutterMm\": 10.0\n"
              "    }\n"
              "  ]\n"
              "}");
}

TEST(PresetsFileBytes, ReadBackAsWritten) {
    const auto list = presets(3);
    EXPECT_EQ(decode_presets_file(encode_presets_file(list)), list);
}

TEST(PresetsFileBytes, AnythingButAWholeFileReadsAsEmpty) {
    // The lengths are written here without a fraction, so this record also shows that 300 is
    // accepted where the writer would put 300.0.
    const std::string one = R"({"id":"user:1","name":"S","pageWidthMm":300,"pageHeightMm":300,"pageCount":40,)"
                            R"("bleed":{"topMm":3,"bottomMm":3,"outerMm":3},)"
                            R"("safeArea":{"topMm":3,"bottomMm":3,"outerMm":3},"gutterMm":10})";
    // Differs from a complete record by its missing gutterMm. It is placed after a good preset
    // below, to show that one incomplete entry empties the whole list and not just its own place.
    const std::string no_gutter = R"({"id":"user:2","name":"S","pageWidthMm":300,"pageHeightMm":300,"pageCount":40,)"
                                  R"("bleed":{"topMm":3,"bottomMm":3,"outerMm":3},)"
                                  R"("safeArea":{"topMm":3,"bottomMm":3,"outerMm":3}})";
    // This must hold first: if the record itself could not be read, the empty results below would
    // prove nothing. It also shows that version 7 is read like version 1, whereas -1 is refused
    // below.
    ASSERT_EQ(decode_presets_file(R"({"version":7,"presets":[)" + one + "]}").size(), 1u);
    for (const std::string& bytes : {
             std::string(""),
             std::string("not json"),
             std::string(R"({"presets":[]})"),
             std::string(R"({"version":1})"),
             std::string(R"({"version":-1,"presets":[]})"),
             R"({"version":1,"presets":[)" + one + "," + no_gutter + "]}",
             R"({"version":1,"presets":[)" + one + "]} x",
             std::string(R"([1,[]])"),
             std::string("\xff\xfe"),
         }) {
        EXPECT_TRUE(decode_presets_file(bytes).empty()) << bytes;
    }
    // 60 presets written by hand are all listed.
    std::string sixty = R"({"version":1,"presets":[)";
    // The same record is repeated, so sixty entries share the id user:1. Reading therefore neither
    // removes duplicates nor applies the cut to 50, which belongs to presets_as_stored.
    for (int i = 0; i < 60; ++i) sixty += (i ? "," : "") + one;
    EXPECT_EQ(decode_presets_file(sixty + "]}").size(), 60u);
}

}  // namespace
}  // namespace folio_harbor::domain::album
