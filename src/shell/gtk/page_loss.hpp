#pragma once

// What the shell does when a page's web process is lost (a driver fault, the memory limit):
// the page is loaded again and told so, unless the same window lost its page less than a
// minute before; then a page of the shell's own shows what happened with a Reload button,
// so a page that keeps failing is not restarted in a loop.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace folio_harbor::shell::gtk {

enum class LossVerdict { Restart, ShowStopped };

class PageLossWatch {
public:
    static constexpr std::chrono::seconds kAgainWithin{60};

    // Records a loss of the window labelled so at `now`.
    LossVerdict lost(std::string_view label, std::chrono::steady_clock::time_point now);

private:
    std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> last_;
};

struct StoppedTexts {
    std::string language;  // the page's lang attribute
    std::string title;
    std::string body;
    std::string reload;
};

// The page shown after a second loss: the texts and a Reload link back to `page_address`.
// No script: the page needs none and gets none.
[[nodiscard]] std::string stopped_page(const StoppedTexts& texts, std::string_view page_address);

}  // namespace folio_harbor::shell::gtk
