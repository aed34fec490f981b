/*
 * Sorts system I/O errors into a small set of error kinds and turns each error into the forms
 * other code needs. from_io chooses the kind and fills text through the factory functions. code,
 * display and reply_value then switch on kind, and reply_value takes its "code" string from code,
 * so those strings are part of the reply format. Which of text and file_name counts depends on
 * kind.
 */
#include "domain/error/app_error.hpp"

#include <fmt/format.h>

namespace folio_harbor::domain::error {

AppError AppError::from_io(std::error_code code) {
    std::string text = fmt::format("{} (os error {})", code.message(), code.value());
    // Comparing with std::errc tests equivalence through the code's category, not equal numbers,
    // so a platform's own value for the same condition also matches.
    if (code == std::errc::no_such_file_or_directory) return invalid_directory(std::move(text));
    if (code == std::errc::permission_denied) return permission_denied(std::move(text));
    return internal(std::move(text));
}

std::string_view AppError::code() const {
    switch (kind) {
        case Kind::InvalidDirectory: return "invalid_directory";
        case Kind::PermissionDenied: return "permission_denied";
        case Kind::UnsupportedFormat: return "unsupported_format";
        case Kind::ImageDecodeError: return "image_decode_error";
        case Kind::CacheError: return "cache_error";
        case Kind::ScanCancelled: return "scan_cancelled";
        case Kind::Internal: return "internal";
    }
    // Reached only if kind holds a value outside the enumerators. Without a default case the
    // compiler can warn when a new kind is not handled above.
    return "internal";
}

json::Value AppError::reply_value() const {
    json::Object reply{{"code", json::Value(std::string(code()))}};
    // "message" is an object for this kind and a string for the others, so a receiver has to look
    // at "code" first.
    if (kind == Kind::ImageDecodeError) {
        reply.insert_or_assign("message",
                               json::Object{{"file_name", json::Value(file_name)}, {"reason", json::Value(text)}});
    } else if (kind != Kind::ScanCancelled) {
        reply.insert_or_assign("message", json::Value(text));
    }
    return reply;
}

std::string AppError::display() const {
    switch (kind) {
        case Kind::InvalidDirectory: return "Folder does not exist or is not a directory: " + text;
        case Kind::PermissionDenied: return "Permission denied reading path: " + text;
        case Kind::UnsupportedFormat: return "Unsupported or RAW file format: " + text;
        case Kind::ImageDecodeError: return fmt::format("Corrupted or unreadable image file ({}): {}", file_name, text);
        case Kind::CacheError: return "Thumbnail cache error: " + text;
        case Kind::ScanCancelled: return "Scan operation was cancelled by the user";
        case Kind::Internal: return "Internal system error: " + text;
    }
    return text;
}

}  // namespace folio_harbor::domain::error
