#pragma once

// Small file helpers of the tests: whole-file text, and files of the source tree.

#include <filesystem>
#include <string>
#include <string_view>

namespace folio_harbor::test_support {

// The whole content of a file ("" when it cannot be read).
std::string read_text(const std::filesystem::path& file);
// Replaces a file's content, making the folders above it.
void write_text(const std::filesystem::path& file, std::string_view text);
// The full path of a file of the source tree, e.g. "tests/json/data/read_cases.json".
std::filesystem::path source_path(std::string_view relative);

}  // namespace folio_harbor::test_support
