#include "project_engine/output_conflicts.hpp"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

#include <fmt/format.h>

#include "json/value.hpp"
#include "path_guard/path_facts.hpp"

namespace folio_harbor::project_engine::output_conflicts {

namespace fs = std::filesystem;

std::expected<std::string_view, std::string> plain_name(std::string_view name) {
    const bool bad = name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
    if (bad) return std::unexpected(fmt::format("output_conflicts.bad_name: {}", json::debug_quoted(name)));
    return name;
}

namespace {

bool entry_exists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> existing_names(const fs::path& folder, std::span<const std::string> names) {
    std::vector<std::string> found;
    for (const std::string& name : names) {
        if (auto checked = plain_name(name); !checked) return std::unexpected(checked.error());
        if (entry_exists(folder / name)) found.push_back(name);
    }
    return found;
}

std::expected<std::string, std::string> prepare_subfolder(std::string_view folder, std::string_view base,
                                                          std::span<const std::string> names) {
    if (auto checked = plain_name(base); !checked) return std::unexpected(checked.error());
    for (int n = 1; n <= kMaxSubfolderCandidates; ++n) {
        const std::string name = n == 1 ? std::string(base) : fmt::format("{}-{}", base, n);
        const fs::path candidate = fs::path(folder) / name;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) continue;
        auto clashes = existing_names(candidate, names);
        if (!clashes) return std::unexpected(clashes.error());
        if (!clashes->empty()) continue;
        std::error_code error;
        fs::create_directories(candidate, error);
        if (error) return std::unexpected(fmt::format("output_conflicts.create: {}", path_guard::os_error_text(error.value())));
        return candidate.string();
    }
    return std::unexpected(std::string("output_conflicts.no_free_subfolder"));
}

}  // namespace folio_harbor::project_engine::output_conflicts
