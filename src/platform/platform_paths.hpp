#pragma once

// The application's per-user folders on Linux, following the XDG base directory rules:
//
//   data    $XDG_DATA_HOME   (default ~/.local/share) + "/com.corvane.mac"
//   config  $XDG_CONFIG_HOME (default ~/.config)      + "/com.corvane.mac"
//   caches  $XDG_CACHE_HOME  (default ~/.cache)       + "/com.corvane.mac"
//
// An XDG variable counts only when it holds an absolute path; an empty or relative value
// is ignored and the default under the home folder is used. The home folder is $HOME when
// it is set and not empty, else the home directory of the real user id in the password
// database. With no home folder at all the defaults become the relative paths
// ".local/share", ".config" and ".cache", which resolve against the current folder.
//
// Nothing is cached and no folder is created or checked: every call computes its path
// afresh. Paths are joined with "/" only where the left side does not already end in one;
// nothing is normalised.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace folio_harbor::platform {

// The application's identifier: names its folders and the keychain service.
inline constexpr std::string_view kBundleIdentifier = "com.corvane.mac";

// The identifier of the earlier edition, whose folders the one-time migration reads.
inline constexpr std::string_view kPreviousBundleIdentifier = "com.folioharbor.desktop";

// Looks up one environment variable; no value when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Looks up the home directory of the process's real user id in the password database;
// no value when the lookup fails.
using UserHomeLookup = std::function<std::optional<std::string>()>;

// The XDG base folders (without any identifier).
struct BaseFolders {
    std::filesystem::path data_home;
    std::filesystem::path config_home;
    std::filesystem::path cache_home;
};

// The three folders of one identifier.
struct StandardFolders {
    std::filesystem::path data;
    std::filesystem::path config;
    std::filesystem::path caches;
};

class PlatformPaths {
public:
    struct Sources {
        EnvironmentLookup environment;
        UserHomeLookup user_home;
    };

    // Reads the real process environment (getenv) and password database (getpwuid_r).
    static PlatformPaths from_environment();

    // For tests and tools: any source left empty counts as "no value".
    explicit PlatformPaths(Sources sources);

    // The application's folders: caches, data and configuration.
    [[nodiscard]] std::filesystem::path caches_dir() const;
    [[nodiscard]] std::filesystem::path app_data_dir() const;
    [[nodiscard]] std::filesystem::path app_config_dir() const;

    // The home folder as looked up now, or none.
    [[nodiscard]] std::optional<std::filesystem::path> home_dir() const;

    // The XDG base folders as resolved now.
    [[nodiscard]] BaseFolders base_folders() const;

    // The three folders of any identifier under the same bases.
    [[nodiscard]] StandardFolders folders_for(std::string_view identifier) const;

    // The current identifier's folders (equal to caches_dir() and friends).
    [[nodiscard]] StandardFolders app_folders() const;

    // The previous identifier's folders, for the one-time migration.
    [[nodiscard]] StandardFolders previous_identifier_folders() const;

private:
    [[nodiscard]] std::optional<std::string> env(std::string_view name) const;

    Sources sources_;
};

// The home directory of the real user id from the password database (getpwuid_r);
// none when the lookup fails or the recorded directory is empty.
[[nodiscard]] std::optional<std::string> password_database_home();

// Creates `dir` and every missing parent with mode 0700 (the application's own folders
// must be private). An existing folder is fine; when `dir` itself exists as a real folder
// with group or other access, that access is removed. A symbolic link to a folder is
// accepted as it is. Anything else in the way is an error.
[[nodiscard]] std::expected<void, std::error_code> ensure_private_dir(const std::filesystem::path& dir);

}  // namespace folio_harbor::platform
