/*
 * Builds StorageErrors from raw details and adds the fixed prefixes only when message() is called.
 * The text of a newer project is the exception: message() gets it from a provider kept in one
 * process-wide slot, which a mutex guards because setting and reading may happen on different
 * threads. Errors of the file layer come in through to_storage_error, which ends in the same
 * factories.
 */
#include "storage/storage_error.hpp"

#include <memory>
#include <mutex>

namespace folio_harbor::storage {

namespace {

// The mutex and the slot are function-local statics, built on first use, so a call made during
// another file's static initialisation still finds them ready.
std::mutex& provider_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const std::function<std::string()>>& provider_slot() {
    static std::shared_ptr<const std::function<std::string()>> slot;
    return slot;
}

std::string newer_project_text() {
    std::shared_ptr<const std::function<std::string()>> provider;
    {
        // Only the pointer is copied under the lock. The copy keeps the provider alive if another
        // thread replaces it meanwhile, so an old provider can still be running after
        // set_newer_project_text has returned.
        std::lock_guard lock(provider_mutex());
        provider = provider_slot();
    }
    // The provider runs outside the lock: it reads the settings file.
    if (provider && *provider) return (*provider)();
    return std::string(kNewerProjectEnglishText);
}

}  // namespace

void set_newer_project_text(std::function<std::string()> provider) {
    // An empty function is stored as a null pointer, which sends newer_project_text to the English
    // sentence.
    auto shared = provider ? std::make_shared<const std::function<std::string()>>(std::move(provider)) : nullptr;
    std::lock_guard lock(provider_mutex());
    provider_slot() = std::move(shared);
}

// Only the generic and system categories get the number, since a value from another category is
// not an operating-system error number.
StorageError StorageError::io(std::error_code error) {
    // The system's description with its number, as every system error text of the program:
    // "No space left on device (os error 28)".
    StorageError made(Kind::Io,
                      error.category() == std::generic_category() || error.category() == std::system_category()
                          ? fmt::format("{} (os error {})", error.message(), error.value())
                          : error.message());
    // The code also takes part in operator==, so an error built from the same text alone does not
    // compare equal.
    made.code_ = error;
    return made;
}

StorageError StorageError::io(std::string text) { return StorageError(Kind::Io, std::move(text)); }

StorageError StorageError::sqlite(std::string text) { return StorageError(Kind::Sqlite, std::move(text)); }

StorageError StorageError::json(std::string text) { return StorageError(Kind::Json, std::move(text)); }

// The version travels as a number and the detail stays empty; version 7 reads "unsupported project
// schema version 7 (this build supports v4)".
StorageError StorageError::unsupported_schema_version(std::int64_t version) {
    StorageError made(Kind::UnsupportedSchemaVersion, {});
    made.schema_version_ = version;
    return made;
}

StorageError StorageError::newer_project() { return StorageError(Kind::NewerProject, {}); }

StorageError StorageError::invalid_database(std::string detail) {
    return StorageError(Kind::InvalidDatabase, std::move(detail));
}

StorageError StorageError::project_file_missing(std::string path) {
    return StorageError(Kind::ProjectFileMissing, std::move(path));
}

StorageError StorageError::invalid_path(std::string detail) {
    return StorageError(Kind::InvalidPath, std::move(detail));
}

StorageError StorageError::snapshot_not_found(std::string snapshot_id) {
    return StorageError(Kind::SnapshotNotFound, std::move(snapshot_id));
}

StorageError to_storage_error(const platform::fs::FsError& error) {
    using Kind = platform::fs::FsError::Kind;
    switch (error.kind()) {
        case Kind::System: return StorageError::io(error.code());
        case Kind::InvalidPath: return StorageError::invalid_path(error.description());
        // These kinds leave the switch and become Io with text only, so error_code() is empty for
        // them.
        case Kind::TooLarge:
        case Kind::NotRegular:
        case Kind::Other: break;
    }
    return StorageError::io(error.description());
}

std::string StorageError::message() const {
    switch (kind_) {
        case Kind::Io: return "I/O error: " + detail_;
        case Kind::Sqlite: return "SQLite error: " + detail_;
        case Kind::Json: return "JSON error: " + detail_;
        case Kind::UnsupportedSchemaVersion:
            return fmt::format("unsupported project schema version {} (this build supports v{})", schema_version_,
                               kProjectSchemaVersion);
        case Kind::NewerProject: return newer_project_text();
        case Kind::InvalidDatabase: return "invalid project database: " + detail_;
        case Kind::ProjectFileMissing: return "project file does not exist: " + detail_;
        case Kind::InvalidPath: return "invalid path: " + detail_;
        case Kind::SnapshotNotFound: return "snapshot not found: " + detail_;
    }
    // Reached only if kind_ holds a value outside the enumerators, as each case above returns.
    return {};
}

}  // namespace folio_harbor::storage
