#pragma once

// The headless host's shell: no windows, but a record of what the commands asked of it, so
// tests and tools see the launch card, the main window, the menu and the panels as a page's
// shell would have handled them. Every member is safe from any thread.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/reply.hpp"
#include "commands/shell_contract.hpp"
#include "json/value.hpp"

namespace folio_harbor::shell {

class HeadlessShell final : public commands::ShellControl {
public:
    // ShellControl
    void set_splash_progress(std::uint8_t phase, std::uint8_t percent) override;
    void finish_splash() override;
    void close_splash() override;
    bool main_window_hidden() override;
    void show_main() override;
    void exit_application(int status) override;
    bool apply_menu_state(commands::MenuState state) override;
    bool apply_menu_language(std::string code) override;
    std::vector<std::string> dropped_paths() override;
    std::uint64_t add_event_listener(std::string_view event) override;
    bool window_fullscreen(std::string_view window_label) override;
    void start_window_drag(std::string_view window_label) override;
    void show_file_dialog(commands::FileDialogRequest request, std::string_view window_label,
                          commands::ReplyHandle reply) override;

    // What was asked, in order: "splash-progress 1/55", "finish-splash", "close-splash",
    // "show-main", "exit 0", "menu-state", "menu-language de", "drag main",
    // "open-panel main", "save-panel main".
    [[nodiscard]] std::vector<std::string> calls() const;
    [[nodiscard]] std::optional<commands::MenuState> last_menu_state() const;
    [[nodiscard]] std::optional<commands::FileDialogRequest> last_file_dialog() const;

    // The main window starts hidden, as the desktop's does, until show_main.
    void set_main_window_hidden(bool hidden);
    void set_dropped_paths(std::vector<std::string> paths);
    // What the panels answer from now on; null (cancelled) until set.
    void answer_file_dialogs_with(json::Value answer);

private:
    void note(std::string call);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::optional<commands::MenuState> menu_state_;
    std::optional<commands::FileDialogRequest> file_dialog_;
    std::vector<std::string> dropped_;
    json::Value dialog_answer_;
    bool main_hidden_ = true;
    std::uint64_t listeners_ = 0;
};

}  // namespace folio_harbor::shell
