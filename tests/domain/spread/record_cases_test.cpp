// Every golden case of the spread records: read from text and from a parsed value, write
// compact, compare with the expected bytes or the expected error.

#include <gtest/gtest.h>

#include <cctype>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/spread/spread.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "domain/spread/case_file.hpp"

namespace folio_harbor::domain::album::test {
namespace {

using Result = std::expected<std::string, json::JsonError>;

struct RecordType {
    std::function<Result(std::string_view)> from_text;
    std::function<Result(const json::Value&)> from_value;
};

template <class T>
RecordType record_type() {
    return RecordType{
        [](std::string_view text) -> Result {
            auto read = json::read_from_text<T>(text);
            if (!read) return std::unexpected(read.error());
            return json::write_compact(*read);
        },
        [](const json::Value& value) -> Result {
            auto read = json::read_from_value<T>(value);
            if (!read) return std::unexpected(read.error());
            return json::write_compact(*read);
        },
    };
}

const std::map<std::string, RecordType>& record_types() {
    static const std::map<std::string, RecordType> types{
        {"spread", record_type<Spread>()},
        {"spreads", record_type<std::vector<Spread>>()},
        {"element", record_type<SpreadElement>()},
        {"elements", record_type<std::vector<SpreadElement>>()},
        {"background", record_type<SpreadBackground>()},
        {"optional_background", record_type<std::optional<SpreadBackground>>()},
        {"geometry", record_type<SpreadGeometryMm>()},
        {"rect", record_type<PhysicalRectMm>()},
        {"page", record_type<Page>()},
        {"crop", record_type<SpreadPhotoCropRect>()},
        {"smart_crop", record_type<SmartCropSpec>()},
        {"layout_meta", record_type<ElementLayoutMeta>()},
        {"shadow", record_type<DropShadowSpec>()},
        {"border", record_type<ImageBorderSpec>()},
        {"feather", record_type<FeatherSpec>()},
        {"tone_filter", record_type<ToneFilterSpec>()},
        {"adjust", record_type<ImageAdjust>()},
        {"text_style", record_type<TextElementStyle>()},
        {"blend_mode", record_type<BlendMode>()},
        {"spread_kind", record_type<SpreadKind>()},
        {"spread_style", record_type<std::optional<SpreadStyle>>()},
    };
    return types;
}

std::vector<RecordCase> all_cases() {
    std::vector<RecordCase> cases;
    for (const char* file : {"spread_cases.txt", "element_cases.txt", "effect_cases.txt",
                             "background_cases.txt"}) {
        auto loaded = load_cases(data_path(file));
        for (auto& c : loaded) c.title = std::string(file) + ":" + std::to_string(c.line) + " " + c.title;
        cases.insert(cases.end(), loaded.begin(), loaded.end());
    }
    return cases;
}

class RecordCaseTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordCaseTest, ReadsAndWritesAsExpected) {
    const RecordCase& c = GetParam();
    SCOPED_TRACE(c.title);
    const auto type = record_types().find(c.type);
    ASSERT_NE(type, record_types().end()) << "unknown record type " << c.type;
    ASSERT_TRUE(c.expected_output.empty() != c.expected_error.empty()) << "a case needs > or !";

    const Result from_text = type->second.from_text(c.input);
    const auto parsed = json::parse(c.input);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().message();
    const Result from_value = type->second.from_value(*parsed);

    if (!c.expected_error.empty()) {
        ASSERT_FALSE(from_text.has_value()) << "read as " << *from_text;
        EXPECT_EQ(from_text.error().message(), c.expected_error);
        // A parsed value keeps the last of repeated keys, so only text can repeat one.
        if (c.expected_error.rfind("duplicate field", 0) != 0) {
            ASSERT_FALSE(from_value.has_value()) << "read from the value as " << *from_value;
            EXPECT_FALSE(from_value.error().has_position());
            EXPECT_EQ(from_value.error().description(), c.expected_value_error.empty()
                                                            ? from_text.error().description()
                                                            : c.expected_value_error);
        }
        return;
    }
    ASSERT_TRUE(from_text.has_value()) << from_text.error().message();
    EXPECT_EQ(*from_text, c.expected_output);
    ASSERT_TRUE(from_value.has_value()) << from_value.error().message();
    EXPECT_EQ(*from_value, c.expected_output);
    // The written form is canonical: it reads back to the same bytes.
    const Result again = type->second.from_text(*from_text);
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(*again, c.expected_output);
}

INSTANTIATE_TEST_SUITE_P(Golden, RecordCaseTest, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                             std::string name;
                             for (char ch : info.param.title.substr(0, info.param.title.find(' '))) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace folio_harbor::domain::album::test
