#pragma once

// The shell's own application commands: the queue of files opened from the file manager, the
// unsaved-changes flag, the launch card, the native menu's state and language, the guarded
// quit and the last drop. The window work goes through ShellControl, which the desktop shell
// registers in the state registry; nothing here needs GUI headers.

#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace folio_harbor::commands {

// What the menu-state push of the interface carries; every field is a change since its last push.
struct MenuState {
  std::unordered_map<std::string, bool> enabled;
  std::unordered_map<std::string, bool> checked;
  std::optional<bool> text_focus;
  std::optional<std::vector<std::string>> recent;
};

// The window and menu operations the shell commands need. Every member may be called from any
// thread; the implementation carries GUI work to the main loop.
class ShellControl {
 public:
  virtual ~ShellControl() = default;
  // Evaluates a script in the launch card's page when the card exists.
  virtual void eval_splash(std::string script) = 0;
  // True only when the main window exists and is not visible.
  virtual bool main_window_hidden() = 0;
  // Un-minimises, shows and focuses the main window.
  virtual void show_main() = 0;
  // Closes the launch card when it exists.
  virtual void close_splash() = 0;
  // Ends the application with `status`; never refused.
  virtual void exit_application(int status) = 0;
  // Queues the menu-state change on the main loop; false when the loop refused it.
  virtual bool apply_menu_state(MenuState state) = 0;
  // Relabels the menu and the main window's title in the language of `code` (unknown codes
  // mean English); false when the loop refused the work.
  virtual bool apply_menu_language(std::string code) = 0;
  // File paths of the last drop on a window, in drop order.
  virtual std::vector<std::string> dropped_paths() = 0;
};

namespace opened_files {

// Converts "file://" addresses to paths and appends those not queued yet; returns how many
// were appended. Other addresses are skipped.
std::size_t push_file_urls(const std::vector<std::string>& urls);
// Appends local paths not queued yet; returns how many were appended.
std::size_t push_paths(const std::vector<std::string>& paths);
// Takes the whole queue in arrival order, leaving it empty.
std::vector<std::string> take_opened_paths();
// Whether some queued path ends with ".albumproj" (any case); the queue is left as it is.
bool has_pending_opened_project();

// The local path of a "file://" address (percent escapes decoded, host empty or "localhost"),
// or none for anything else.
std::optional<std::string> file_url_to_path(std::string_view url);

}  // namespace opened_files

namespace splash {

inline constexpr std::uint8_t kLastPhase = 2;
inline constexpr std::uint8_t kFullPercent = 100;

// "window.setSplashState && window.setSplashState(<phase>, <percent>)" with both clamped.
std::string progress_script(std::uint8_t phase, std::uint8_t percent);

// Clamps, marks "splash-progress <phase>/<percent>" and moves the card.
void splash_progress(ShellControl& shell, std::uint8_t phase, std::uint8_t percent);

// The script that restores the furthest progress reported so far, for a card page that
// loaded after the reports were sent (the interface often reaches its milestones first).
std::string latest_progress_script();

// Milliseconds since the start-up instant (0 when unknown); marks "ready".
std::uint64_t splash_ready();

// Finishes the card, shows the main window, waits 300 ms with `sleep`, closes the card.
// Runs on a worker thread.
void complete_splash(ShellControl& shell, const std::function<void(unsigned milliseconds)>& sleep);

// Marks "reveal-main-now", closes the card, shows the main window.
void reveal_main_now(ShellControl& shell);

}  // namespace splash

class AppFlags;

// set_app_dirty: stores the flag.
void set_app_dirty(AppFlags& flags, bool dirty);

// confirm_close: clears the unsaved flag and ends the application with status 0; the exit
// steps (project locks, recovery marker) run as the event loop ends.
void confirm_close(AppFlags& flags, ShellControl& shell);

}  // namespace folio_harbor::commands

#include <span>

#include "commands/dispatcher.hpp"
#include "json/value.hpp"

namespace folio_harbor::commands {

// Reads the `state` argument of sync_menu_state: `enabled` and `checked` objects of booleans,
// `textFocus` boolean or null, `recent` null or an array of strings; other keys are ignored.
// The error is the reason, without the argument prefix.
std::expected<MenuState, std::string> read_menu_state(const json::Value& value);

// The rows of has_pending_opened_project, take_opened_paths, set_app_dirty, splash_progress,
// splash_ready, complete_splash, sync_menu_state, sync_menu_language, confirm_close and
// get_dropped_paths.
[[nodiscard]] std::span<const CommandRow> shell_command_rows();

}  // namespace folio_harbor::commands
