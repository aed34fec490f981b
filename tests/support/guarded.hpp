#pragma once

// Paths as the commands hand them to the engines: checked by the path guard first. A refusal
// fails the test that asked. Header-only, so that only the suites that use it link the guard.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "path_guard/path_guard.hpp"

namespace folio_harbor::test_support {

// A project file to write (the check of open, save, snapshots, replace).
inline path_guard::GuardedPath guarded_project(const std::string& path) {
    auto checked = path_guard::ensure_allowed_path(path, path_guard::extensions::kProject);
    EXPECT_TRUE(checked) << path << ": " << checked.error().message();
    return std::move(*checked);
}

// A project file to read (the check of a duplicate's source, the save generation).
inline path_guard::GuardedPath guarded_read_project(const std::string& path) {
    auto checked = path_guard::ensure_allowed_read_path(path, path_guard::extensions::kProject);
    EXPECT_TRUE(checked) << path << ": " << checked.error().message();
    return std::move(*checked);
}

}  // namespace folio_harbor::test_support
