/*
 * Steers the card page from the interface's progress calls until the main window is revealed.
 * Calls into the page are queued on the main loop, where a missing web view makes them do nothing;
 * the furthest progress stays in an atomic, which page_loaded sends again. Both timed reveals
 * first check that the main window is still hidden. Queued work holds a bare pointer to this
 * object, which must therefore outlive it.
 */
#include "shell/gtk/launch_card.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string_view>

#include "commands/shell_commands.hpp"
#include "shell/gtk/environment_switch.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/menu_description.hpp"
#include "shell/gtk/page_call.hpp"
#include "shell/gtk/splash_text.hpp"

namespace folio_harbor::shell::gtk {
namespace {

constexpr unsigned kSplashGuardMs = 15000;
constexpr unsigned kRevealAfterCardClosedMs = 80;

// The card page's own functions; its inline stub keeps calls made before its script ran.
constexpr const char* kProgressBody =
    "if (typeof window.setSplashState === 'function') window.setSplashState(phase, percent);";
constexpr const char* kFinishBody = "if (typeof window.finishSplash === 'function') window.finishSplash();";

}  // namespace

LaunchCard::LaunchCard(Windows& windows, commands::ShellControl& shell, CardTexts texts)
    : windows_(windows), shell_(shell), texts_(std::move(texts)) {}

void LaunchCard::set_progress(std::uint8_t phase, std::uint8_t percent) {
    // With the phase in the high byte, a later phase outranks a higher percent: phase 2 at 10
    // packs to 522, phase 1 at 100 to 356.
    const auto packed = static_cast<std::uint16_t>((phase << 8) | percent);
    // A failed exchange reloads `seen`, so the loop ends once this value is stored or another
    // thread has stored one at least as high.
    for (std::uint16_t seen = latest_.load(); packed > seen && !latest_.compare_exchange_weak(seen, packed);) {
    }
    send_progress(packed);
}

void LaunchCard::send_progress(std::uint16_t packed) {
    post_to_main([this, packed] {
        if (WebKitWebView* view = windows_.card().web_view()) {
            PageArguments arguments;
            arguments.add("phase", static_cast<std::int64_t>(packed >> 8));
            arguments.add("percent", static_cast<std::int64_t>(packed & 0xff));
            call_page(view, kProgressBody, std::move(arguments));
        }
    });
}

void LaunchCard::finish() {
    post_to_main([this] {
        if (WebKitWebView* view = windows_.card().web_view()) call_page(view, kFinishBody, PageArguments());
    });
}

void LaunchCard::close() {
    on_main([this] { windows_.close_card(); });
}

std::string LaunchCard::text_record() const {
    // With no language source set, the code "en" is used.
    const std::string language(menu::language_from_code(texts_.language ? texts_.language() : std::string("en")));
    return splash_text_record(language, texts_.version, texts_.beta);
}

void LaunchCard::page_loaded() {
    if (windows_.card().web_view() == nullptr) return;
    // Progress the interface reported before this page could take it.
    send_progress(latest_.load());
    windows_.reveal_when_painted(windows_.card());
}

void LaunchCard::closed_by_user() {
    // The hidden check runs after the wait, not before it, so a reveal made in the meantime is not
    // repeated.
    post_to_main_after(kRevealAfterCardClosedMs, [this] {
        if (shell_.main_window_hidden()) commands::splash::reveal_main_now(shell_);
    });
}

void LaunchCard::start_guard() {
    if (environment_switch_on("FOLIOHARBOR_SKIP_SPLASH")) commands::splash::reveal_main_now(shell_);
    post_to_main_after(kSplashGuardMs, [this] {
        if (shell_.main_window_hidden()) commands::splash::reveal_main_now(shell_);
    });
}

}  // namespace folio_harbor::shell::gtk
