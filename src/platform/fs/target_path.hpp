#pragma once

// The parts of a target path that the writers need: its folder and its final name.

#include <filesystem>
#include <optional>
#include <string>

namespace folio_harbor::platform::fs {

// The target without trailing separators, so "dir/name/" names "name" like "dir/name".
[[nodiscard]] std::filesystem::path strip_trailing_separators(const std::filesystem::path& target);

// The last component of the target as it stands (its bytes unchanged), or none when it is
// empty, a root, "." or "..".
[[nodiscard]] std::optional<std::string> final_name_of(const std::filesystem::path& target);

// The folder holding a target: its path without the last component, "." for a bare name.
[[nodiscard]] std::filesystem::path parent_dir_of(const std::filesystem::path& target);

}  // namespace folio_harbor::platform::fs
