/*
 * Carries out quits and keeps the session's logout inhibition matched to the guard. request_quit
 * asks guarded first and goes on to exit_now only when the flags allow it; exit_now itself does
 * not ask. The callbacks from watch_signals run in the main loop, not inside a signal handler, so
 * they can use GTK directly. They hold a bare pointer to this object until the destructor removes
 * them.
 */
#include "shell/gtk/lifecycle.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

#include "commands/app_flags.hpp"

namespace folio_harbor::shell::gtk {
namespace {

namespace lifecycle = commands::app_lifecycle;

constexpr unsigned kInhibitCheckMs = 500;

}  // namespace

struct Lifecycle::Signals {
    // Staying installed lets a later signal ask again after a refused quit.
    static gboolean on_quit_signal(gpointer user) {
        static_cast<Lifecycle*>(user)->request_quit();
        return G_SOURCE_CONTINUE;
    }

    static gboolean on_inhibit_check(gpointer user) {
        auto* self = static_cast<Lifecycle*>(user);
        // The flags are polled, so the inhibition follows a change within about half a second. A
        // cookie of 0 means none is held; GTK also returns 0 when it cannot inhibit, and the next
        // tick then tries again.
        const bool guard = self->flags_.guard_decision() != lifecycle::GuardDecision::Proceed;
        if (guard && self->inhibit_cookie_ == 0 && !self->exiting_) {
            GtkWidget* window = self->windows_.main().window_widget();
            self->inhibit_cookie_ =
                gtk_application_inhibit(self->app_, window ? GTK_WINDOW(window) : nullptr,
                                        GTK_APPLICATION_INHIBIT_LOGOUT, "Unsaved changes or an export in progress");
        } else if (!guard && self->inhibit_cookie_ != 0) {
            gtk_application_uninhibit(self->app_, self->inhibit_cookie_);
            self->inhibit_cookie_ = 0;
        }
        return G_SOURCE_CONTINUE;
    }
};

Lifecycle::Lifecycle(GtkApplication* app, Windows& windows, const commands::AppFlags& flags,
                     std::function<void(std::string_view event)> tell_page)
    : app_(app), windows_(windows), flags_(flags), tell_page_(std::move(tell_page)) {}

Lifecycle::~Lifecycle() {
    // A 0 marks a source that was not added, as when watch_signals was not called.
    for (unsigned source : signal_sources_) {
        if (source != 0) g_source_remove(source);
    }
}

void Lifecycle::watch_signals() {
    signal_sources_[0] = g_unix_signal_add(SIGINT, &Signals::on_quit_signal, this);
    signal_sources_[1] = g_unix_signal_add(SIGTERM, &Signals::on_quit_signal, this);
    signal_sources_[2] = g_timeout_add(kInhibitCheckMs, &Signals::on_inhibit_check, this);
}

bool Lifecycle::guarded() {
    const lifecycle::GuardDecision decision = flags_.guard_decision();
    if (decision == lifecycle::GuardDecision::Proceed) return false;
    if (tell_page_) tell_page_(lifecycle::guard_event(decision));
    return true;
}

void Lifecycle::request_quit() {
    if (!guarded()) exit_now(0);
}

void Lifecycle::exit_now(int status) {
    if (exiting_) return;
    // Set before the windows go, so a call re-entered while they are destroyed returns at once and
    // the first status stays.
    exiting_ = true;
    exit_status_ = status;
    windows_.destroy_all();
    g_application_quit(G_APPLICATION(app_));
}

}  // namespace folio_harbor::shell::gtk
