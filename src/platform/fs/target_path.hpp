#pragma once

// The parts of a target path that the writers need: its folder and its final name, and names
// fitted into one folder entry.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace folio_harbor::platform::fs {

// The target without trailing separators, so "dir/name/" names "name" like "dir/name".
[[nodiscard]] std::filesystem::path strip_trailing_separators(const std::filesystem::path& target);

// The last component of the target as it stands (its bytes unchanged), or none when it is
// empty, a root, "." or "..".
[[nodiscard]] std::optional<std::string> final_name_of(const std::filesystem::path& target);

// The folder holding a target: its path without the last component, "." for a bare name.
[[nodiscard]] std::filesystem::path parent_dir_of(const std::filesystem::path& target);

// The longest name of a folder entry (NAME_MAX of Linux file systems), in bytes.
inline constexpr std::size_t kNameMax = 255;

// Room left in derived names for the companion files a library keeps beside a file under
// its name plus a suffix (SQLite's "-journal" is the longest, 8 bytes).
inline constexpr std::size_t kCompanionSuffixRoom = 8;

// The name of a file that goes with `name` (a lock file, a temporary file): `name` followed
// by `suffix` when that, with `reserved` bytes more that others add to it later (a leading
// dot, SQLite's "-journal"), fits a folder entry. Otherwise `name` is cut, at a character
// boundary, and followed by "~", 16 hexadecimal digits of the BLAKE3 hash of the whole name
// and the suffix, so that the result fits and different long names keep different names.
[[nodiscard]] std::string name_within_limit(std::string_view name, std::string_view suffix, std::size_t reserved = 0);

// At most `limit` UTF-8 bytes, keeping an extension shorter than the limit, never cutting a
// character.
[[nodiscard]] std::string fit_name(std::string_view name, std::size_t limit);

// `render(stem) + extension` within kNameMax: the stem is shortened first (the rest of the
// name, such as a spread number, tells the files of one output apart), on a character
// boundary and never leaving a hyphen last, then what is still too long is cut as fit_name
// cuts, the extension kept. Every file or folder name made from an album's, shoot's or
// client's name goes through here.
[[nodiscard]] std::string fitted_file_name(std::string_view stem, std::string_view extension,
                                           const std::function<std::string(std::string_view stem)>& render);

// `stem + suffix` (a folder such as "<slug>_share", a stem a page adds its ending to) within
// kNameMax, the stem shortened.
[[nodiscard]] std::string fitted_name(std::string_view stem, std::string_view suffix);

}  // namespace folio_harbor::platform::fs
