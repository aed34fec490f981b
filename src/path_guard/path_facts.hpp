#pragma once

// Small path helpers of the guard, shared by the areas above it: the system's error text,
// canonical paths, comparison of paths by their components, and path text.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace folio_harbor::path_guard {

// "No such file or directory (os error 2)": the system's description and the number.
[[nodiscard]] std::string os_error_text(int error_number);

// The text of a path (its bytes read lossily as UTF-8, text::utf8_lossy).
[[nodiscard]] std::string path_text(const std::filesystem::path& path);

// The system's canonical path (realpath), or its errno. A path holding a NUL byte fails
// with EINVAL; an empty path with ENOENT.
[[nodiscard]] std::expected<std::string, int> canonicalize(std::string_view path);
// The canonical path, or the path unchanged when that fails.
[[nodiscard]] std::filesystem::path canonical_or_same(const std::filesystem::path& path);

// The names of a path, without empty and "." components ("/a//./b/" gives a, b). A
// leading "/" is not a component.
[[nodiscard]] std::vector<std::string_view> path_names(std::string_view path);

// Equal when both are absolute or both relative and their names are equal.
[[nodiscard]] bool paths_equal(std::string_view a, std::string_view b);
[[nodiscard]] bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);
inline bool paths_equal(const std::string& a, const std::string& b) {
    return paths_equal(std::string_view(a), std::string_view(b));
}

// Whether `path` lies under `folder` (a folder lies under itself): the folder's names are a
// leading run of the path's names. /Volumes/AB does not lie under /Volumes/A.
[[nodiscard]] bool lies_under(std::string_view path, std::string_view folder);
[[nodiscard]] bool lies_under(const std::filesystem::path& path, const std::filesystem::path& folder);
inline bool lies_under(const std::string& path, const std::string& folder) {
    return lies_under(std::string_view(path), std::string_view(folder));
}

// Path order: name by name, each compared byte by byte.
[[nodiscard]] bool path_order_less(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether any name of the path is exactly "..".
[[nodiscard]] bool has_parent_reference(std::string_view path);

}  // namespace folio_harbor::path_guard
