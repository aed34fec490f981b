#include "export_engine/file_name.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "json/parse.hpp"

namespace folio_harbor::export_engine::file_name {
namespace {

// The table is shared with the interface's copy of the slug, which must agree on every row.
TEST(Slugify, AgreesWithTheSharedTable) {
    std::ifstream in(std::string(CORVANE_EXPORT_TEST_DATA) + "/slug_cases.json", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto cases = json::parse(text);
    ASSERT_TRUE(cases.has_value());
    ASSERT_NE(cases->as_array(), nullptr);
    ASSERT_EQ(cases->as_array()->size(), 16u);
    for (const json::Value& row : *cases->as_array()) {
        const std::string& name = *row.find("name")->as_string();
        EXPECT_EQ(slugify(name), *row.find("slug")->as_string()) << name;
    }
}

TEST(Slugify, NeverEmptyAndAlwaysPlainAscii) {
    for (const std::string name :
         {std::string("\xff\xfe broken"), std::string("a\0b", 3), std::string("😀 🎉"), std::string("  --  x  --  ")}) {
        const std::string slug = slugify(name);
        ASSERT_FALSE(slug.empty());
        EXPECT_NE(slug.front(), '-');
        EXPECT_NE(slug.back(), '-');
        EXPECT_EQ(slug.find("--"), std::string::npos) << slug;
        for (const char c : slug) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') << slug;
    }
}

}  // namespace
}  // namespace folio_harbor::export_engine::file_name
