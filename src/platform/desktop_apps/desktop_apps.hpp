#pragma once

// The desktop's installed applications as desktop entries: the folders they lie in, in the
// order the desktop gives them precedence ($XDG_DATA_HOME/applications, each of
// $XDG_DATA_DIRS/applications, then the flatpak exports of the user and of the system), the
// reading of one entry (capped at 64 KiB), and launching an entry with one file through GIO,
// which expands its Exec line itself and starts the program without a shell.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folio_harbor::platform::desktop_apps {

inline constexpr std::size_t kDesktopEntryCap = 64 * 1024;

// The keys of an entry's [Desktop Entry] group that the program uses (unlocalised values).
struct DesktopEntry {
    std::string name;
    std::string type;
    std::string exec;
    bool hidden = false;
};

// The entry's group, or none when the file cannot be read within the cap or has no
// [Desktop Entry] group.
[[nodiscard]] std::optional<DesktopEntry> read_desktop_entry(const std::filesystem::path& path);
// The same over an entry's text.
[[nodiscard]] std::optional<DesktopEntry> parse_desktop_entry(std::string_view text);

// A launchable application: Type=Application with an Exec line, not Hidden.
[[nodiscard]] bool is_application(const DesktopEntry& entry);

// The folders that hold desktop entries, most important first, from the process's
// environment (HOME, XDG_DATA_HOME, XDG_DATA_DIRS with their standard defaults).
[[nodiscard]] std::vector<std::filesystem::path> application_folders();

// Launches the entry at `entry_path` with `file`. The error text says what failed.
[[nodiscard]] std::expected<void, std::string> launch_with_file(const std::filesystem::path& entry_path,
                                                                const std::filesystem::path& file);

}  // namespace folio_harbor::platform::desktop_apps
