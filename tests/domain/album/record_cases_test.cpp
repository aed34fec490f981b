// Every golden case of the album records: read from text and from a parsed value, write
// compact, compare with the expected bytes or the expected error.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "domain/album/album.hpp"
#include "domain/album/cover_meta.hpp"
#include "domain/album/presets.hpp"
#include "support/record_cases.hpp"

namespace folio_harbor::domain::album {
namespace {

// The map is a function-local static, built on the first call, so the returned reference stays
// valid for the rest of the run. Keys must be unique: a std::map built from a list keeps the first
// of two equal keys and silently ignores the second.
const std::map<std::string, test_support::CaseReader>& readers() {
    static const std::map<std::string, test_support::CaseReader> types{
        {"album", test_support::record_reader<Album>()},
        {"settings", test_support::record_reader<AlbumSettings>()},
        {"print", test_support::record_reader<AlbumPrintSettings>()},
        {"lab_selection", test_support::record_reader<LabSelection>()},
        {"sharpening", test_support::record_reader<OutputSharpening>()},
        {"cover", test_support::record_reader<CoverSpec>()},
        {"optional_cover", test_support::record_reader<std::optional<CoverSpec>>()},
        {"cover_meta", test_support::record_reader<CoverMeta>()},
        {"cover_geometry", test_support::record_reader<CoverGeometryMm>()},
        {"cover_window", test_support::record_reader<CoverWindowSpec>()},
        {"cover_overlay", test_support::record_reader<CoverTemplateOverlay>()},
        {"chapter", test_support::record_reader<AlbumChapter>()},
        {"info", test_support::record_reader<AlbumInfo>()},
        {"preset", test_support::record_reader<AlbumPreset>()},
        {"presets_file", test_support::record_reader<PresetsFile>()},
    };
    return types;
}

// The fixture has no state of its own and only carries the parameter type.
class AlbumRecordCase : public ::testing::TestWithParam<test_support::RecordCase> {};

TEST_P(AlbumRecordCase, ReadsAndWritesAsExpected) { test_support::check_record_case(GetParam(), readers()); }

// The generator runs while GoogleTest registers the tests, so the case files are loaded before the
// first test body starts. A new case file has to be added to this list to be run. The naming
// function must return a unique name for each case, made of letters, digits and underscores, as
// GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Golden, AlbumRecordCase,
                         ::testing::ValuesIn(test_support::load_record_cases({
                             "tests/domain/album/data/album_cases.json",
                             "tests/domain/album/data/settings_cases.json",
                             "tests/domain/album/data/cover_cases.json",
                             "tests/domain/album/data/small_record_cases.json",
                         })),
                         test_support::record_case_name);

}  // namespace
}  // namespace folio_harbor::domain::album
