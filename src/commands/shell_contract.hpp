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
#include <functional>
#include <string_view>

#include "json/value.hpp"

namespace folio_harbor::commands {

class StateRegistry;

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

// The application as the shell exposes it to commands (the application handle).
class AppHandle {
public:
    virtual ~AppHandle() = default;
    virtual MainLoop& main_loop() = 0;
    virtual TaskRunner& tasks() = 0;
    // The registry of shared state objects, filled once at start.
    virtual StateRegistry& states() = 0;
    // Sends an event to every web view. Callable from any thread; events reach the pages on
    // the main thread in the order of the calls.
    virtual void emit(std::string_view event, json::Value payload) = 0;
};

}  // namespace folio_harbor::commands
