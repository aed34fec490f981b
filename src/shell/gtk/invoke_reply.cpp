#include "shell/gtk/invoke_reply.hpp"

#include <webkit2/webkit2.h>

#include "json/write.hpp"
#include "shell/gtk/main_loop.hpp"

namespace folio_harbor::shell::gtk {

// The reply and the page's script context: created, answered and released on the main thread.
// Whoever answers hands the only owner to the main loop, so a worker that answers, or drops a
// reply unanswered, never holds the last reference.
struct InvokeReply::Target {
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;
    ~Target() {
        if (!on_main_thread()) {
            expect_main_thread("an invoke reply was released");
            // A release build still keeps the unrefs on the main thread.
            post_to_main([reply = reply, context = context] {
                if (reply) webkit_script_message_reply_unref(reply);
                if (context) g_object_unref(context);
            });
            return;
        }
        if (reply) webkit_script_message_reply_unref(reply);
        if (context) g_object_unref(context);
    }
};

InvokeReply::InvokeReply(WebKitScriptMessageReply* reply, JSCContext* context) : target_(std::make_shared<Target>()) {
    expect_main_thread("an invoke reply was created");
    target_->reply = webkit_script_message_reply_ref(reply);
    target_->context = JSC_CONTEXT(g_object_ref(context));
}

InvokeReply::~InvokeReply() {
    if (!answered_.load()) answer(R"({"err":"the command ended without a reply"})");
}

bool InvokeReply::ok(std::string json) { return answer("{\"ok\":" + json + "}"); }

bool InvokeReply::err(std::string json) { return answer("{\"err\":" + json + "}"); }

bool InvokeReply::err_text(std::string_view text) { return err(json::quoted(text)); }

bool InvokeReply::answer(std::string envelope) {
    bool expected = false;
    if (!answered_.compare_exchange_strong(expected, true)) return false;
    // The envelope goes to the page as JSON text, which the page's entry script parses: a
    // string crosses to the web process in one copy, where a value built here would be
    // serialised member by member (a 9.5 MB reply took 2 s that way, 0.2 s as text).
    // The task takes the target over and drops it once delivered, on the main thread.
    auto deliver = [target = std::move(target_), envelope = std::move(envelope)]() mutable {
        expect_main_thread("an invoke reply was answered");
        JSCValue* value = jsc_value_new_string(target->context, envelope.c_str());
        webkit_script_message_reply_return_value(target->reply, value);
        g_object_unref(value);
        target.reset();
    };
    if (on_main_thread()) {
        deliver();
    } else {
        post_to_main(std::move(deliver));
    }
    return true;
}

}  // namespace folio_harbor::shell::gtk
