#pragma once

// The error of the scan, import and thumbnail-cache commands, replied as {code, message}.

#include <string>
#include <system_error>
#include <variant>

#include "json/value.hpp"

namespace folio_harbor::domain::error {

struct AppError {
    enum class Kind {
        InvalidDirectory,
        PermissionDenied,
        UnsupportedFormat,
        ImageDecodeError,
        CacheError,
        ScanCancelled,
        Internal
    };

    Kind kind = Kind::Internal;
    // The path or detail text; for ImageDecodeError the reason.
    std::string text;
    // ImageDecodeError only.
    std::string file_name;

    static AppError invalid_directory(std::string path) { return {Kind::InvalidDirectory, std::move(path), {}}; }
    static AppError permission_denied(std::string path) { return {Kind::PermissionDenied, std::move(path), {}}; }
    static AppError unsupported_format(std::string path) { return {Kind::UnsupportedFormat, std::move(path), {}}; }
    static AppError image_decode(std::string file_name, std::string reason) {
        return {Kind::ImageDecodeError, std::move(reason), std::move(file_name)};
    }
    static AppError cache(std::string detail) { return {Kind::CacheError, std::move(detail), {}}; }
    static AppError scan_cancelled() { return {Kind::ScanCancelled, {}, {}}; }
    static AppError internal(std::string detail) { return {Kind::Internal, std::move(detail), {}}; }
    // Not found: InvalidDirectory; permission denied: PermissionDenied; else Internal; each
    // carrying the system's own text of the error ("No such file or directory (os error 2)").
    static AppError from_io(std::error_code code);

    // "invalid_directory", "permission_denied", ...
    [[nodiscard]] std::string_view code() const;
    // {"code":…,"message":…}; no message for ScanCancelled, an object {file_name, reason}
    // for ImageDecodeError.
    [[nodiscard]] json::Value reply_value() const;
    // "Folder does not exist or is not a directory: /x", ...
    [[nodiscard]] std::string display() const;

    friend bool operator==(const AppError&, const AppError&) = default;
};

}  // namespace folio_harbor::domain::error
