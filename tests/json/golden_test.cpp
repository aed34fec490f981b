// The message tables of tests/json/data, through the shared golden-case check: the record readers
// (from text and from a parsed value), the parser's syntax messages and the floating point layout.

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>

#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/test_records.hpp"
#include "support/record_cases.hpp"

namespace folio_harbor::json {
namespace {

using test_support::CaseReader;
using test_support::ReadOutcome;
using test_support::record_reader;
using test_support::RecordCase;
using testing::Blend;
using testing::Foo;
using testing::Item;
using testing::Page;
using testing::Sample;
using testing::Shadow;
using testing::Side;
using testing::Strict;
using testing::Swatch;

// The parser itself; a record reader meets the same syntax fault at the same place.
CaseReader parser() {
    // Valid text comes back in compact form, faulty text as the parser's error, so a table can
    // state either one.
    return CaseReader{[](std::string_view text) -> ReadOutcome {
                          auto parsed = parse(text);
                          if (parsed) return write_compact(*parsed);
                          // Errors of the data category are left out, as they are not syntax
                          // faults. For the rest, reading the text as a Value must fail with an
                          // equal error, or the two ways into the parser would report the same
                          // fault differently.
                          if (parsed.error().category() != JsonErrorCategory::data) {
                              auto as_value = read_from_text<Value>(text);
                              EXPECT_FALSE(as_value.has_value());
                              // Calling error() on a result that holds a value is undefined, hence
                              // the guard. A fatal assertion cannot be used here, since the lambda
                              // returns a value.
                              if (!as_value) {
                                  EXPECT_EQ(as_value.error(), parsed.error()) << text;
                              }
                          }
                          return std::unexpected(parsed.error());
                      },
                      {}};
}

// A floating point number written in its shortest form, which reads back to the same bits.
CaseReader float_layout() {
    return CaseReader{[](std::string_view text) -> ReadOutcome {
                          auto parsed = parse(text);
                          if (!parsed) return std::unexpected(parsed.error());
                          // A number without a fraction or exponent may be held as an integer,
                          // which would not exercise the floating point layout.
                          EXPECT_TRUE(parsed->as_number() && parsed->as_number()->is_f64()) << text;
                          // The fallback lets the case run on after a failed expectation instead
                          // of reading an empty optional.
                          const double d = parsed->as_f64().value_or(0.0);
                          const std::string written = format_f64(d);
                          auto back = parse(written);
                          EXPECT_TRUE(back && back->as_f64()) << written;
                          if (back && back->as_f64()) {
                              // Comparing bits tells -0.0 from 0.0, which == treats as equal.
                              EXPECT_EQ(std::bit_cast<std::uint64_t>(*back->as_f64()), std::bit_cast<std::uint64_t>(d));
                          }
                          return written;
                      },
                      {}};
}

// Maps a reader's name to the reader. The map is built on the first call and lives until the
// program ends, so the returned reference stays valid for every case. A new record type needs an
// entry here before a case can be read with it.
const std::map<std::string, CaseReader>& readers() {
    static const std::map<std::string, CaseReader> r{
        {"u32", record_reader<std::uint32_t>()},
        {"i8", record_reader<std::int8_t>()},
        {"i64", record_reader<std::int64_t>()},
        {"u64", record_reader<std::uint64_t>()},
        {"f64", record_reader<double>()},
        {"f32", record_reader<float>()},
        {"bool", record_reader<bool>()},
        {"string", record_reader<std::string>()},
        {"Foo", record_reader<Foo>()},
        {"Strict", record_reader<Strict>()},
        {"Blend", record_reader<Blend>()},
        {"Side", record_reader<Side>()},
        {"Item", record_reader<Item>()},
        {"Page", record_reader<Page>()},
        {"Shadow", record_reader<Shadow>()},
        {"Sample", record_reader<Sample>()},
        {"Swatch", record_reader<Swatch>()},
        {"Value", record_reader<Value>()},
        {"json", parser()},
        {"float_layout", float_layout()},
    };
    return r;
}

// Adds nothing to the fixture; it exists to give the suite its name and its parameter type.
class JsonGolden : public ::testing::TestWithParam<RecordCase> {};

TEST_P(JsonGolden, ReadsAndWritesAsExpected) { test_support::check_record_case(GetParam(), readers()); }

// The tables are loaded while gtest registers its tests, before the first one runs. Each case
// becomes a test of its own, named by record_case_name, so it can be filtered and fails alone.
INSTANTIATE_TEST_SUITE_P(Cases, JsonGolden,
                         ::testing::ValuesIn(test_support::load_record_cases({
                             "tests/json/data/read_cases.json",
                             "tests/json/data/syntax_cases.json",
                             "tests/json/data/float_format.json",
                         })),
                         test_support::record_case_name);

}  // namespace
}  // namespace folio_harbor::json
