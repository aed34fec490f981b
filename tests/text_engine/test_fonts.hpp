#pragma once

// The test fonts folder and the scan folder every test of this binary sees: the families/
// folder of the generated test fonts, set before the first scan.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/fs/read.hpp"

namespace folio_harbor::text_engine_test {

inline const std::string kTestFonts = CORVANE_TEST_FONTS;
inline const std::string kFamilies = kTestFonts + "/families";

inline const bool kScanFolderSet = [] {
    ::setenv("FOLIOHARBOR_FONT_DIRS", kFamilies.c_str(), 1);
    return true;
}();

// A font file's bytes, through the capped reader.
inline std::string read_font(const std::string& path) {
    auto bytes = platform::fs::read_file(path, {.cap = 64u << 20});
    EXPECT_TRUE(bytes.has_value()) << path;
    return bytes ? *bytes : std::string();
}

}  // namespace folio_harbor::text_engine_test
