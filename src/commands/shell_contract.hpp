#pragma once

// What a web-view shell provides to the command layer. The WebKitGTK shell and the headless
// host (tests, tools) both implement these; nothing in the command layer knows which one
// runs, and nothing here includes a GUI header.
//
// Threads: the shell calls the dispatcher on its main thread (the thread of its event loop).
// Task commands run on the shell's worker pool. Replies, channel messages and events reach
// the page only from the main thread: code on other threads hands them over with
// MainLoop::post, which the command layer does itself (ReplyHandle, Channel).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/value.hpp"

namespace folio_harbor::commands {

class StateRegistry;
class ReplyHandle;

// A closure for the main thread.
using MainTask = std::move_only_function<void()>;
// A closure for a worker thread.
using WorkerTask = std::move_only_function<void()>;

// The main loop: GTK implements it with g_main_context_invoke (and g_main_context_is_owner);
// the headless host with a queue that its owner pumps.
class MainLoop {
public:
    virtual ~MainLoop() = default;
    // Runs `task` on the main thread later, in the order of the calls. Callable from any
    // thread, the main thread included (the task then runs after the current one).
    virtual void post(MainTask task) = 0;
    // True on the main thread.
    [[nodiscard]] virtual bool on_main_thread() const = 0;
};

// Runs task commands. Handlers may block; tasks run concurrently with each other.
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    // Starts `task` on a worker thread. A task that can no longer run (the runner is
    // stopping) is destroyed unrun, which answers its invoke with an error.
    virtual void spawn(WorkerTask task) = 0;
};

// The web view an invoke came from. Owned by the shell through a shared pointer that
// invokes and channels keep; when the view is gone, the shell drops its messages.
class CallingView {
public:
    virtual ~CallingView() = default;
    // The label of the view's window, e.g. "main" or "splash".
    [[nodiscard]] virtual std::string_view window_label() const = 0;
    // Hands one channel message to the page. Main thread only; called in the order in which
    // the handler sent the messages of each channel.
    virtual void deliver_channel_message(std::uint32_t channel_id, const json::Value& message) = 0;
};

// What the menu-state push of the interface carries; every field is a change since its last push.
struct MenuState {
    std::unordered_map<std::string, bool> enabled;
    std::unordered_map<std::string, bool> checked;
    // Items whose screen is not there yet: greyed, with a tooltip that says so.
    std::unordered_map<std::string, bool> not_yet;
    std::optional<bool> text_focus;
    std::optional<std::vector<std::string>> recent;
};

enum class FileDialogKind { Open, Save };

struct FileDialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// What the page asks of an open or save panel.
struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;
    std::string default_path;
    bool directory = false;
    bool multiple = false;
    std::vector<FileDialogFilter> filters;
};

// The windows, the launch card, the menu and the panels, as the shell's commands use them.
// Every member may be called from any thread; the shell carries GUI work to its main loop.
class ShellControl {
public:
    virtual ~ShellControl() = default;

    // Moves the launch card's progress; phase and percent arrive clamped (phase <= 2,
    // percent <= 100). The card keeps the furthest progress, also for a page still loading.
    virtual void set_splash_progress(std::uint8_t phase, std::uint8_t percent) = 0;
    // Starts the card's closing fade.
    virtual void finish_splash() = 0;
    // Closes the launch card when it exists.
    virtual void close_splash() = 0;
    // True only when the main window exists and is not visible.
    virtual bool main_window_hidden() = 0;
    // Un-minimises, shows and focuses the main window.
    virtual void show_main() = 0;
    // Ends the application with `status`; never refused.
    virtual void exit_application(int status) = 0;
    // Ends the application as exit_application(0) does, shortly after the call so that the
    // caller's reply still reaches the page, and then starts `program` with the same arguments
    // (a newly installed version). False, with nothing done, where the host cannot start
    // itself again.
    virtual bool restart(std::filesystem::path program) {
        (void)program;
        return false;
    }

    // Queues the menu-state change on the main loop; false when the loop refused it.
    virtual bool apply_menu_state(MenuState state) = 0;
    // Relabels the menu and the main window's title in the language of `code` (unknown codes
    // mean English); false when the loop refused the work.
    virtual bool apply_menu_language(std::string code) = 0;
    // File paths of the last drop on a window, in drop order.
    virtual std::vector<std::string> dropped_paths() = 0;

    // A new id for a page's event subscription (the shell sends every event to every page).
    virtual std::uint64_t add_event_listener(std::string_view event) = 0;
    // Whether the window labelled `window_label` is full screen.
    virtual bool window_fullscreen(std::string_view window_label) = 0;
    // Starts moving the window with the pointer of its last button press.
    virtual void start_window_drag(std::string_view window_label) = 0;
    // Shows the panel over the window and answers `reply` when it closes: the chosen path,
    // an array of paths (`multiple`), or null when cancelled.
    virtual void show_file_dialog(FileDialogRequest request, std::string_view window_label, ReplyHandle reply) = 0;
};

// The application as the shell exposes it to commands (the application handle).
class AppHandle {
public:
    virtual ~AppHandle() = default;
    virtual MainLoop& main_loop() = 0;
    // The shell itself: its windows, card, menu and panels.
    virtual ShellControl& shell() = 0;
    virtual TaskRunner& tasks() = 0;
    // The registry of shared state objects, filled once at start.
    virtual StateRegistry& states() = 0;
    // Sends an event to every web view. Callable from any thread; events reach the pages on
    // the main thread in the order of the calls.
    virtual void emit(std::string_view event, json::Value payload) = 0;
};

}  // namespace folio_harbor::commands
