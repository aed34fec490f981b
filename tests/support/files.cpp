/*
 * Reads and writes test files whole, in binary mode so that bytes pass through unchanged, and
 * resolves names against the source folder fixed at build time.
 */
#include "support/files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace folio_harbor::test_support {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& file, std::string_view text) {
    // A bare name such as "a.txt" has no parent, so there is no folder to make.
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << file;
}

fs::path source_path(std::string_view relative) { return fs::path(CORVANE_SOURCE_DIR) / relative; }

}  // namespace folio_harbor::test_support
