/*
 * Sets up one WebKit context with the application's two schemes, makes the views in it, and
 * carries calls in and events out. A page's call reaches on_invoke_message, is checked there and
 * becomes an Invoke with a view handle and a reply; emit and send_channel go the other way through
 * call_page. Picture requests cross to a worker pool and are finished back on the main thread.
 * Signal and scheme callbacks hold a bare pointer to the host's State, which must therefore stay
 * alive as long as they can fire.
 */
#include "shell/gtk/web_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <utility>

#include "commands/worker_pool.hpp"
#include "json/write.hpp"
#include "shell/gtk/environment_switch.hpp"
#include "shell/gtk/external_opener.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/navigation_policy.hpp"
#include "shell/gtk/page_bridge.hpp"
#include "shell/gtk/page_call.hpp"

namespace folio_harbor::shell::gtk {

// GObject keeps track of a GWeakRef by its address, so it sits in a heap block of its own and must
// not be copied or moved.
struct ViewRef::Weak {
    GWeakRef ref;
};

ViewRef::ViewRef(WebKitWebView* view, std::string label) : weak_(std::make_unique<Weak>()), label_(std::move(label)) {
    g_weak_ref_init(&weak_->ref, view);
}

ViewRef::~ViewRef() { g_weak_ref_clear(&weak_->ref); }

// Gives a new strong reference, or null once the view is gone. The caller must release what it
// gets with g_object_unref, or the view is never destroyed.
WebKitWebView* ViewRef::lock() const {
    // The strong reference handed out must be dropped on the main thread too.
    expect_main_thread("a web view was taken from its handle");
    gpointer object = g_weak_ref_get(&weak_->ref);
    return object ? WEBKIT_WEB_VIEW(object) : nullptr;
}

namespace {

// Payloads and messages travel as JSON text and reach the page's functions as the values they
// stand for. The page's answer is of no use to the shell, so the bodies hand nothing back.
constexpr const char* kEmitBody =
    "const bridge = window.__corvane;"
    "if (bridge && typeof bridge.emit === 'function') { bridge.emit(name, JSON.parse(payload)); }";

// As with kEmitBody, a page that has not set up window.__corvane yet loses the message without an
// error.
constexpr const char* kChannelBody =
    "const bridge = window.__corvane;"
    "if (bridge && typeof bridge.channel === 'function') { bridge.channel(id, JSON.parse(message)); }";

// A missing property reads as undefined, so it gives an empty text with is_string false; that flag
// is what tells it from a property holding "".
std::string string_property(JSCValue* object, const char* name, bool& is_string) {
    JSCValue* value = jsc_value_object_get_property(object, name);
    is_string = jsc_value_is_string(value);
    std::string text;
    if (is_string) {
        gchar* chars = jsc_value_to_string(value);
        text = chars;
        g_free(chars);
    }
    g_object_unref(value);
    return text;
}

// Answers the request but leaves its reference count alone: PendingAsset releases the one it
// holds, and on_app_scheme has taken none.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse response) {
    // The bytes borrow this string's buffer instead of copying it, so the string lives on the heap
    // until their free function deletes it with the last reference.
    auto* body = new std::string(std::move(response.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, length);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(reply, static_cast<guint>(response.status), nullptr);
    if (!response.mime.empty()) webkit_uri_scheme_response_set_content_type(reply, response.mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // The reply takes ownership of the headers here, so they are not released below.
    webkit_uri_scheme_response_set_http_headers(reply, headers);
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
}

SchemeResponse not_found() {
    SchemeResponse response;
    response.status = 404;
    response.mime = "text/plain";
    response.body = "Not Found";
    return response;
}

}  // namespace

// What the callbacks share. It is allocated once by the host and keeps its address, which the
// signal connections and scheme handlers were given.
struct WebHost::State {
    WebHostOptions options;
    WebKitWebContext* context = nullptr;
    std::unique_ptr<commands::WorkerPool> asset_pool;
    std::vector<std::shared_ptr<ViewRef>> views;  // main thread only
    // Weak, so that being the automation view does not keep a closed window's view alive.
    GWeakRef automation_view;
    std::function<void(WebKitWebView*)> close_handler;
    std::function<void(WebKitWebView*, PageLoss)> lost_handler;
    // Guards last_drop alone; the other fields have no lock.
    mutable std::mutex drop_mutex;
    std::vector<std::string> last_drop;

    // Gathers the views and prunes the list in one pass: of three handles whose second is dead,
    // two views come back and two handles stay. The caller must release each view; until then none
    // can vanish while the caller walks through them.
    std::vector<WebKitWebView*> live_views() {  // strong references
        std::vector<WebKitWebView*> out;
        std::erase_if(views, [&](const std::shared_ptr<ViewRef>& ref) {
            WebKitWebView* view = ref->lock();
            if (!view) return true;
            out.push_back(view);
            return false;
        });
        return out;
    }
};

namespace {

// Owned by the view's content manager. The handle in it is weak because the view holds the manager
// and the manager holds this record: a strong one would close a cycle and keep all three alive.
struct ViewRecord {
    WebHost::State* state;
    std::shared_ptr<ViewRef> ref;
    // Kept so that restart_page can install the same facts again.
    std::string facts_json;  // what the page is told before it runs
};

// Only the relay of a top frame reaches this handler (page_bridge.hpp); it names the
// document's origin, which must be ours as well as the view's address.
gboolean on_invoke_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
    auto* record = static_cast<ViewRecord*>(data);
    // Made before the checks, so that each refusal below can be sent through it, and shared so
    // that the Invoke can carry it beyond this call.
    auto answer = std::make_shared<InvokeReply>(reply, jsc_value_get_context(message));
    WebKitWebView* view = record->ref->lock();
    bool from_app = false;
    if (view != nullptr) {
        // The address string belongs to the view, so it is judged before the view is released.
        const gchar* uri = webkit_web_view_get_uri(view);
        from_app = uri != nullptr && is_app_origin(uri);
        g_object_unref(view);
    }
    // A message that is not an object leaves from_app as it was and is refused further down with a
    // text of its own.
    if (from_app && jsc_value_is_object(message)) {
        bool is_string = false;
        const std::string origin = string_property(message, "origin", is_string);
        // An origin has no path, so it is compared whole, unlike the view's address above.
        from_app = is_string && origin == kAppOrigin;
    }
    if (!from_app) {
        answer->err_text("invoke refused: the page is not part of the application");
        return TRUE;
    }
    if (!jsc_value_is_object(message)) {
        answer->err_text("invoke refused: the message is not an object");
        return TRUE;
    }
    bool named = false;
    Invoke invoke;
    invoke.command = string_property(message, "cmd", named);
    if (!named) {
        answer->err_text("invoke refused: the message has no command name");
        return TRUE;
    }
    JSCValue* args = jsc_value_object_get_property(message, "args");
    // Text is handed on unparsed. The page's entry sends null for absent arguments, so a call with
    // only a command reaches the handler with "{}".
    if (jsc_value_is_string(args)) {
        gchar* text = jsc_value_to_string(args);
        invoke.args_json = text;
        g_free(text);
    } else if (jsc_value_is_undefined(args) || jsc_value_is_null(args)) {
        invoke.args_json = "{}";
    } else {
        // Serialising gives null for a value that JSON cannot carry, such as a cycle; that refuses
        // the call, and this early return has to release args itself.
        gchar* text = jsc_value_to_json(args, 0);
        if (text != nullptr) invoke.args_json = text;
        g_free(text);
        if (text == nullptr) {
            g_object_unref(args);
            answer->err_text(kArgumentsNotJson);
            return TRUE;
        }
    }
    g_object_unref(args);
    invoke.view = record->ref;
    // The answer has moved into the invoke from here on, which is why the fallback below replies
    // through invoke.reply.
    invoke.reply = std::move(answer);
    if (record->state->options.invoke_handler) {
        record->state->options.invoke_handler(std::move(invoke));
    } else {
        invoke.reply->err_text("Command " + invoke.command + " not found");
    }
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // FALSE leaves other decisions, such as those about responses, to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const Initiator initiator =
        webkit_navigation_action_is_user_gesture(action) ? Initiator::UserGesture : Initiator::Other;
    // A missing address is judged as an empty text, which is refused, so open_externally is not
    // reached with null.
    const NavigationVerdict verdict = classify_navigation(uri ? uri : "", initiator);
    // Comes before the look at the decision type, so a web link that asks for a new window also
    // goes to the desktop when the user clicked it.
    if (verdict == NavigationVerdict::OpenExternally) {
        open_externally(uri);
        webkit_policy_decision_ignore(decision);
    } else if (verdict == NavigationVerdict::Allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);  // no second windows of the page's own making
    }
    return TRUE;
}

// Remembers the paths of the latest drop. A drop without any addresses leaves the earlier list in
// place, while one with only non-file addresses replaces it with an empty list.
void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                           gpointer user) {
    auto* state = static_cast<WebHost::State*>(user);
    gchar** uris = gtk_selection_data_get_uris(data);
    if (uris == nullptr) return;
    std::vector<std::string> paths;
    for (gchar** uri = uris; *uri != nullptr; ++uri) {
        gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
        if (path == nullptr) continue;  // not a file address
        paths.push_back(valid_utf8(path));
        g_free(path);
    }
    g_strfreev(uris);
    // Taken after the conversion, so a reader waits only for the move.
    std::lock_guard lock(state->drop_mutex);
    state->last_drop = std::move(paths);
}

void on_view_close(WebKitWebView* view, gpointer user) {
    auto* state = static_cast<WebHost::State*>(user);
    if (state->close_handler) state->close_handler(view);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer user) {
    auto* state = static_cast<WebHost::State*>(user);
    // Null when no automation view was set or the one set is gone.
    gpointer view = g_weak_ref_get(&state->automation_view);
    if (view == nullptr) return nullptr;
    g_object_unref(view);  // the signal hands out a borrowed reference; the window keeps the view
    return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user) {
    auto* state = static_cast<WebHost::State*>(user);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, state->options.application_name.c_str());
    // The zeros stand for whatever sscanf does not reach: "1.4" gives 1, 4, 0, and "1.4.2-beta"
    // gives 1, 4, 2.
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(state->options.application_version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, static_cast<guint64>(major), static_cast<guint64>(minor),
                                        static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), state);
}

// Finishes the request within the call, on the thread WebKit calls it on, so unlike
// on_asset_scheme it needs no reference of its own. Another host under the same scheme gets the
// 404.
void on_app_scheme(WebKitURISchemeRequest* request, gpointer user) {
    auto* state = static_cast<WebHost::State*>(user);
    const gchar* uri = webkit_uri_scheme_request_get_uri(request);
    if (uri == nullptr || !is_app_origin(uri) || !state->options.interface_server) {
        finish_scheme_request(request, not_found());
        return;
    }
    finish_scheme_request(request, state->options.interface_server(app_request_path(uri)));
}

// A picture request on its way through the workers: answered at most once, and answered
// "not found" when the server drops it unanswered, so no page waits forever. WebKit's request
// is finished and released on the main thread only.
class PendingAsset {
public:
    explicit PendingAsset(WebKitURISchemeRequest* request) : request_(request) {}
    // Leaves the source with null, so its destructor answers nothing and the duty to answer has a
    // single holder.
    PendingAsset(PendingAsset&& other) noexcept : request_(std::exchange(other.request_, nullptr)) {}
    PendingAsset& operator=(PendingAsset&&) = delete;
    PendingAsset(const PendingAsset&) = delete;
    ~PendingAsset() {
        if (request_ != nullptr) finish(not_found());
    }
    void operator()(SchemeResponse response) {
        if (request_ != nullptr) finish(std::move(response));
    }

private:
    void finish(SchemeResponse response) {
        // The exchange empties request_ before anything is posted, so a second answer or the
        // destructor finds null and does nothing.
        post_to_main([request = std::exchange(request_, nullptr), response = std::move(response)]() mutable {
            finish_scheme_request(request, std::move(response));
            // Drops the reference that on_asset_scheme took.
            g_object_unref(request);
        });
    }
    WebKitURISchemeRequest* request_;
};

void on_asset_scheme(WebKitURISchemeRequest* request, gpointer user) {
    auto* state = static_cast<WebHost::State*>(user);
    // WebKit's own reference may go once this handler returns; this one holds the request until
    // the posted answer is done.
    g_object_ref(request);
    std::string path = webkit_uri_scheme_request_get_path(request) ? webkit_uri_scheme_request_get_path(request) : "";
    std::string uri = webkit_uri_scheme_request_get_uri(request) ? webkit_uri_scheme_request_get_uri(request) : "";
    // Copied here, so the job carries its own server and does not read the state from a worker.
    AssetServer server = state->options.asset_server;
    // PendingAsset cannot be copied, and the shared pointer lets the closure holding it be copied.
    // A job destroyed without having run still answers "not found", through the destructor.
    auto pending = std::make_shared<PendingAsset>(request);
    state->asset_pool->spawn([pending, path = std::move(path), uri = std::move(uri), server = std::move(server)] {
        // Takes the duty out of the shared object, so it now ends with the reply: called, it sends
        // the server's response; dropped, it sends the 404.
        AssetReply reply = std::move(*pending);
        if (server) {
            server(path, uri, std::move(reply));
        } else {
            reply(not_found());
        }
    });
}

// Both JSON texts stand in the script as bare expressions, so each must be a complete object, "{}"
// at the least. Later ones win in Object.assign: facts {"a":1} with extra {"a":2} give a = 2, and
// either could replace the label.
std::string shell_description_script(std::string_view label, std::string_view facts_json, std::string_view extra_json) {
    // Tells the page what kind of shell hosts it: no window-button inset is needed, since GTK
    // windows keep their own title bar.
    return "Object.defineProperty(window, '__CORVANE_SHELL__', {value: Object.freeze(Object.assign({platform: 'linux', "
           "titleBarInset: 0, label: " +
           json::quoted(label) + "}, " + std::string(facts_json) + ", " + std::string(extra_json) +
           ")), enumerable: false, configurable: false, writable: false});";
}

// The scripts every page of ours gets before it runs: the description of its shell, the
// page's entry to the bridge and, in the bridge's own world, the relay.
void install_scripts(WebKitUserContentManager* content, std::string_view label, std::string_view facts_json,
                     std::string_view extra_json) {
    // Adds to whatever scripts the manager already has. Both page scripts define properties that
    // cannot be redefined, so a second set on top of the first would throw in the page;
    // restart_page therefore clears the old ones.
    const std::string description = shell_description_script(label, facts_json, extra_json);
    for (const char* script : {description.c_str(), page_entry_script().c_str()}) {
        WebKitUserScript* user_script =
            webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, user_script);
        webkit_user_script_unref(user_script);
    }
    // The null lists set no limit by address, so the scripts also run in a top document that is
    // not ours; the checks in on_invoke_message turn its calls down.
    WebKitUserScript* relay =
        webkit_user_script_new_for_world(relay_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, relay);
    webkit_user_script_unref(relay);
}

// Reasons other than the memory limit and an end asked for through the API are reported as a
// crash. Without a handler the loss is passed to nobody.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer user) {
    auto* state = static_cast<WebHost::State*>(user);
    if (state->lost_handler)
        state->lost_handler(view, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? PageLoss::MemoryLimit
                                  : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API   ? PageLoss::Ended
                                                                                     : PageLoss::Crashed);
}

}  // namespace

WebHost::WebHost(WebHostOptions options) : state_(std::make_unique<State>()) {
    state_->options = std::move(options);
    // Initialised empty, so that reading or clearing it is valid even when no automation view is
    // ever set.
    g_weak_ref_init(&state_->automation_view, nullptr);
    // Stands before the schemes are registered, because on_asset_scheme uses the pool without
    // testing it.
    state_->asset_pool = std::make_unique<commands::WorkerPool>(state_->options.asset_workers);

    std::error_code ignored;
    // A directory that cannot be made does not stop the start-up: the error is dropped, and WebKit
    // is given the path all the same.
    std::filesystem::create_directories(state_->options.website_data_dir, ignored);
    std::filesystem::create_directories(state_->options.website_cache_dir, ignored);
    WebKitWebsiteDataManager* data_manager = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", state_->options.website_data_dir.c_str(),
                     "base-cache-directory", state_->options.website_cache_dir.c_str(), nullptr));
    state_->context = webkit_web_context_new_with_website_data_manager(data_manager);
    g_object_unref(data_manager);
    webkit_web_context_set_cache_model(state_->context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // WebKit starts its sandboxed processes through bwrap, so the sandbox is asked for only where
    // that program can be run. The setting has to come before the context's first web process.
    if (g_file_test("/usr/bin/bwrap", G_FILE_TEST_IS_EXECUTABLE)) {
        webkit_web_context_set_sandbox_enabled(state_->context, TRUE);
    }

    // Owned copies, because WebKit takes C strings and a string_view does not promise a closing
    // NUL.
    const std::string app_scheme(kAppScheme);
    const std::string asset_scheme(kAssetScheme);
    webkit_web_context_register_uri_scheme(state_->context, app_scheme.c_str(), on_app_scheme, state_.get(), nullptr);
    webkit_web_context_register_uri_scheme(state_->context, asset_scheme.c_str(), on_asset_scheme, state_.get(),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(state_->context);
    // To a page on the application's origin the asset scheme is a different origin, so scripts can
    // fetch from it only with CORS enabled; "secure" keeps its content from counting as mixed.
    for (const std::string& scheme : {app_scheme, asset_scheme}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }

    if (state_->options.automation == Automation::On) {
        webkit_web_context_set_automation_allowed(state_->context, TRUE);
        g_signal_connect(state_->context, "automation-started", G_CALLBACK(on_automation_started), state_.get());
    }
}

// The pool goes while the context and the state still exist. The state, which the scheme handlers
// point to, is freed only after this body.
WebHost::~WebHost() {
    g_weak_ref_clear(&state_->automation_view);
    state_->asset_pool.reset();
    if (state_->context) g_object_unref(state_->context);
}

WebKitWebContext* WebHost::context() const { return state_->context; }

// Builds the content manager with its handler and scripts first, since the view takes it at
// construction. The host keeps only a weak handle to the result, so the caller must put the new
// widget into a container that holds it.
WebKitWebView* WebHost::create_view(std::string_view label, bool transparent, std::string_view facts_json) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Handler name and world must be those the relay uses; page scripts run in another world and
    // do not see this handler.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kInvokeHandler, kBridgeWorld);
    install_scripts(content, label, facts_json, "{}");

    // Only the view labelled "main" can be driven by automation, and only when the option is on;
    // the property can be set at construction alone.
    const gboolean automated = state_->options.automation == Automation::On && label == "main";
    auto* view =
        WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state_->context, "user-content-manager",
                                     content, "is-controlled-by-automation", automated, nullptr));
    auto record =
        new ViewRecord{state_.get(), std::make_shared<ViewRef>(view, std::string(label)), std::string(facts_json)};
    // Ties the record's life to the manager that emits the signal, so the pointer connected below
    // is valid whenever the signal fires.
    g_object_set_data_full(G_OBJECT(content), "corvane-view", record,
                           [](gpointer p) { delete static_cast<ViewRecord*>(p); });
    // The detail after "::" has to equal kInvokeHandler, or no message arrives.
    g_signal_connect(content, "script-message-with-reply-received::invoke", G_CALLBACK(on_invoke_message), record);
    g_object_unref(content);  // the view keeps it
    // The same handle goes into every Invoke from this view, so a handler can send back to the
    // view without keeping it alive.
    state_->views.push_back(record->ref);

    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, environment_switch_on("CORVANE_WEB_CONSOLE"));
    webkit_settings_set_enable_developer_extras(settings, environment_switch_on("CORVANE_WEB_INSPECTOR"));
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    if (transparent) {
        const GdkRGBA clear{0.0, 0.0, 0.0, 0.0};
        webkit_web_view_set_background_color(view, &clear);
    }
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), state_.get());
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), state_.get());
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), state_.get());
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), state_.get());
    return view;
}

void WebHost::load_page(WebKitWebView* view, std::string_view page) {
    std::string uri = std::string(kAppOrigin) + "/" + std::string(page);
    webkit_web_view_load_uri(view, uri.c_str());
}

// Off the main thread it posts itself there and returns before anything is sent, so the host must
// still exist when the posted call runs. The payload must be valid JSON: JSON.parse throws in the
// page otherwise, and the event is lost.
void WebHost::emit(std::string event, std::string payload_json) {
    if (!on_main_thread()) {
        post_to_main([this, event = std::move(event), payload = std::move(payload_json)]() mutable {
            emit(std::move(event), std::move(payload));
        });
        return;
    }
    PageArguments arguments;
    arguments.add("name", std::move(event));
    arguments.add("payload", std::move(payload_json));
    for (WebKitWebView* view : state_->live_views()) {
        const gchar* uri = webkit_web_view_get_uri(view);
        // Views showing something else, such as markup from show_markup at about:blank, are passed
        // over.
        if (uri != nullptr && is_app_origin(uri)) call_page(view, kEmitBody, arguments);
        g_object_unref(view);
    }
}

void WebHost::send_channel(const std::shared_ptr<ViewRef>& target, std::uint64_t channel_id, std::string message_json) {
    if (!on_main_thread()) {
        // The posted call holds the handle, not the view, so a window can close in between; the
        // message is then dropped without a report.
        post_to_main([this, target, channel_id, message = std::move(message_json)]() mutable {
            send_channel(target, channel_id, std::move(message));
        });
        return;
    }
    if (!target) return;
    WebKitWebView* view = target->lock();
    if (view == nullptr) return;
    PageArguments arguments;
    arguments.add("id", static_cast<std::int64_t>(channel_id));
    arguments.add("message", std::move(message_json));
    call_page(view, kChannelBody, arguments);
    g_object_unref(view);
}

// Replaces any earlier choice; null clears it.
void WebHost::set_automation_view(WebKitWebView* view) { g_weak_ref_set(&state_->automation_view, view); }

// Main thread only, because lock() insists on it. A view that did not come from create_view gives
// an empty text.
std::string WebHost::label_of(WebKitWebView* view) const {
    for (const auto& ref : state_->views) {
        WebKitWebView* live = ref->lock();
        if (live == nullptr) continue;
        // Released before the comparison, which needs only the pointer's value.
        g_object_unref(live);
        if (live == view) return ref->label();
    }
    return {};
}

// Hands out a copy made under the lock, so a later drop cannot change a list the caller is
// reading.
std::vector<std::string> WebHost::last_dropped_paths() const {
    std::lock_guard lock(state_->drop_mutex);
    return state_->last_drop;
}

void WebHost::set_page_lost_handler(std::function<void(WebKitWebView*, PageLoss)> handler) {
    state_->lost_handler = std::move(handler);
}

void WebHost::restart_page(WebKitWebView* view, std::string_view page, std::string_view extra_facts_json) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    auto* record = static_cast<ViewRecord*>(g_object_get_data(G_OBJECT(content), "corvane-view"));
    // A view that create_view did not make has no record and is left as it is.
    if (record == nullptr) return;
    // Takes away the page scripts and the relay together, while the message handler stays
    // registered. The new set must be in place before the load, since it runs at document start.
    webkit_user_content_manager_remove_all_scripts(content);
    install_scripts(content, record->ref->label(), record->facts_json, extra_facts_json);
    load_page(view, page);
}

// A link to the application's origin works from this markup, because classify_navigation allows
// such an address whoever starts the navigation.
void WebHost::show_markup(WebKitWebView* view, const std::string& html) {
    // Not on the application's origin: the page can invoke nothing, only navigate back to ours.
    webkit_web_view_load_alternate_html(view, html.c_str(), "about:blank", nullptr);
}

// An empty function turns the reports off, as on_view_close tests it before calling.
void WebHost::set_view_close_handler(std::function<void(WebKitWebView*)> handler) {
    state_->close_handler = std::move(handler);
}

}  // namespace folio_harbor::shell::gtk
