#pragma once

// The one error of the project database and of the crash-safe file writer. Its text (the
// message) is what finally reaches the user in an error reply.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "platform/fs/fs_error.hpp"

namespace folio_harbor::storage {

// The project schema version this build reads and writes.
inline constexpr std::int64_t kProjectSchemaVersion = 4;

// The English sentence shown when a project was saved by a newer version.
inline constexpr std::string_view kNewerProjectEnglishText =
    "This album was saved by a newer version of Corvane. Update the app to open it. The file was not changed.";

// The translation key of that sentence.
inline constexpr std::string_view kNewerProjectTextKey = "project.error.newerVersion.body";

class StorageError {
public:
    enum class Kind {
        Io,
        Sqlite,
        Json,
        UnsupportedSchemaVersion,
        NewerProject,
        InvalidDatabase,
        ProjectFileMissing,
        InvalidPath,
        SnapshotNotFound,
    };

    // An operating-system error; its text is the system's own description.
    [[nodiscard]] static StorageError io(std::error_code error);
    // An I/O failure that has no system error code, e.g. "failed to write whole buffer".
    [[nodiscard]] static StorageError io(std::string text);
    [[nodiscard]] static StorageError sqlite(std::string text);
    [[nodiscard]] static StorageError json(std::string text);
    [[nodiscard]] static StorageError unsupported_schema_version(std::int64_t version);
    [[nodiscard]] static StorageError newer_project();
    [[nodiscard]] static StorageError invalid_database(std::string detail);
    [[nodiscard]] static StorageError project_file_missing(std::string path);
    [[nodiscard]] static StorageError invalid_path(std::string detail);
    [[nodiscard]] static StorageError snapshot_not_found(std::string snapshot_id);

    [[nodiscard]] Kind kind() const { return kind_; }
    // The carried text: the lower layer's text, the detail, the path or the snapshot id.
    [[nodiscard]] const std::string& detail() const { return detail_; }
    // The system error of an Io built from one.
    [[nodiscard]] std::optional<std::error_code> error_code() const { return code_; }
    // The version carried by UnsupportedSchemaVersion (0 otherwise).
    [[nodiscard]] std::int64_t schema_version() const { return schema_version_; }

    // The full text, e.g. "invalid path: parent directory does not exist: /x". For
    // NewerProject it is worked out afresh on every call (see set_newer_project_text).
    [[nodiscard]] std::string message() const;

    friend bool operator==(const StorageError&, const StorageError&) = default;

private:
    StorageError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
    std::optional<std::error_code> code_;
    std::int64_t schema_version_ = 0;
};

// The text of NewerProject comes from the photographer's interface language, which this
// layer cannot know: start-up installs a provider that looks the key up in the language
// of the settings (falling back to the system's languages). Without one, or when the
// provider is cleared with an empty function, the English text is used. Thread-safe.
void set_newer_project_text(std::function<std::string()> provider);

using StorageResult = std::expected<void, StorageError>;

// A file-layer error as a storage error: a system error is Io with the system's text (no
// number, as every storage text), a missing folder InvalidPath, anything else Io with the
// file layer's text.
[[nodiscard]] StorageError to_storage_error(const platform::fs::FsError& error);

template <typename T>
[[nodiscard]] std::expected<T, StorageError> to_storage_result(platform::fs::FsResult<T> result) {
    if (!result) return std::unexpected(to_storage_error(result.error()));
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

}  // namespace folio_harbor::storage

template <>
struct fmt::formatter<folio_harbor::storage::StorageError> : fmt::formatter<std::string_view> {
    auto format(const folio_harbor::storage::StorageError& error, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.message(), ctx);
    }
};
