#pragma once

// The reply side of one invoke from a page. It answers exactly once, from any thread: the
// answer is carried to the main thread, where WebKit settles the page's promise with the JSON
// text of {"ok": value} or {"err": value}, which the page's entry script reads back into a
// value. A reply dropped without an answer answers an error, so no promise of the page is
// ever left pending. It is created on the main thread; WebKit's reply and the page's script
// context it holds are used and released there only, wherever the reply is answered or dropped.

#include <atomic>
#include <memory>
#include <string>

using WebKitScriptMessageReply = struct _WebKitScriptMessageReply;
using JSCContext = struct _JSCContext;

namespace folio_harbor::shell::gtk {

class InvokeReply {
public:
    // Takes a reference on both.
    InvokeReply(WebKitScriptMessageReply* reply, JSCContext* context);
    ~InvokeReply();
    InvokeReply(const InvokeReply&) = delete;
    InvokeReply& operator=(const InvokeReply&) = delete;

    // `json` is the JSON text of the value. Returns false when this reply was already answered.
    bool ok(std::string json);
    bool err(std::string json);
    // An error whose value is the JSON string of `text`.
    bool err_text(std::string_view text);

    bool answered() const { return answered_.load(); }

private:
    bool answer(std::string envelope);

    struct Target;
    std::shared_ptr<Target> target_;
    std::atomic<bool> answered_{false};
};

}  // namespace folio_harbor::shell::gtk
