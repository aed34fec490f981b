// Cutting faces out of font files, and reading untrusted files without reading past them.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "test_fonts.hpp"
#include "text_engine/fonts.hpp"
#include "text_engine/sfnt.hpp"

namespace folio_harbor::text_engine_test {
namespace {

using namespace text_engine;

std::uint32_t be32(std::string_view data, std::size_t at) {
    return (std::uint32_t(std::uint8_t(data[at])) << 24) | (std::uint32_t(std::uint8_t(data[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(data[at + 2])) << 8) | std::uint8_t(data[at + 3]);
}
std::uint16_t be16(std::string_view data, std::size_t at) {
    return std::uint16_t((std::uint8_t(data[at]) << 8) | std::uint8_t(data[at + 1]));
}

TEST(StandaloneFace, CutsEachFaceOutOfACollection) {
    const std::string ttc = read_font(kFamilies + "/pair.ttc");
    ASSERT_EQ(sfnt::face_count(ttc), 2u);
    for (std::uint32_t index : {0u, 1u}) {
        const auto face = sfnt::standalone_face(ttc, index);
        ASSERT_TRUE(face) << index;
        ASSERT_TRUE(parses_as_font(*face)) << index;
        EXPECT_EQ(sfnt::face_count(*face), 1u);
        EXPECT_EQ(sfnt::family_name(*face, 0), "DejaVu Sans");
        EXPECT_EQ(sfnt::os2(*face, 0)->weight_class, index == 0 ? 400 : 700);
        // Header: the table count and the search fields computed from it.
        const std::uint16_t count = be16(*face, 4);
        unsigned selector = 0;
        while ((2u << selector) <= count) ++selector;
        EXPECT_EQ(be16(*face, 6), 16u << selector);
        EXPECT_EQ(be16(*face, 8), selector);
        EXPECT_EQ(be16(*face, 10), std::uint16_t(count * 16 - (16u << selector)));
        // Tables follow the records in order, each at a 4-byte boundary, with the original bytes.
        std::uint32_t expected_offset = 12 + 16u * count;
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::size_t record = 12 + 16u * i;
            const std::uint32_t offset = be32(*face, record + 8);
            const std::uint32_t length = be32(*face, record + 12);
            EXPECT_EQ(offset, expected_offset) << "table " << i;
            const auto original = sfnt::find_table(ttc, index, be32(*face, record));
            ASSERT_TRUE(original);
            EXPECT_EQ(face->substr(offset, length), *original);
            expected_offset = offset + ((length + 3) & ~3u);
        }
        EXPECT_EQ(face->size(), expected_offset);
    }
    EXPECT_FALSE(sfnt::standalone_face(ttc, 2));
}

TEST(StandaloneFace, PlainFilesAndBrokenInput) {
    const std::string plain = read_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    EXPECT_EQ(sfnt::standalone_face(plain, 0), plain);
    EXPECT_FALSE(sfnt::standalone_face(plain, 1));
    EXPECT_FALSE(sfnt::standalone_face("abc", 0));
    EXPECT_EQ(sfnt::standalone_face("abcd", 0), "abcd");  // not a collection: copied as it is

    // A collection cut short anywhere, or with offsets pointing outside it, gives nothing.
    const std::string ttc = read_font(kFamilies + "/pair.ttc");
    for (std::size_t size : {4u, 11u, 12u, 15u, 19u, 40u, 300u, 100000u}) {
        EXPECT_FALSE(sfnt::standalone_face(ttc.substr(0, size), 1)) << size;
        EXPECT_FALSE(sfnt::find_table(ttc.substr(0, size), 1, sfnt::tag("name"))) << size;
    }
    std::string bad = ttc;
    bad[12] = '\x7f';  // the first face's offset table far outside the file
    EXPECT_FALSE(sfnt::standalone_face(bad, 0));
    std::string huge_count = ttc;
    huge_count[8] = '\x7f';  // 2 billion faces: the offset list runs out of the file
    EXPECT_FALSE(sfnt::standalone_face(huge_count, 1000));
}

TEST(NameTable, WalkStopsAtUnknownPlatformsAndSkipsRecordsOutsideTheTable) {
    // A name table: format 0, three records, storage at 6 + 3 * 12 = 42.
    std::string table;
    const auto put16 = [&](std::uint16_t v) {
        table.push_back(char(v >> 8));
        table.push_back(char(v & 0xFF));
    };
    put16(0);
    put16(3);
    put16(42);
    // platform, encoding, language, name id, length, offset
    for (auto r :
         {std::array<std::uint16_t, 6>{3, 1, 0x409, 1, 4, 0}, std::array<std::uint16_t, 6>{3, 1, 0x409, 6, 200, 0},
          std::array<std::uint16_t, 6>{7, 0, 0, 1, 4, 0}})
        for (std::uint16_t v : r) put16(v);
    table += std::string("\0A\0B", 4);
    const auto records = sfnt::name_records(table);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(sfnt::decode_name(records[0]), "AB");
    EXPECT_TRUE(sfnt::name_records(table.substr(0, 5)).empty());
}

}  // namespace
}  // namespace folio_harbor::text_engine_test
