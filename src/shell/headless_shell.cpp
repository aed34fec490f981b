/*
 * Turns requests from commands into lines of text in calls_, keeps the last menu state and file
 * dialog request, and answers queries from values planted beforehand, all under one mutex. A test
 * sets the answers, runs its commands and then reads the record, which is handed out as copies.
 */
#include "shell/headless_shell.hpp"

#include <fmt/format.h>

namespace folio_harbor::shell {

// Takes the mutex itself, so a method that already holds it must append to calls_ directly;
// std::mutex cannot be locked twice by one thread.
void HeadlessShell::note(std::string call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void HeadlessShell::set_splash_progress(std::uint8_t phase, std::uint8_t percent) {
    note(fmt::format("splash-progress {}/{}", phase, percent));
}

void HeadlessShell::finish_splash() { note("finish-splash"); }

void HeadlessShell::close_splash() { note("close-splash"); }

bool HeadlessShell::main_window_hidden() {
    std::lock_guard lock(mutex_);
    return main_hidden_;
}

void HeadlessShell::show_main() {
    // One lock covers the flag and the line, so a thread that finds the window shown also finds
    // "show-main" in calls().
    std::lock_guard lock(mutex_);
    main_hidden_ = false;
    calls_.emplace_back("show-main");
}

void HeadlessShell::exit_application(int status) { note(fmt::format("exit {}", status)); }

bool HeadlessShell::apply_menu_state(commands::MenuState state) {
    std::lock_guard lock(mutex_);
    menu_state_ = std::move(state);
    calls_.emplace_back("menu-state");
    return true;
}

bool HeadlessShell::apply_menu_language(std::string code) {
    note("menu-language " + code);
    return true;
}

std::vector<std::string> HeadlessShell::dropped_paths() {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::uint64_t HeadlessShell::add_event_listener(std::string_view) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and rise with each call; the event name plays no part in them.
    return ++listeners_;
}

bool HeadlessShell::window_fullscreen(std::string_view) { return false; }

void HeadlessShell::start_window_drag(std::string_view window_label) { note(fmt::format("drag {}", window_label)); }

void HeadlessShell::show_file_dialog(commands::FileDialogRequest request, std::string_view window_label,
                                     commands::ReplyHandle reply) {
    json::Value answer;
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(
            fmt::format("{}-panel {}", request.kind == commands::FileDialogKind::Save ? "save" : "open", window_label));
        file_dialog_ = std::move(request);
        // Copied, not moved, so that the same answer serves later dialogs too.
        answer = dialog_answer_;
    }
    // Sent after the lock is released, so that whatever the reply sets off can call back into this
    // object without deadlock.
    reply.ok(std::move(answer));
}

std::vector<std::string> HeadlessShell::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::optional<commands::MenuState> HeadlessShell::last_menu_state() const {
    std::lock_guard lock(mutex_);
    return menu_state_;
}

std::optional<commands::FileDialogRequest> HeadlessShell::last_file_dialog() const {
    std::lock_guard lock(mutex_);
    return file_dialog_;
}

void HeadlessShell::set_main_window_hidden(bool hidden) {
    std::lock_guard lock(mutex_);
    main_hidden_ = hidden;
}

void HeadlessShell::set_dropped_paths(std::vector<std::string> paths) {
    std::lock_guard lock(mutex_);
    dropped_ = std::move(paths);
}

void HeadlessShell::answer_file_dialogs_with(json::Value answer) {
    std::lock_guard lock(mutex_);
    dialog_answer_ = std::move(answer);
}

}  // namespace folio_harbor::shell
