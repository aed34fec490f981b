/*
 * Splits a target path into folder and final name, and shortens names to fit one folder entry. The
 * path functions share strip_trailing_separators, so folder and name agree on which component is
 * last. The name functions count bytes and move a cut back over UTF-8 continuation bytes
 * (10xxxxxx) to the start of a character.
 */
#include "platform/fs/target_path.hpp"

#include <algorithm>

#include "platform/blake3_hash.hpp"

namespace folio_harbor::platform::fs {

// A root such as "/" has no relative part, which ends the loop; its parent is itself, so without
// that test the loop would not end.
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

// Stripping comes first because parent_path of "dir/name/" is "dir/name", not "dir".
std::filesystem::path parent_dir_of(const std::filesystem::path& target) {
    std::filesystem::path parent = strip_trailing_separators(target).parent_path();
    if (parent.empty()) return std::filesystem::path(".");
    return parent;
}

std::string name_within_limit(std::string_view name, std::string_view suffix, std::size_t reserved) {
    if (name.size() + suffix.size() + reserved <= kNameMax) return std::string(name).append(suffix);
    constexpr std::size_t kHashDigits = 16;
    const std::string hash = blake3_hex(name).substr(0, kHashDigits);
    // With a 9-byte suffix and 9 reserved, 220 bytes of the name stay: 220 + 1 + 16 + 9 + 9 = 255.
    // The subtraction is unsigned, so suffix and reserved together must not exceed 238.
    const std::size_t room = kNameMax - suffix.size() - reserved - 1 - kHashDigits;
    std::size_t cut = std::min(room, name.size());
    // Back to the start of a UTF-8 sequence, so no character is split.
    while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut)).append("~").append(hash).append(suffix);
}

std::string fit_name(std::string_view name, std::size_t limit) {
    if (name.size() <= limit) return std::string(name);
    std::string_view extension;
    const auto dot = name.rfind('.');
    // A leading dot starts no extension, and the extension must leave at least one byte before it.
    // "holiday.jpg" at limit 8 keeps ".jpg" and becomes "holi.jpg".
    if (dot != std::string_view::npos && dot != 0 && name.size() - dot < limit) extension = name.substr(dot);
    std::size_t cut = limit - extension.size();
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut)) + std::string(extension);
}

std::string fitted_file_name(std::string_view stem, std::string_view extension,
                             const std::function<std::string(std::string_view stem)>& render) {
    std::string name = render(stem) + std::string(extension);
    while (name.size() > kNameMax && !stem.empty()) {
        // A 250-byte stem rendered with "_001" and ".jpg" makes 258 bytes, so 3 go and 247 stay.
        // The excess is at least 1, so each pass shortens the stem and the loop ends, at the
        // latest with an empty stem.
        std::size_t keep = stem.size() - std::min(stem.size(), name.size() - kNameMax);
        // A slug is ASCII, a chosen stem need not be: the cut backs up to a character's start.
        while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) --keep;
        stem = stem.substr(0, keep);
        // No cut leaves a hyphen last.
        while (!stem.empty() && stem.back() == '-') stem.remove_suffix(1);
        name = render(stem) + std::string(extension);
    }
    return fit_name(name, kNameMax);
}

std::string fitted_name(std::string_view stem, std::string_view suffix) {
    return fitted_file_name(stem, "", [&](std::string_view cut) { return std::string(cut) + std::string(suffix); });
}

}  // namespace folio_harbor::platform::fs
