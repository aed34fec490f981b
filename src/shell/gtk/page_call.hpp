#pragma once

// Calls into a page: a fixed function body run with named arguments, so that no script text is
// ever built from data. Values arrive in the page as strings and numbers; structured values
// travel as JSON text that the fixed body parses.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

using WebKitWebView = struct _WebKitWebView;

namespace folio_harbor::shell::gtk {

class PageArguments {
public:
    // Text that is not UTF-8 arrives with its bad bytes replaced.
    void add(std::string name, std::string text) { entries_.emplace_back(std::move(name), std::move(text)); }
    void add(std::string name, std::int64_t number) { entries_.emplace_back(std::move(name), number); }

    using Value = std::variant<std::string, std::int64_t>;
    const std::vector<std::pair<std::string, Value>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, Value>> entries_;
};

// Runs `body` in the page of `view` with each argument as a parameter of that name; main thread
// only. The page's answer is not used; a failure is printed when CORVANE_WEB_CONSOLE=1.
void call_page(WebKitWebView* view, const char* body, const PageArguments& arguments);

// Calls `then` on the main thread once the page of `view` has painted the frames it had to
// paint (two animation frames), or could not be asked. A page that is not shown paints
// nothing, so the caller keeps a deadline of its own.
void after_next_paint(WebKitWebView* view, std::function<void()> then);

// `text` as valid UTF-8: bad bytes become U+FFFD.
std::string valid_utf8(std::string text);

}  // namespace folio_harbor::shell::gtk
