#pragma once

// The photographer's own lab profiles, kept in one file, `lab_profiles.json`, in a folder
// (the application's configuration folder for the commands, any folder for the catalog
// store): a pretty-printed JSON array of validated profiles sorted by id.
//
// Every operation reads the file afresh; there is no cache. Reading stats the file first
// and refuses one over 262,144 bytes before a byte is read. A file that cannot be read
// or does not hold valid profiles fails every operation, imports and removals included,
// and is never rewritten: nothing here repairs or replaces it.
//
// Writes go through the file layer's atomic writer (a unique temporary name beside the
// file, flushed, renamed over it, the folder flushed), so a reader sees the old or the
// new list. Import and removal read, change and write under one process-wide mutex, so
// two of them at once cannot lose a change. An import that would make the file larger
// than reading accepts is refused with TooLarge instead of locking every later read out.

#include <expected>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/fs/file_system.hpp"
#include "preflight/lab_profile.hpp"

namespace folio_harbor::platform {
class PlatformPaths;
}

namespace folio_harbor::preflight::lab_profile {

inline constexpr std::string_view kStoreFileName = "lab_profiles.json";

class LabProfileStore {
public:
    // `file_system`: the seam for fault tests; null is the real one.
    explicit LabProfileStore(std::filesystem::path folder, platform::fs::FileSystem* file_system = nullptr);
    // The store in the application's configuration folder.
    [[nodiscard]] static LabProfileStore in_config_dir(const platform::PlatformPaths& paths);

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    [[nodiscard]] std::filesystem::path file_path() const { return folder_ / kStoreFileName; }

    // The user profiles in file order, each validated. No file (or no regular file): none.
    [[nodiscard]] std::expected<std::vector<LabProfile>, LabProfileError> user_profiles() const;
    // The built-in profiles and the user profiles, sorted by id (stable: built-in first).
    [[nodiscard]] std::expected<std::vector<LabProfile>, LabProfileError> list() const;
    // Validates one profile given as JSON text, adds it and gives it back normalised.
    [[nodiscard]] std::expected<LabProfile, LabProfileError> import_json(std::string_view text) const;
    // Reads a profile file (following links) and imports its text.
    [[nodiscard]] std::expected<LabProfile, LabProfileError> import_from_path(const std::filesystem::path& path) const;
    // The same for a file already opened for reading (a path the guard checked).
    [[nodiscard]] std::expected<LabProfile, LabProfileError> import_from_file(int fd) const;
    // Removes the user profile with exactly this id.
    [[nodiscard]] std::expected<void, LabProfileError> remove(std::string_view id) const;

private:
    // What a failed lookup of the file means: an empty store (listing), or an error (before a write).
    enum class LookupFailure { Empty, Fail };
    [[nodiscard]] std::expected<std::vector<LabProfile>, LabProfileError> read_profiles(LookupFailure failure) const;
    [[nodiscard]] std::expected<void, LabProfileError> write_profiles(const std::vector<LabProfile>& profiles) const;

    std::filesystem::path folder_;
    platform::fs::FileSystem* file_system_;
};

// The stable sort by id, comparing bytes.
void sort_by_id(std::vector<LabProfile>& profiles);

}  // namespace folio_harbor::preflight::lab_profile
