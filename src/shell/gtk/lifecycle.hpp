#pragma once

// How the application ends: a close or quit that nothing asked for with a status (the main
// window's close button, Quit, SIGINT, SIGTERM) is refused while work is unsaved or an export
// runs, and the interface is told why; while that holds, the desktop session is asked not to log
// out. An exit asked for with a status (confirm_close, the page closing itself) always happens.

#include <functional>
#include <string_view>

#include "commands/app_flags.hpp"
#include "shell/gtk/windows.hpp"

using GtkApplication = struct _GtkApplication;

namespace folio_harbor::shell::gtk {

class Lifecycle {
public:
    // The guard reads `flags`; `tell_page` sends its event to the interface.
    Lifecycle(GtkApplication* app, Windows& windows, const commands::AppFlags& flags,
              std::function<void(std::string_view event)> tell_page);
    ~Lifecycle();
    Lifecycle(const Lifecycle&) = delete;
    Lifecycle& operator=(const Lifecycle&) = delete;

    // Quits on SIGINT and SIGTERM (guarded) and keeps the logout inhibition in step.
    void watch_signals();

    // True (and the page told) when the guard refuses to close now.
    bool guarded();
    // Ends the application unless the guard refuses.
    void request_quit();
    // Ends the application with `status`: both windows go and the event loop stops. Once only.
    void exit_now(int status);

    bool exiting() const { return exiting_; }
    int exit_status() const { return exit_status_; }

private:
    struct Signals;

    GtkApplication* app_;
    Windows& windows_;
    const commands::AppFlags& flags_;
    std::function<void(std::string_view)> tell_page_;
    unsigned signal_sources_[3] = {0, 0, 0};
    unsigned inhibit_cookie_ = 0;
    bool exiting_ = false;
    int exit_status_ = 0;
};

}  // namespace folio_harbor::shell::gtk
