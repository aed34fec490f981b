/*
 * Runs fixed function bodies in a page through WebKit's asynchronous call and takes in the
 * outcome. call_page packs its arguments into a dictionary variant; after_next_paint sends none,
 * but carries a callback on the heap. Both end in on_call_finished, which releases the value or
 * the error.
 */
#include "shell/gtk/page_call.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>

#include "shell/gtk/environment_switch.hpp"

namespace folio_harbor::shell::gtk {
namespace {

void on_call_finished(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value != nullptr) g_object_unref(value);
    if (error == nullptr) return;
    if (environment_switch_on("CORVANE_WEB_CONSOLE")) std::fprintf(stderr, "page call failed: %s\n", error->message);
    g_error_free(error);
}

// An animation frame callback runs before its own frame is painted, so the promise waits for a
// second one, which comes after the first frame's painting.
constexpr const char* kPaintedBody =
    "return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true))));";

// Reached on failure too, so the callback runs either way; the copy that after_next_paint
// allocated is freed here.
void on_painted(GObject* source, GAsyncResult* result, gpointer user) {
    auto* then = static_cast<std::function<void()>*>(user);
    on_call_finished(source, result, nullptr);
    (*then)();
    delete then;
}

}  // namespace

void after_next_paint(WebKitWebView* view, std::function<void()> then) {
    webkit_web_view_call_async_javascript_function(view, kPaintedBody, -1, nullptr, nullptr, nullptr, nullptr,
                                                   on_painted, new std::function<void()>(std::move(then)));
}

std::string valid_utf8(std::string text) {
    // Given a length, this check also fails on an embedded NUL, which is then replaced, so the C
    // string made below is not cut short.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(fixed);
    g_free(fixed);
    return out;
}

void call_page(WebKitWebView* view, const char* body, const PageArguments& arguments) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    for (const auto& [name, value] : arguments.entries()) {
        GVariant* variant = nullptr;
        if (const auto* text = std::get_if<std::string>(&value)) {
            // g_variant_new_string accepts only valid UTF-8, so the text is repaired first.
            variant = g_variant_new_string(valid_utf8(*text).c_str());
        } else {
            variant = g_variant_new_int64(std::get<std::int64_t>(value));
        }
        g_variant_builder_add(&builder, "{sv}", name.c_str(), variant);
    }
    webkit_web_view_call_async_javascript_function(view, body, -1, g_variant_builder_end(&builder), nullptr, nullptr,
                                                   nullptr, on_call_finished, nullptr);
}

}  // namespace folio_harbor::shell::gtk
