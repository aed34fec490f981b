#pragma once

// The shell's own commands, one table for every host: the queue of files opened from the file
// manager, the unsaved-changes flag, the launch card, the native menu's state and language, the
// guarded quit, the last drop, and the window, event and dialog commands of the page's shell
// library with the grants they need. The window work goes through the host's ShellControl
// (AppHandle::shell()); nothing here needs GUI headers.

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.hpp"
#include "commands/shell_contract.hpp"
#include "json/value.hpp"

namespace folio_harbor::platform {
class PlatformPaths;
}

namespace folio_harbor::commands {

// The files opened from the file manager that the interface has not taken yet, in arrival
// order: a shared state object of each host.
class OpenedFiles {
public:
    // Converts "file://" addresses to paths and appends those not queued yet; returns how many
    // were appended. Other addresses are skipped.
    std::size_t push_file_urls(const std::vector<std::string>& urls);
    // Appends local paths not queued yet; returns how many were appended.
    std::size_t push_paths(const std::vector<std::string>& paths);
    // Takes the whole queue in arrival order, leaving it empty.
    std::vector<std::string> take_opened_paths();
    // Whether some queued path ends with ".albumproj" (any case); the queue is left as it is.
    bool has_pending_opened_project() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> queue_;
};

namespace opened_files {

// The local path of a "file://" address (percent escapes decoded, host empty or "localhost"),
// or none for anything else.
std::optional<std::string> file_url_to_path(std::string_view url);

}  // namespace opened_files

namespace splash {

inline constexpr std::uint8_t kLastPhase = 2;
inline constexpr std::uint8_t kFullPercent = 100;

// Clamps, marks "splash-progress <phase>/<percent>" and moves the card.
void splash_progress(ShellControl& shell, std::uint8_t phase, std::uint8_t percent);

// Milliseconds since the start-up instant (0 when unknown); marks "ready".
std::uint64_t splash_ready();

// Finishes the card, shows the main window, waits 300 ms with `sleep`, closes the card.
// Runs on a worker thread.
void complete_splash(ShellControl& shell, const std::function<void(unsigned milliseconds)>& sleep);

// Marks "reveal-main-now", closes the card, shows the main window.
void reveal_main_now(ShellControl& shell);

}  // namespace splash

class AppFlags;

// The interface language the settings hold ("preferences.json"; the system's first supported
// language when there is no file), as its two-letter code. The shell starts in it: the launch
// card, the menu, the window title and the pages' typesetting language.
std::string stored_interface_language(const platform::PlatformPaths& paths);

// set_app_dirty: stores the flag.
void set_app_dirty(AppFlags& flags, bool dirty);

// confirm_close: clears the unsaved flag and ends the application with status 0; the exit
// steps (project locks, recovery marker) run as the event loop ends.
void confirm_close(AppFlags& flags, ShellControl& shell);

// Reads the `state` argument of sync_menu_state: `enabled` and `checked` objects of booleans,
// `textFocus` boolean or null, `recent` null or an array of strings; other keys are ignored.
// The error is the reason, without the argument prefix.
std::expected<MenuState, std::string> read_menu_state(const json::Value& value);

// Reads the page's panel options ({"options": {...}} or the options themselves); unknown or
// ill-typed entries are left at their defaults, and only an open panel may take several files.
FileDialogRequest read_file_dialog_request(FileDialogKind kind, const json::Value& arguments);

// The rows of has_pending_opened_project, take_opened_paths, set_app_dirty, splash_progress,
// splash_ready, complete_splash, sync_menu_state, sync_menu_language, confirm_close,
// get_dropped_paths, and of the granted shell commands plugin:event|listen and |unlisten,
// plugin:window|is_fullscreen and |start_dragging, plugin:dialog|open and |save.
[[nodiscard]] std::span<const CommandRow> shell_command_rows();

}  // namespace folio_harbor::commands
