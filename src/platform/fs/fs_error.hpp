#pragma once

// The error of the file layer: a system error code, or a text for failures that have
// none (a file over its cap, a file that is not a regular file, a missing parent folder,
// a write that made no progress). Its message is the system's own description with the
// number, "No space left on device (os error 28)", which is the form every higher error
// text carries; description() is the same without the number, for the older texts that
// carry the bare description.

#include <cerrno>
#include <expected>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>

namespace folio_harbor::platform::fs {

class FsError {
public:
    enum class Kind {
        System,       // a failed system call; code() holds errno
        TooLarge,     // a read found more bytes than its cap
        NotRegular,   // a read refused a FIFO, a device or a socket; code() is EINVAL
        InvalidPath,  // the folder of a target is missing or not a folder
        Other,        // anything else, with a text
    };

    [[nodiscard]] static FsError system(int error_number) {
        return FsError(Kind::System, std::error_code(error_number, std::generic_category()), {});
    }
    [[nodiscard]] static FsError system(std::error_code code) { return FsError(Kind::System, code, {}); }
    [[nodiscard]] static FsError too_large(std::string text) { return FsError(Kind::TooLarge, {}, std::move(text)); }
    [[nodiscard]] static FsError not_regular() {
        return FsError(Kind::NotRegular, std::error_code(EINVAL, std::generic_category()), "not a regular file");
    }
    [[nodiscard]] static FsError invalid_path(std::string text) {
        return FsError(Kind::InvalidPath, {}, std::move(text));
    }
    [[nodiscard]] static FsError other(std::string text) { return FsError(Kind::Other, {}, std::move(text)); }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] std::error_code code() const { return code_; }
    // errno for System, 0 otherwise.
    [[nodiscard]] int error_number() const { return kind_ == Kind::System ? code_.value() : 0; }
    [[nodiscard]] bool is_not_found() const {
        return kind_ == Kind::System && code_ == std::errc::no_such_file_or_directory;
    }

    // "No such file or directory (os error 2)", or the carried text.
    [[nodiscard]] std::string message() const {
        if (kind_ == Kind::System) return fmt::format("{} (os error {})", code_.message(), code_.value());
        return text_;
    }
    // "No such file or directory", or the carried text.
    [[nodiscard]] std::string description() const {
        if (kind_ == Kind::System) return code_.message();
        return text_;
    }

    friend bool operator==(const FsError&, const FsError&) = default;

private:
    FsError(Kind kind, std::error_code code, std::string text) : kind_(kind), code_(code), text_(std::move(text)) {}

    Kind kind_;
    std::error_code code_;
    std::string text_;
};

template <typename T>
using FsResult = std::expected<T, FsError>;

}  // namespace folio_harbor::platform::fs

template <>
struct fmt::formatter<folio_harbor::platform::fs::FsError> : fmt::formatter<std::string_view> {
    auto format(const folio_harbor::platform::fs::FsError& error, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.message(), ctx);
    }
};
