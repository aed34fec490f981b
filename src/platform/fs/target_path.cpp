#include "platform/fs/target_path.hpp"

namespace folio_harbor::platform::fs {

std::filesystem::path strip_trailing_separators(const std::filesystem::path& target) {
    std::filesystem::path trimmed = target;
    while (!trimmed.has_filename() && trimmed.has_relative_path()) trimmed = trimmed.parent_path();
    return trimmed;
}

std::optional<std::string> final_name_of(const std::filesystem::path& target) {
    const std::filesystem::path trimmed = strip_trailing_separators(target);
    if (!trimmed.has_filename()) return std::nullopt;
    std::string name = trimmed.filename().native();
    if (name == "." || name == "..") return std::nullopt;
    return name;
}

std::filesystem::path parent_dir_of(const std::filesystem::path& target) {
    std::filesystem::path parent = strip_trailing_separators(target).parent_path();
    if (parent.empty()) return std::filesystem::path(".");
    return parent;
}

}  // namespace folio_harbor::platform::fs
