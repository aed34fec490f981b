#pragma once

// The launch card while the interface starts: its texts in the interface language (handed to
// its page before it runs, so its first frame shows them), the progress the interface reports
// (kept, so a card page that loads late still shows the furthest step), the closing fade, the
// card's window made seen once its page has painted where a compositor runs (with none it is on
// the screen from the start), and the guards that reveal the main window when the interface
// never ends the card or the user closes it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "commands/shell_contract.hpp"
#include "shell/gtk/windows.hpp"

namespace folio_harbor::shell::gtk {

struct CardTexts {
    std::function<std::string()> language;  // one of the six codes
    std::string version;
    bool beta = true;
};

class LaunchCard {
public:
    // `shell` carries the reveal of the main window (which also closes the card).
    LaunchCard(Windows& windows, commands::ShellControl& shell, CardTexts texts);

    // From any thread.
    void set_progress(std::uint8_t phase, std::uint8_t percent);
    void finish();
    void close();

    // The card's texts as its page takes them (window.__CORVANE_SHELL__.launchCard).
    std::string text_record() const;
    // Main thread: the card's page has loaded; it gets the furthest progress, and its window,
    // if shown unseen, is made seen once the page has painted.
    void page_loaded();
    // Main thread: the user closed the card; the main window follows shortly if still hidden.
    void closed_by_user();
    // Main thread: reveals the main window after a while in any case, and at once when the
    // environment asks to skip the card (FOLIOHARBOR_SKIP_SPLASH=1).
    void start_guard();

private:
    void send_progress(std::uint16_t packed);

    Windows& windows_;
    commands::ShellControl& shell_;
    CardTexts texts_;
    // The furthest progress reported, phase in the high byte; the card never moves backwards.
    std::atomic<std::uint16_t> latest_{0};
};

}  // namespace folio_harbor::shell::gtk
