/*
 * Compares paths by their names rather than their characters, so doubled slashes, "." and a
 * trailing slash make no difference. path_names does the splitting, and the equality, containment,
 * ordering and ".." tests build on it without touching the disk; ".." stays an ordinary name
 * there. Only canonicalize and canonical_or_same ask the system, which is where links are
 * resolved.
 */
#include "path_guard/path_facts.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/fs/fs_error.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::path_guard {

std::string os_error_text(int error_number) { return platform::fs::FsError::system(error_number).message(); }

std::string path_text(const std::filesystem::path& path) { return text::utf8_lossy(path.native()); }

std::expected<std::string, int> canonicalize(std::string_view path) {
    // realpath stops at the first NUL, so without this test a shorter path than the one given
    // would be resolved.
    if (path.find('\0') != std::string_view::npos) return std::unexpected(EINVAL);
    if (path.empty()) return std::unexpected(ENOENT);
    const std::string owned(path);
    // Given a null buffer, realpath allocates the result with malloc, hence the release through
    // free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(owned.c_str(), nullptr), &std::free);
    if (!resolved) return std::unexpected(errno);
    return std::string(resolved.get());
}

std::filesystem::path canonical_or_same(const std::filesystem::path& path) {
    auto resolved = canonicalize(path.native());
    return resolved ? std::filesystem::path(*resolved) : path;
}

// The names are views into the argument, so its characters must outlive the result.
std::vector<std::string_view> path_names(std::string_view path) {
    std::vector<std::string_view> names;
    std::size_t start = 0;
    // Equality is allowed for a trailing slash: in "a/" the second round starts at 2, finds an
    // empty name, drops it and leaves the loop.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        const std::string_view name = path.substr(start, end - start);
        if (!name.empty() && name != ".") names.push_back(name);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return names;
}

namespace {

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

}  // namespace

bool paths_equal(std::string_view a, std::string_view b) {
    // The absolute test is needed because "/" and "" both have no names.
    return is_absolute(a) == is_absolute(b) && path_names(a) == path_names(b);
}

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
    return paths_equal(std::string_view(a.native()), std::string_view(b.native()));
}

bool lies_under(std::string_view path, std::string_view folder) {
    if (is_absolute(path) != is_absolute(folder)) return false;
    const auto names = path_names(path);
    const auto folder_names = path_names(folder);
    // std::equal below takes its length from the folder alone and would read past the end of a
    // shorter path. The folder "/" has no names, so every absolute path lies under it.
    if (folder_names.size() > names.size()) return false;
    return std::equal(folder_names.begin(), folder_names.end(), names.begin());
}

bool lies_under(const std::filesystem::path& path, const std::filesystem::path& folder) {
    return lies_under(std::string_view(path.native()), std::string_view(folder.native()));
}

bool path_order_less(const std::filesystem::path& a, const std::filesystem::path& b) {
    // std::string_view compares through char_traits<char>, which orders bytes as unsigned.
    return path_names(a.native()) < path_names(b.native());
}

bool has_parent_reference(std::string_view path) {
    const auto names = path_names(path);
    // Whole names are compared, so "/a..b/c" has no parent reference.
    return std::find(names.begin(), names.end(), std::string_view("..")) != names.end();
}

}  // namespace folio_harbor::path_guard
