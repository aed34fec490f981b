// Every golden case of the spread records: read from text and from a parsed value, write
// compact, compare with the expected bytes or the expected error.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "domain/spread/spread.hpp"
#include "support/record_cases.hpp"

namespace folio_harbor::domain::album {
namespace {

// Runs the cases of four JSON files as separate tests, each handed to check_record_case together
// with one table of readers. The table maps a type name to a reader made by record_reader for that
// C++ type. It is a function-local static, built on the first call and shared by reference with
// later tests.
const std::map<std::string, test_support::CaseReader>& readers() {
    // A record, its list and its optional form are different C++ types, so each has its own name
    // here, as with background and optional_background. A map holds one entry per key, so a
    // repeated name would drop a reader without an error.
    static const std::map<std::string, test_support::CaseReader> types{
        {"spread", test_support::record_reader<Spread>()},
        {"spreads", test_support::record_reader<std::vector<Spread>>()},
        {"element", test_support::record_reader<SpreadElement>()},
        {"elements", test_support::record_reader<std::vector<SpreadElement>>()},
        {"background", test_support::record_reader<SpreadBackground>()},
        {"optional_background", test_support::record_reader<std::optional<SpreadBackground>>()},
        {"geometry", test_support::record_reader<SpreadGeometryMm>()},
        {"rect", test_support::record_reader<PhysicalRectMm>()},
        {"page", test_support::record_reader<Page>()},
        {"crop", test_support::record_reader<SpreadPhotoCropRect>()},
        {"smart_crop", test_support::record_reader<SmartCropSpec>()},
        {"layout_meta", test_support::record_reader<ElementLayoutMeta>()},
        {"shadow", test_support::record_reader<DropShadowSpec>()},
        {"border", test_support::record_reader<ImageBorderSpec>()},
        {"feather", test_support::record_reader<FeatherSpec>()},
        {"tone_filter", test_support::record_reader<ToneFilterSpec>()},
        {"adjust", test_support::record_reader<ImageAdjust>()},
        {"text_style", test_support::record_reader<TextElementStyle>()},
        {"blend_mode", test_support::record_reader<BlendMode>()},
        {"spread_kind", test_support::record_reader<SpreadKind>()},
        {"spread_style", test_support::record_reader<std::optional<SpreadStyle>>()},
    };
    return types;
}

// Adds no state of its own; it gives the suite a name and fixes the parameter type to one
// RecordCase.
class SpreadRecordCase : public ::testing::TestWithParam<test_support::RecordCase> {};

TEST_P(SpreadRecordCase, ReadsAndWritesAsExpected) { test_support::check_record_case(GetParam(), readers()); }

// GoogleTest builds the parameter list while it registers tests, so the case files are loaded
// before the first test body runs, even if a filter skips this suite. ValuesIn copies the cases,
// so the temporary list need not outlive the call. The names from record_case_name must be unique
// within the suite.
INSTANTIATE_TEST_SUITE_P(Golden, SpreadRecordCase,
                         ::testing::ValuesIn(test_support::load_record_cases({
                             "tests/domain/data/spread_cases.json",
                             "tests/domain/data/element_cases.json",
                             "tests/domain/data/effect_cases.json",
                             "tests/domain/data/background_cases.json",
                         })),
                         test_support::record_case_name);

}  // namespace
}  // namespace folio_harbor::domain::album
