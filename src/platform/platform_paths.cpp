/*
 * Works out per-user folders from injected lookups and, separately, creates private folders. An
 * XDG variable, or else the home folder with a default below it, gives a base, and an identifier
 * appended to that base gives the folder. The path object holds nothing but its two lookups, so a
 * changed environment shows in the next call. The creating function takes any path and is not
 * called by the lookups.
 */
#include "platform/platform_paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace folio_harbor::platform {

namespace {

// The XDG defaults below the home folder, and the variable that overrides each.
constexpr std::string_view kDataVariable = "XDG_DATA_HOME";
constexpr std::string_view kConfigVariable = "XDG_CONFIG_HOME";
constexpr std::string_view kCacheVariable = "XDG_CACHE_HOME";
constexpr std::string_view kDataDefault = ".local/share";
constexpr std::string_view kConfigDefault = ".config";
constexpr std::string_view kCacheDefault = ".cache";

// Must be read right after the failed call, before another one overwrites errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace

std::optional<std::string> password_database_home() {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no suggestion; the buffer then starts at 1024 bytes and doubles
    // while the record does not fit. Ten doublings reach the 1 MiB cap, where a further ERANGE
    // counts as no home.
    std::size_t size = suggested > 0 ? static_cast<std::size_t>(suggested) : 1024;
    constexpr std::size_t kMaxBuffer = 1 << 20;
    while (true) {
        std::vector<char> buffer(size);
        passwd record{};
        passwd* found = nullptr;
        int rc = ::getpwuid_r(::getuid(), &record, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && size < kMaxBuffer) {
            size *= 2;
            continue;
        }
        if (rc == EINTR) continue;
        if (rc != 0 || found == nullptr || record.pw_dir == nullptr || record.pw_dir[0] == '\0') {
            return std::nullopt;
        }
        // pw_dir points into the buffer, which dies with this pass of the loop, so the text is
        // copied out.
        return std::string(record.pw_dir);
    }
}

PlatformPaths PlatformPaths::from_environment() {
    return PlatformPaths(Sources{
        .environment = [](std::string_view name) -> std::optional<std::string> {
            const char* value = std::getenv(std::string(name).c_str());
            if (value == nullptr) return std::nullopt;
            return std::string(value);
        },
        .user_home = [] { return password_database_home(); },
    });
}

PlatformPaths::PlatformPaths(Sources sources) : sources_(std::move(sources)) {}

std::optional<std::string> PlatformPaths::env(std::string_view name) const {
    if (!sources_.environment) return std::nullopt;
    return sources_.environment(name);
}

std::optional<std::filesystem::path> PlatformPaths::home_dir() const {
    if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home);
    if (sources_.user_home) {
        if (auto home = sources_.user_home(); home && !home->empty()) return std::filesystem::path(*home);
    }
    return std::nullopt;
}

BaseFolders PlatformPaths::base_folders() const {
    // The home folder is looked up at most once per call, and only when a default is needed.
    std::optional<std::optional<std::filesystem::path>> home;
    // With HOME=/home/u, XDG_DATA_HOME=data is relative and gives /home/u/.local/share, while
    // /srv/d is taken as it stands.
    auto resolve = [&](std::string_view variable, std::string_view fallback) -> std::filesystem::path {
        if (auto value = env(variable); value && !value->empty() && value->front() == '/') {
            return std::filesystem::path(*value);
        }
        // The outer optional tells whether the lookup has run, the inner one whether it found a
        // home, so a failed lookup is not repeated either.
        if (!home) home = home_dir();
        if (*home) return **home / fallback;
        return std::filesystem::path(fallback);
    };
    BaseFolders bases;
    bases.data_home = resolve(kDataVariable, kDataDefault);
    bases.config_home = resolve(kConfigVariable, kConfigDefault);
    bases.cache_home = resolve(kCacheVariable, kCacheDefault);
    return bases;
}

// `identifier` must not start with "/": joining an absolute path replaces the base instead of
// extending it.
StandardFolders PlatformPaths::folders_for(std::string_view identifier) const {
    BaseFolders bases = base_folders();
    return StandardFolders{
        .data = bases.data_home / identifier,
        .config = bases.config_home / identifier,
        .caches = bases.cache_home / identifier,
    };
}

StandardFolders PlatformPaths::app_folders() const { return folders_for(kBundleIdentifier); }

StandardFolders PlatformPaths::previous_identifier_folders() const { return folders_for(kPreviousBundleIdentifier); }

std::filesystem::path PlatformPaths::caches_dir() const { return app_folders().caches; }

std::filesystem::path PlatformPaths::app_data_dir() const { return app_folders().data; }

std::filesystem::path PlatformPaths::app_config_dir() const { return app_folders().config; }

std::expected<void, std::error_code> ensure_private_dir(const std::filesystem::path& dir) {
    // A trailing slash leaves an empty file name. Turning "a/b/" into "a/b" keeps the folder from
    // being listed twice as missing and lets lstat see a link in the last place.
    std::filesystem::path target = dir;
    while (!target.has_filename() && target.has_relative_path()) target = target.parent_path();
    if (target.empty()) return std::unexpected(std::make_error_code(std::errc::invalid_argument));

    // Which folders are missing, from `target` upwards.
    std::vector<std::filesystem::path> missing;
    std::filesystem::path probe = target;
    while (true) {
        struct stat info {};
        // lstat finds a dangling link too, which then fails at the stat below instead of being
        // taken for a missing folder.
        if (::lstat(probe.c_str(), &info) == 0) {
            // An empty `missing` means the probe is still the target, so an existing parent keeps
            // its mode. For a target with 0755, 0755 & 077 is 055, not zero, and it becomes 0700.
            if (S_ISLNK(info.st_mode)) {
                if (::stat(probe.c_str(), &info) != 0) return std::unexpected(last_error());
                if (!S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
            } else if (!S_ISDIR(info.st_mode)) {
                return std::unexpected(std::make_error_code(std::errc::not_a_directory));
            } else if (missing.empty() && (info.st_mode & 077) != 0 && info.st_uid == ::geteuid()) {
                // The folder itself exists but is open to others: close it.
                if (::chmod(probe.c_str(), 0700) != 0) return std::unexpected(last_error());
            }
            break;
        }
        if (errno != ENOENT) return std::unexpected(last_error());
        missing.push_back(probe);
        std::filesystem::path parent = probe.parent_path();
        // A relative path runs out of parents at the current folder, an absolute one at the root,
        // which is its own parent.
        if (parent.empty() || parent == probe) break;
        probe = parent;
    }

    // mkdir makes one level at a time, so the outermost goes first: with only /home/u present,
    // /home/u/.local/share/app lists app, share, .local and makes them in reverse.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0700) != 0) {
            if (errno != EEXIST) return std::unexpected(last_error());
            // Made by someone else meanwhile: it must be a folder now.
            struct stat info {};
            if (::stat(it->c_str(), &info) != 0) return std::unexpected(last_error());
            if (!S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::not_a_directory));
            continue;
        }
        // mkdir's mode is reduced by the umask; the application's folder is exactly 0700.
        if (it == std::prev(missing.rend()) && ::chmod(it->c_str(), 0700) != 0) return std::unexpected(last_error());
    }
    return {};
}

}  // namespace folio_harbor::platform
