#pragma once

// The WebKitGTK side of the shell: one web context with a persistent website-data folder, the
// application's own scheme serving the interface, the asynchronous picture scheme, web views
// whose pages may invoke native commands, and events and channel messages sent to pages by
// calling page functions with arguments (never by building script text).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/gtk/invoke_reply.hpp"

using WebKitWebContext = struct _WebKitWebContext;
using WebKitWebView = struct _WebKitWebView;

namespace folio_harbor::shell::gtk {

struct SchemeResponse {
    int status = 200;
    std::string mime;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Answers a request under the application's scheme; runs on the main thread. Receives the
// request's path with its query ("/index.html", "/assets/x.js?v=1").
using InterfaceServer = std::function<SchemeResponse(std::string_view request_path)>;

// Hands a picture request's answer back; called once, from any thread.
using AssetReply = std::move_only_function<void(SchemeResponse)>;
// Answers a picture request; runs on a picture worker and may answer later from another
// thread, so a request that has to wait does not hold the worker. Receives the path and the
// whole address.
using AssetServer = std::function<void(std::string_view path, std::string_view uri, AssetReply reply)>;

// A weak handle on one of our web views; it outlives the view and then resolves to nothing.
class ViewRef {
public:
    explicit ViewRef(WebKitWebView* view, std::string label);
    ~ViewRef();
    ViewRef(const ViewRef&) = delete;
    ViewRef& operator=(const ViewRef&) = delete;

    const std::string& label() const { return label_; }
    // A new strong reference (g_object_unref it), or nullptr once the view is gone.
    WebKitWebView* lock() const;

private:
    struct Weak;
    std::unique_ptr<Weak> weak_;
    std::string label_;
};

// One call from a page: the command, its arguments as JSON text, the calling view and the reply.
struct Invoke {
    std::string command;
    std::string args_json;
    std::shared_ptr<ViewRef> view;
    std::shared_ptr<InvokeReply> reply;
};

// Called on the main thread for every invoke that passed the origin check.
using InvokeHandler = std::function<void(Invoke)>;

enum class Automation { Off, On };

// Why a page's web process ended.
enum class PageLoss { Crashed, MemoryLimit, Ended };

struct WebHostOptions {
    std::filesystem::path website_data_dir;  // kept across runs: local storage, IndexedDB
    std::filesystem::path website_cache_dir;
    Automation automation = Automation::Off;
    InterfaceServer interface_server;
    AssetServer asset_server;
    InvokeHandler invoke_handler;
    std::string application_name = "Corvane";
    std::string application_version;
    unsigned asset_workers = 4;
};

class WebHost {
public:
    explicit WebHost(WebHostOptions options);
    ~WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    WebKitWebContext* context() const;

    // A new view labelled `label` whose page gets the invoke bridge and a read-only description
    // of its shell (window.__CORVANE_SHELL__: platform, titleBarInset, label, and the members of
    // `facts`, a JSON object, e.g. the language). Not yet loading anything. The host keeps no
    // strong reference: the view lives as long as its widget tree.
    WebKitWebView* create_view(std::string_view label, bool transparent, std::string_view facts_json = "{}");

    // Loads an interface page ("index.html") into a view of ours.
    void load_page(WebKitWebView* view, std::string_view page);

    // Sends a named event with a JSON payload to every live view of ours whose page is on the
    // application's origin; from any thread.
    void emit(std::string event, std::string payload_json);

    // Sends one channel message to the view the channel is bound to, in call order; from any thread.
    void send_channel(const std::shared_ptr<ViewRef>& view, std::uint64_t channel_id, std::string message_json);

    // The view that automation sessions drive (the main window's).
    void set_automation_view(WebKitWebView* view);

    // The label of a view of ours, or "" for any other.
    std::string label_of(WebKitWebView* view) const;

    // Paths of the files of the last drop on any of our views, in drop order.
    std::vector<std::string> last_dropped_paths() const;

    // Called with a view of ours whose page asked to close (window.close(), or an automation
    // session ending).
    void set_view_close_handler(std::function<void(WebKitWebView*)> handler);

    // Called with a view of ours whose web process ended (a crash, the memory limit); the view
    // shows nothing until a page is loaded into it again.
    void set_page_lost_handler(std::function<void(WebKitWebView*, PageLoss)> handler);

    // Loads `page` into a view of ours afresh, its page told `extra_facts_json` (a JSON
    // object) besides what it was told at creation.
    void restart_page(WebKitWebView* view, std::string_view page, std::string_view extra_facts_json);

    // Shows a page of the shell's own making (no scripts of its own, no bridge to commands).
    void show_markup(WebKitWebView* view, const std::string& html);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace folio_harbor::shell::gtk
