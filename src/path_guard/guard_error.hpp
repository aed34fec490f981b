#pragma once

// Why the path guard refused a path: one reason of a fixed table, with the system's error
// where the reason carries one ("path is not accessible: No such file or directory (os
// error 2)"), or the extensions a name had to end in. The command layer alone turns it into
// the reply, "path_not_allowed: " followed by message().

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/fs/fs_error.hpp"

namespace folio_harbor::path_guard {

// The reasons' texts. Those ending in ": " are followed by the system's error text.
namespace reasons {
inline constexpr std::string_view kEmptyPath = "empty path";
inline constexpr std::string_view kContainsNul = "path contains NUL";
inline constexpr std::string_view kNotAbsolute = "path must be absolute";
inline constexpr std::string_view kParentReference = "path must not contain `..`";
// WrongExtension reads "expected a .{} file", the list joined with " / .".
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

enum class Reason {
    EmptyPath,
    ContainsNul,
    NotAbsolute,
    ParentReference,
    WrongExtension,
    ResolvedNotUtf8,
    WriteTargetDirectory,
    WriteTargetSymlink,
    WriteTargetNotRegular,
    NotAccessible,  // with the system's error
    NoParent,
    ParentNotAccessible,  // with the system's error
    NoFileName,
    NotAFile,
    AssetNotAccessible,  // with the system's error
    AssetNotAFile,
    NotSupportedImage,
    OutputNotDirectory,
    InputNotAccessible,  // with the system's error
    InputNeitherFileNorDirectory,
    InputDirectoryNotAccessible,  // with the system's error
    InputNotDirectory,
};

// The reason's text ("path is not accessible: " for those that take the system's error;
// empty for WrongExtension, whose text names the extensions).
[[nodiscard]] std::string_view reason_text(Reason reason);

class GuardError {
public:
    [[nodiscard]] static GuardError refused(Reason reason) { return GuardError(reason, std::nullopt, {}); }
    [[nodiscard]] static GuardError system(Reason reason, int error_number) {
        return GuardError(reason, platform::fs::FsError::system(error_number), {});
    }
    // `expected` is the text after "expected a .": "albumproj", "jpg / .jpeg / .jpe".
    [[nodiscard]] static GuardError wrong_extension(std::string expected) {
        return GuardError(Reason::WrongExtension, std::nullopt, std::move(expected));
    }

    [[nodiscard]] Reason reason() const { return reason_; }
    // The system's error, for the reasons that carry one.
    [[nodiscard]] const std::optional<platform::fs::FsError>& os_error() const { return os_error_; }
    // "path must be absolute", "expected a .albumproj file",
    // "path is not accessible: Not a directory (os error 20)".
    [[nodiscard]] std::string message() const;

    friend bool operator==(const GuardError&, const GuardError&) = default;

private:
    GuardError(Reason reason, std::optional<platform::fs::FsError> os_error, std::string expected)
        : reason_(reason), os_error_(std::move(os_error)), expected_(std::move(expected)) {}

    Reason reason_;
    std::optional<platform::fs::FsError> os_error_;
    std::string expected_;
};

}  // namespace folio_harbor::path_guard
