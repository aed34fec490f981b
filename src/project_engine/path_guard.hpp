#pragma once

// The path guard: every command that receives a file-system path from the interface runs
// one of these checks before it touches the disk. They look only at the path's text and at
// file-system facts (existence, kind, whether the entry itself is a symbolic link, where it
// resolves to); they never create, change or open anything, and they do not consult the
// granted photo folders (ReadRoots does that).
//
// Each returns the path exactly as given, or the error reply "path_not_allowed: <reason>".
// Extensions are written without the dot and compared ASCII-case-insensitively.

#include <array>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace folio_harbor::project_engine::path_guard {

using GuardResult = std::expected<std::string, std::string>;
using Extensions = std::span<const std::string_view>;

inline constexpr std::string_view kReplyPrefix = "path_not_allowed: ";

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

// The reasons, each after "path_not_allowed: ". Those ending in ": " take the system's
// error text ("No such file or directory (os error 2)").
namespace reasons {
inline constexpr std::string_view kEmptyPath = "empty path";
inline constexpr std::string_view kContainsNul = "path contains NUL";
inline constexpr std::string_view kNotAbsolute = "path must be absolute";
inline constexpr std::string_view kParentReference = "path must not contain `..`";
// "expected a .{} file", the list joined with " / .".
inline constexpr std::string_view kResolvedNotUtf8 = "resolved path is not valid UTF-8";
inline constexpr std::string_view kWriteTargetDirectory = "write target is a directory";
inline constexpr std::string_view kWriteTargetSymlink = "write target must not be a symlink";
inline constexpr std::string_view kWriteTargetNotRegular = "write target is not a regular file";
inline constexpr std::string_view kNotAccessible = "path is not accessible: ";
inline constexpr std::string_view kNoParent = "path has no parent directory";
inline constexpr std::string_view kParentNotAccessible = "parent directory is not accessible: ";
inline constexpr std::string_view kNoFileName = "path has no file name";
inline constexpr std::string_view kNotAFile = "path is not a file";
inline constexpr std::string_view kAssetNotAccessible = "asset path is not accessible: ";
inline constexpr std::string_view kAssetNotAFile = "asset path is not a file";
inline constexpr std::string_view kNotSupportedImage = "expected a supported image file";
inline constexpr std::string_view kOutputNotDirectory = "output path is not a directory";
inline constexpr std::string_view kInputNotAccessible = "input path is not accessible: ";
inline constexpr std::string_view kInputNeitherFileNorDirectory = "input path is neither a file nor a directory";
inline constexpr std::string_view kInputDirectoryNotAccessible = "input directory is not accessible: ";
inline constexpr std::string_view kInputNotDirectory = "input path is not a directory";
}  // namespace reasons

// "path_not_allowed: " + reason.
[[nodiscard]] std::string refusal(std::string_view reason);
// "expected a .albumproj file", "expected a .jpg / .jpeg / .jpe file".
[[nodiscard]] std::string expected_extension_reason(Extensions allowed);

// The text checks: not blank, no NUL, a leading "/", no ".." name, and (with a non-empty
// list) a last name whose extension is in the list.
[[nodiscard]] GuardResult validate_syntax(std::string_view path, Extensions allowed = extensions::kNone);
// A resolved path's bytes: valid UTF-8, then the syntax check without extensions.
[[nodiscard]] GuardResult validate_resolved(std::string_view raw_path);

// A file about to be written: missing, or an existing regular file that is not a symbolic
// link; its resolved folder joined with its name passes the syntax check again. A missing
// parent folder passes (the write itself then fails).
[[nodiscard]] GuardResult ensure_allowed_path(std::string_view path, Extensions allowed);
// A regular file about to be read (missing passes); the resolved name must carry an
// allowed extension too, so a link "x.albumproj" to "/etc/passwd" is refused.
[[nodiscard]] GuardResult ensure_allowed_read_path(std::string_view path, Extensions allowed);
// An entry of any kind about to be read (missing passes), such as an application entry.
[[nodiscard]] GuardResult ensure_allowed_read_entry(std::string_view path, Extensions allowed);
// A photo of a supported format, judged by name (given and resolved); missing passes when
// the name is a supported image name.
[[nodiscard]] GuardResult ensure_image_read_path(std::string_view path);
// A folder to write into: an existing folder, or a missing one whose nearest existing
// ancestor resolves to a clean path. Nothing is created.
[[nodiscard]] GuardResult ensure_allowed_directory(std::string_view path);
// An import source: an existing folder or supported photo file.
[[nodiscard]] GuardResult ensure_allowed_input_path(std::string_view path);
// An existing folder to scan or open.
[[nodiscard]] GuardResult ensure_allowed_read_directory(std::string_view path);

}  // namespace folio_harbor::project_engine::path_guard
