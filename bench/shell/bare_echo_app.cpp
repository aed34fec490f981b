// The bare-WebKit echo page the shell figures are set beside: one window, one web view, and a
// script message handler of its own that echoes each call's arguments straight back, with none
// of our shell, dispatcher or command layer in between. The page runs the timing script given
// on the command line (the body of an async function with `invoke(cmd, args)` in scope, as in
// the application) and the program prints its result as one JSON line. With a base address
// (file:///some/folder/) the page's relative and file addresses load from there. With
// --document-viewer the web context takes the application's cache model (no resource kept in
// memory once no page uses it), for memory figures set beside the application's.
//
//   bare-echo-app [--document-viewer] TIMING_SCRIPT_FILE [BASE_URI]

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The page's side: the same message shape as the application's transport ({cmd, args} with the
// arguments as JSON text, answered {ok: value}).
constexpr const char* kPageStart = R"(<!doctype html><meta charset="utf-8"><script>
const invoke = (cmd, args) => window.webkit.messageHandlers.invoke
  .postMessage({ cmd, args: JSON.stringify(args ?? {}) })
  .then((reply) => reply.ok);
const report = (value) => window.webkit.messageHandlers.done.postMessage(JSON.stringify(value));
(async () => {
)";
constexpr const char* kPageEnd = R"(
})().then(report, (e) => report({ error: String(e && e.message ? e.message : e) }));
</script>)";

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
    JSCValue* args = jsc_value_object_get_property(message, "args");
    gchar* text = jsc_value_to_string(args);
    const std::string envelope = std::string("{\"ok\":") + text + "}";
    g_free(text);
    g_object_unref(args);
    JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message), envelope.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
}

void on_done(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
    std::printf("%s\n", text);
    std::fflush(stdout);
    g_free(text);
    gtk_main_quit();
}

}  // namespace

int main(int argc, char** argv) {
    const bool document_viewer = argc > 1 && std::string(argv[1]) == "--document-viewer";
    if (document_viewer) {
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: bare-echo-app [--document-viewer] TIMING_SCRIPT_FILE [BASE_URI]\n");
        return 2;
    }
    std::ifstream file(argv[1]);
    std::stringstream script;
    script << file.rdbuf();
    if (!file) {
        std::fprintf(stderr, "bare-echo-app: cannot read %s\n", argv[1]);
        return 2;
    }
    gtk_init(&argc, &argv);
    if (document_viewer)
        webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "invoke", nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "done");
    g_signal_connect(content, "script-message-with-reply-received::invoke", G_CALLBACK(on_invoke), nullptr);
    g_signal_connect(content, "script-message-received::done", G_CALLBACK(on_done), nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    g_object_unref(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    const std::string page = std::string(kPageStart) + script.str() + kPageEnd;
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), page.c_str(), argc == 3 ? argv[2] : nullptr);
    gtk_main();
    return 0;
}
