#include "platform/fs/target_path.hpp"

#include <algorithm>

#include "platform/blake3_hash.hpp"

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

std::string name_within_limit(std::string_view name, std::string_view suffix, std::size_t reserved) {
    if (name.size() + suffix.size() + reserved <= kNameMax) return std::string(name).append(suffix);
    constexpr std::size_t kHashDigits = 16;
    const std::string hash = blake3_hex(name).substr(0, kHashDigits);
    const std::size_t room = kNameMax - suffix.size() - reserved - 1 - kHashDigits;
    std::size_t cut = std::min(room, name.size());
    // Back to the start of a UTF-8 sequence, so no character is split.
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut)).append("~").append(hash).append(suffix);
}

}  // namespace folio_harbor::platform::fs
