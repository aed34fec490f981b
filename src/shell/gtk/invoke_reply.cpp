#include "shell/gtk/invoke_reply.hpp"

#include <webkit2/webkit2.h>

#include "json/write.hpp"
#include "shell/gtk/main_loop.hpp"

namespace folio_harbor::shell::gtk {

struct InvokeReply::Target {
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* context = nullptr;
    ~Target() {
        if (reply) webkit_script_message_reply_unref(reply);
        if (context) g_object_unref(context);
    }
};

InvokeReply::InvokeReply(WebKitScriptMessageReply* reply, JSCContext* context) : target_(std::make_shared<Target>()) {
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
    auto deliver = [target = target_, envelope = std::move(envelope)] {
        JSCValue* value = jsc_value_new_string(target->context, envelope.c_str());
        webkit_script_message_reply_return_value(target->reply, value);
        g_object_unref(value);
    };
    if (on_main_thread()) {
        deliver();
    } else {
        post_to_main(std::move(deliver));
    }
    return true;
}

}  // namespace folio_harbor::shell::gtk
