#pragma once

// The path guard: every command that receives a file-system path from the interface runs
// one of these checks before it touches the disk, and works on what the check returns.
// They look at the path's text and at file-system facts (existence, kind, whether the entry
// itself is a symbolic link, where it resolves to); they create and change nothing, and
// they do not consult the granted photo folders (ReadRoots does that).
//
// Each check opens the folder that holds the entry (following links on the way, as the
// resolved path does), looks at the final name through that folder without following a
// link, and checks the folder's own path as the kernel reports it for the descriptor. So
// what was checked is what the returned GuardedPath holds, and a component swapped for a
// link afterwards changes nothing for the engine that works through it.
//
// Extensions are written without the dot and compared ASCII-case-insensitively.

#include <array>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "path_guard/guard_error.hpp"
#include "path_guard/guarded_path.hpp"

namespace folio_harbor::path_guard {

using GuardResult = std::expected<GuardedPath, GuardError>;
using TextCheck = std::expected<void, GuardError>;
using Extensions = std::span<const std::string_view>;
// Whether a name is that of a photo the program reads (the image engine's classification;
// the guard sits below it and is handed the test).
using ImageNameTest = bool (*)(std::string_view name);

// The extension lists the commands use.
namespace extensions {
inline constexpr std::array<std::string_view, 0> kNone{};
inline constexpr std::array<std::string_view, 1> kProject{"albumproj"};
inline constexpr std::array<std::string_view, 3> kJpeg{"jpg", "jpeg", "jpe"};
inline constexpr std::array<std::string_view, 1> kPdf{"pdf"};
inline constexpr std::array<std::string_view, 1> kPsd{"psd"};
inline constexpr std::array<std::string_view, 1> kHtml{"html"};
inline constexpr std::array<std::string_view, 1> kZip{"zip"};
inline constexpr std::array<std::string_view, 1> kAlbumTemplate{"albumtemplate"};
// Picture files of the selection, proof and gallery commands.
inline constexpr std::array<std::string_view, 3> kPicture{"png", "jpg", "jpeg"};
inline constexpr std::array<std::string_view, 6> kCoverTemplate{"png", "jpg", "jpeg", "tif", "tiff", "psd"};
inline constexpr std::array<std::string_view, 2> kLabCatalog{"albumlab", "json"};
inline constexpr std::array<std::string_view, 1> kLabProfile{"json"};
inline constexpr std::array<std::string_view, 2> kIccProfile{"icc", "icm"};
inline constexpr std::array<std::string_view, 2> kProofFile{"albumproof", "json"};
// External editors are desktop entries on this platform.
inline constexpr std::array<std::string_view, 1> kApplicationEntry{"desktop"};
}  // namespace extensions

// The text checks: not blank, no NUL, a leading "/", no ".." name, and (with a non-empty
// list) a last name whose extension is in the list.
[[nodiscard]] TextCheck validate_syntax(std::string_view path, Extensions allowed = extensions::kNone);
// A resolved path's bytes: valid UTF-8, then the syntax check without extensions.
[[nodiscard]] TextCheck validate_resolved(std::string_view raw_path);

// A file about to be written: missing, or an existing regular file that is not a symbolic
// link; its resolved folder joined with its name passes the syntax check again. A missing
// parent folder passes (the write itself then fails).
[[nodiscard]] GuardResult ensure_allowed_path(std::string_view path, Extensions allowed);
// A regular file about to be read (missing passes); the resolved name must carry an
// allowed extension too, so a link "x.albumproj" to "/etc/passwd" is refused. A link is
// followed: the result holds the target's folder and name.
[[nodiscard]] GuardResult ensure_allowed_read_path(std::string_view path, Extensions allowed);
// An entry of any kind about to be read (missing passes), such as an application entry.
[[nodiscard]] GuardResult ensure_allowed_read_entry(std::string_view path, Extensions allowed);
// A photo of a supported format, judged by name (given and resolved); missing passes when
// the name is a supported image name.
[[nodiscard]] GuardResult ensure_image_read_path(std::string_view path, ImageNameTest is_image_name);
// A folder to write into: an existing folder, or a missing one whose nearest existing
// ancestor resolves to a clean path. Nothing is created (GuardedPath::make_folder does).
[[nodiscard]] GuardResult ensure_allowed_directory(std::string_view path);
// An import source: an existing folder or supported photo file.
[[nodiscard]] GuardResult ensure_allowed_input_path(std::string_view path, ImageNameTest is_image_name);
// An existing folder to scan or open.
[[nodiscard]] GuardResult ensure_allowed_read_directory(std::string_view path);

}  // namespace folio_harbor::path_guard
