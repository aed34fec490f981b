#pragma once

// The golden cases of the record readers, one file format and one check for every area.
//
// A case file is JSON:
//   {
//     "about": "what the file covers",
//     "defines": {"NAME": "text", ...},
//     "cases": [{"name": "...", "reader": "...", "input": "...", "expected": "..."}, ...]
//   }
// "defines" (optional) names pieces of JSON text: "$NAME" is replaced in every later define and in
// each case's "input", "expected" and "valueExpected", longest names first.
// A case holds:
//   name           what it shows (optional)
//   reader         the reader it runs, one of those the test gives
//   input          the JSON text read
//   expected       the compact text written back ("=": the input itself), or
//   error          the message of the refusal read from text (with its position)
// and, for the same input read from a parsed value (where a reader reads values):
//   valueError     the message, where it is not the text's without its position
//   valueExpected  the compact text, where the value reads although the text is refused
//   valueReads     true where the value reads although the text is refused (a repeated key)
// A value read gives what the text gives (without a position); an input that is not JSON at all
// gives the parser's message on the value side.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "json/error.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "json/write.hpp"

namespace folio_harbor::test_support {

struct RecordCase {
    std::string file;  // the case file's name
    std::size_t index = 0;
    std::string name;
    std::string reader;
    std::string input;
    std::optional<std::string> expected;
    std::optional<std::string> error;
    std::optional<std::string> value_error;
    std::optional<std::string> value_expected;
    bool value_reads = false;
};

inline void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.file << " #" << c.index << " " << c.name; }

// What a reader made of a case: the compact text written back, or its error.
using ReadOutcome = std::expected<std::string, json::JsonError>;

struct CaseReader {
    std::function<ReadOutcome(std::string_view text)> from_text;
    // Empty for a reader of text only.
    std::function<ReadOutcome(const json::Value& value)> from_value;
};

// The record reader of T: read_from_text / read_from_value, written back with write_compact.
template <class T>
CaseReader record_reader() {
    return CaseReader{
        [](std::string_view text) -> ReadOutcome {
            auto read = json::read_from_text<T>(text);
            if (!read) return std::unexpected(read.error());
            return json::write_compact(*read);
        },
        [](const json::Value& value) -> ReadOutcome {
            auto read = json::read_from_value<T>(value);
            if (!read) return std::unexpected(read.error());
            return json::write_compact(*read);
        },
    };
}

// The cases of the given files (paths under the source tree), in order; a file that cannot be
// read or holds a malformed case is a test failure.
std::vector<RecordCase> load_record_cases(const std::vector<std::string>& files);

// Runs one case through its reader and checks every outcome against the case.
void check_record_case(const RecordCase& c, const std::map<std::string, CaseReader>& readers);

// A test name for a case: the file's stem and the case's place in it.
std::string record_case_name(const ::testing::TestParamInfo<RecordCase>& info);

}  // namespace folio_harbor::test_support
