// Every golden case of the album records: read from text and from a parsed value, write
// compact, compare with the expected bytes or the expected error.

#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "case_file.hpp"
#include "domain/album/album.hpp"
#include "domain/album/cover_meta.hpp"
#include "domain/album/presets.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album::album_test {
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
        {"album", record_type<Album>()},
        {"settings", record_type<AlbumSettings>()},
        {"print", record_type<AlbumPrintSettings>()},
        {"lab_selection", record_type<LabSelection>()},
        {"sharpening", record_type<OutputSharpening>()},
        {"cover", record_type<CoverSpec>()},
        {"optional_cover", record_type<std::optional<CoverSpec>>()},
        {"cover_meta", record_type<CoverMeta>()},
        {"cover_geometry", record_type<CoverGeometryMm>()},
        {"cover_window", record_type<CoverWindowSpec>()},
        {"cover_overlay", record_type<CoverTemplateOverlay>()},
        {"chapter", record_type<AlbumChapter>()},
        {"info", record_type<AlbumInfo>()},
        {"preset", record_type<AlbumPreset>()},
        {"presets_file", record_type<PresetsFile>()},
    };
    return types;
}

std::vector<RecordCase> all_cases() {
    std::vector<RecordCase> cases;
    for (const char* file : {"album_cases.txt", "settings_cases.txt", "cover_cases.txt", "small_record_cases.txt"}) {
        auto loaded = load_cases(data_path(file));
        for (auto& c : loaded) c.title = std::string(file) + ":" + std::to_string(c.line) + " " + c.title;
        cases.insert(cases.end(), loaded.begin(), loaded.end());
    }
    return cases;
}

// The description part of a text error: without " at line L column C".
std::string description_of(const std::string& message) {
    const std::size_t at = message.rfind(" at line ");
    return at == std::string::npos ? message : message.substr(0, at);
}

class AlbumRecordCase : public ::testing::TestWithParam<RecordCase> {};

TEST_P(AlbumRecordCase, ReadsAndWritesAsExpected) {
    const RecordCase& c = GetParam();
    const auto type = record_types().find(c.type);
    ASSERT_NE(type, record_types().end()) << "unknown record type " << c.type;
    ASSERT_TRUE(c.expected_output.empty() != c.expected_error.empty()) << "a case expects bytes or an error";

    const Result from_text = type->second.from_text(c.input);
    if (c.expected_error.empty()) {
        ASSERT_TRUE(from_text.has_value()) << from_text.error().message();
        EXPECT_EQ(*from_text, c.expected_output);
        // Written output reads back to the same bytes.
        const Result again = type->second.from_text(*from_text);
        ASSERT_TRUE(again.has_value()) << again.error().message();
        EXPECT_EQ(*again, *from_text);
    } else {
        ASSERT_FALSE(from_text.has_value()) << "read: " << *from_text;
        EXPECT_EQ(from_text.error().message(), c.expected_error);
    }

    // A parsed value (a command argument) follows the same rules, without positions; it
    // cannot hold a repeated key, so such cases may read.
    auto parsed = json::parse(c.input);
    if (!parsed) {
        EXPECT_FALSE(c.expected_error.empty()) << "input is not JSON: " << parsed.error().message();
        return;
    }
    const Result from_value = type->second.from_value(*parsed);
    if (c.expected_value_error == "-" || c.expected_error.empty()) {
        ASSERT_TRUE(from_value.has_value()) << from_value.error().message();
        if (!c.expected_output.empty()) {
            EXPECT_EQ(*from_value, c.expected_output);
        }
    } else {
        ASSERT_FALSE(from_value.has_value()) << "read: " << *from_value;
        const std::string expected =
            c.expected_value_error.empty() ? description_of(c.expected_error) : c.expected_value_error;
        EXPECT_EQ(from_value.error().message(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Golden, AlbumRecordCase, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<RecordCase>& info) {
                             std::string name = "L" + std::to_string(info.param.line) + "_";
                             const std::string file = info.param.title.substr(0, info.param.title.find('_'));
                             name += file;
                             return name;
                         });

}  // namespace
}  // namespace folio_harbor::domain::album::album_test
