/*
 * Runs the GTK application from its arguments to its exit status and connects the pages to the
 * command layer. run_application keeps one Shell on its stack and ties four GApplication signals
 * to it; startup builds the web host, windows, lifecycle, launch card and menu bar, and callbacks
 * drive the rest. A page's call enters at handle_invoke, is parsed, wrapped with its view and a
 * reply sink, and routed to a command, which reaches back through the interfaces Shell implements.
 * Start-up steps may run on a background thread, which is joined before a command is routed and
 * before the exit hook.
 */
#include "shell/gtk/application.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app_config/interface_server.hpp"
#include "commands/app_flags.hpp"
#include "commands/shared_state.hpp"
#include "commands/shell_commands.hpp"
#include "culling_session/culling_window.hpp"
#include "diagnostics/log.hpp"
#include "i18n/i18n.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "observability/startup_trace.hpp"
#include "platform/platform_paths.hpp"
#include "shell/gtk/document_language.hpp"
#include "shell/gtk/environment_switch.hpp"
#include "shell/gtk/file_dialog.hpp"
#include "shell/gtk/launch_card.hpp"
#include "shell/gtk/lifecycle.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/menu_bar.hpp"
#include "shell/gtk/menu_description.hpp"
#include "shell/gtk/navigation_policy.hpp"
#include "shell/gtk/page_loss.hpp"
#include "shell/gtk/windows.hpp"
#include "shell/page_invoke.hpp"

namespace folio_harbor::shell::gtk {
namespace {

namespace trace = observability::startup_trace;

// The calling view as the command layer sees it.
class GtkCallingView final : public commands::CallingView {
public:
    GtkCallingView(std::shared_ptr<ViewRef> view, WebHost* host) : view_(std::move(view)), host_(host) {}
    std::string_view window_label() const override { return view_->label(); }
    void deliver_channel_message(std::uint32_t channel_id, const json::Value& message) override {
        host_->send_channel(view_, channel_id, json::write_compact(message));
    }

private:
    std::shared_ptr<ViewRef> view_;
    // Borrowed from the shell, which owns the host. The view is shared instead, so a command that
    // holds on to this object keeps the view's reference alive with it.
    WebHost* host_;
};

// Turns a command's reply into text for the page: text that is already prepared is moved on as it
// stands, and otherwise the value is written as compact JSON. A kind other than Ok takes the error
// path.
class GtkReplySink final : public commands::ReplySink {
public:
    explicit GtkReplySink(std::shared_ptr<InvokeReply> reply) : reply_(std::move(reply)) {}
    void deliver(commands::Reply reply) override {
        std::string text = reply.text ? std::move(*reply.text) : json::write_compact(reply.value);
        if (reply.kind == commands::ReplyKind::Ok) {
            reply_->ok(std::move(text));
        } else {
            reply_->err(std::move(text));
        }
    }

private:
    std::shared_ptr<InvokeReply> reply_;
};

// How long a restart waits before the loop ends, so that the reply of the command that asked
// for it reaches the page first.
constexpr guint kRestartDelayMs = 500;

// The shell: owns the web host and the parts (windows, launch card, menu bar, lifecycle), answers
// the application's signals, and is the application handle and shell control of the commands.
class Shell final : public ShellHandle,
                    public commands::ShellControl,
                    public commands::AppHandle,
                    public commands::MainLoop {
public:
    Shell(ApplicationSetup& setup, bool automation) : setup_(setup), automation_(automation) {}
    // Destroying a std::thread that is still joinable ends the process, so the join is repeated
    // here for runs in which the shutdown signal did not come.
    ~Shell() override { finish_background_steps(); }
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // ShellHandle
    commands::ShellControl& control() override { return *this; }
    commands::AppHandle& app() override { return *this; }

    // AppHandle
    commands::MainLoop& main_loop() override { return *this; }
    commands::ShellControl& shell() override { return *this; }
    commands::TaskRunner& tasks() override { return *setup_.tasks; }
    commands::StateRegistry& states() override { return *setup_.states; }
    // Registered by run_application before the shell starts.
    commands::AppFlags& flags() { return *setup_.states->find<commands::AppFlags>(); }
    void emit(std::string_view event, json::Value payload) override {
        // Until startup has made the host there is no page to tell, and the event is dropped.
        if (host_) host_->emit(std::string(event), json::write_compact(payload));
    }

    // MainLoop
    void post(commands::MainTask task) override {
        // The closure holds the task through a shared pointer, so copying the closure does not
        // copy the task.
        auto shared = std::make_shared<commands::MainTask>(std::move(task));
        post_to_main([shared] { (*shared)(); });
    }
    bool on_main_thread() const override { return gtk::on_main_thread(); }

    // ShellControl
    void set_splash_progress(std::uint8_t phase, std::uint8_t percent) override { card_->set_progress(phase, percent); }
    void finish_splash() override { card_->finish(); }
    void close_splash() override { card_->close(); }
    bool main_window_hidden() override {
        bool hidden = false;
        // The closure writes to a local by reference, which is sound only because this call waits
        // until it has run.
        run_on_main_and_wait([&] { hidden = windows_->main_hidden(); });
        return hidden;
    }
    void show_main() override {
        on_main([this] { windows_->show_main(); });
    }
    void exit_application(int status) override {
        on_main([this, status] { lifecycle_->exit_now(status); });
    }
    // Only notes the program and sets a one-shot timer, so true means that the restart is under
    // way, not that it has happened. When the timer ends the loop with status 0, run_application
    // finds the noted path and replaces the process.
    bool restart(std::filesystem::path program) override {
        on_main([this, program = std::move(program)]() mutable {
            restart_program_ = std::move(program);
            g_timeout_add(
                kRestartDelayMs,
                +[](gpointer self) -> gboolean {
                    static_cast<Shell*>(self)->lifecycle_->exit_now(0);
                    return G_SOURCE_REMOVE;
                },
                this);
        });
        return true;
    }
    // The program to start once the loop has ended, set by restart().
    [[nodiscard]] const std::optional<std::filesystem::path>& restart_program() const { return restart_program_; }
    bool apply_menu_state(commands::MenuState state) override {
        if (state.text_focus) menu_bar_->set_text_focus(*state.text_focus);
        post_to_main([this, state = std::move(state)] { menu_bar_->apply_state(state); });
        return true;
    }
    bool apply_menu_language(std::string code) override {
        run_on_main_and_wait([&] { menu_bar_->apply_language(menu::language_from_code(code)); });
        return true;
    }
    std::vector<std::string> dropped_paths() override {
        return host_ ? host_->last_dropped_paths() : std::vector<std::string>{};
    }
    // Incremented before it is returned, so the first id is 1. The counter is atomic, so callers
    // on different threads get different ids.
    std::uint64_t add_event_listener(std::string_view) override { return ++listener_counter_; }
    bool window_fullscreen(std::string_view window_label) override {
        bool fullscreen = false;
        // The slot is looked up and read on the main thread in one go. An unknown label leaves the
        // answer at false.
        run_on_main_and_wait([&] {
            const WindowSlot* slot = windows_->slot_for(window_label);
            fullscreen = slot != nullptr && slot->fullscreen;
        });
        return fullscreen;
    }
    void start_window_drag(std::string_view window_label) override {
        // The label is copied into the closure because the caller's view of it may be gone by the
        // time the closure runs.
        on_main([this, label = std::string(window_label)] { windows_->start_drag(label); });
    }
    void show_file_dialog(commands::FileDialogRequest request, std::string_view window_label,
                          commands::ReplyHandle reply) override {
        // Request and reply are moved into a shared pair that the closure can carry and then empty
        // when it runs; the closure must therefore run no more than once.
        auto job = std::make_shared<std::pair<commands::FileDialogRequest, commands::ReplyHandle>>(std::move(request),
                                                                                                   std::move(reply));
        on_main([this, job, label = std::string(window_label)] {
            // Looked up when the dialog is about to open and not when it was asked for, since the
            // window may have gone in between. Without a window the dialog gets no parent.
            const WindowSlot* slot = windows_->slot_for(label);
            GtkWidget* parent = slot != nullptr ? slot->window_widget() : nullptr;
            gtk::show_file_dialog(std::move(job->first), parent ? GTK_WINDOW(parent) : nullptr, std::move(job->second));
        });
    }

    // GApplication signals
    void startup(GtkApplication* app) {
        trace::mark("gtk-startup");
        adopt_main_thread();
        // Started before the web host is made so that both proceed side by side. handle_invoke
        // waits for the steps, so a page that is quick to call a command does not overtake them.
        start_background_steps();
        // The windows' pages and what they load, decompressed while the web context is made and
        // the web processes start (a second launch that hands over never gets here).
        std::vector<std::string> pages;
        for (const auto& row : setup_.context->config.windows) {
            // Only windows that are built at start-up have their pages prepared.
            if (row.create) pages.push_back(config::request_key(row.url));
        }
        first_bodies_.emplace(setup_.context->interface, std::move(pages));
        WebHostOptions options;
        options.website_data_dir = setup_.data_dir / "web-data";
        options.website_cache_dir = setup_.caches_dir / "web-cache";
        options.automation = automation_ ? Automation::On : Automation::Off;
        options.application_name = std::string(setup_.context->config.identity.product_name);
        options.application_version = std::string(setup_.context->config.identity.version);
        options.interface_server = [this](std::string_view path) { return serve_interface(path); };
        options.asset_server = setup_.asset_server;
        options.invoke_handler = [this](Invoke invoke) { handle_invoke(std::move(invoke)); };
        host_ = std::make_unique<WebHost>(std::move(options));
        host_->set_view_close_handler([this](WebKitWebView* view) { on_page_close(view); });
        host_->set_page_lost_handler([this](WebKitWebView* view, PageLoss why) { on_page_lost(view, why); });
        trace::mark("web-host-ready");

        WindowEvents events;
        events.page_facts = [this](std::string_view label) { return page_facts(label); };
        events.close_requested = [this](GtkWidget* window) { return on_close_requested(window); };
        // card_ and menu_bar_ are still empty when these closures are made. Both are filled
        // further down, before the first window is built, and that order has to stay.
        events.card_loaded = [this] { card_->page_loaded(); };
        events.main_built = [this](GtkWidget* box, GtkAccelGroup* accelerators) {
            menu_bar_->attach(box, accelerators, interface_language());
        };
        windows_.emplace(app, *host_, std::move(events));
        lifecycle_.emplace(app, *windows_, flags(), [this](std::string_view event) { emit(event, nullptr); });
        const config::AppIdentity& identity = setup_.context->config.identity;
        // The language is passed as a function, so the card can ask for the current one, while the
        // version is fixed here.
        card_.emplace(*windows_, *this,
                      CardTexts{[this] { return std::string(interface_language()); }, std::string(identity.version),
                                setup_.beta});
        MenuBarActions actions;
        actions.quit = [this] { lifecycle_->request_quit(); };
        actions.command = [this](const std::string& id) { emit("menu-command", json::Value(id)); };
        menu_bar_.emplace(*windows_, ProgramInfo{std::string(identity.product_name), std::string(identity.version)},
                          std::move(actions));

        // At this point all the parts exist but no window does, so what the hook sets up is in
        // place before the first page is built.
        if (setup_.on_shell_ready) setup_.on_shell_ready(*this);
        for (const auto& row : setup_.context->config.windows) {
            if (row.create) windows_->build(row);
        }
        trace::mark("windows-built");
        run_setup_hook();
        lifecycle_->watch_signals();
    }

    // The first activation belongs to the launch itself, whose windows startup has already built,
    // so it is only noted. A later one comes from a further launch and brings the main window
    // forward, or builds it again when it is gone.
    void activate() {
        if (!activated_once_) {
            activated_once_ = true;
            return;
        }
        show_or_create_main_window(true);  // a second launch without files
    }

    void open(GFile** files, gint count) {
        // A launch with files gets this signal in place of activate. Without the note here, the
        // next plain launch would be taken for the first one and would not show the window.
        activated_once_ = true;
        std::vector<std::string> urls;
        for (gint i = 0; i < count; ++i) {
            gchar* uri = g_file_get_uri(files[i]);
            if (uri) urls.emplace_back(uri);
            // The URI is a fresh allocation that was copied into the list above; g_free accepts
            // null.
            g_free(uri);
        }
        // When nothing is added, the call ends here: no window is raised and the pages get no
        // event.
        if (setup_.states->find<commands::OpenedFiles>()->push_file_urls(urls) == 0) return;
        // An existing main window is shown in either case; the flag only decides whether a missing
        // one may be built. The files are stored before the event goes out, so a page that reacts
        // to it finds them.
        show_or_create_main_window(flags().setup_complete());
        emit("files-opened", nullptr);
    }

    void shutdown() {
        // Joined first, so the exit hook does not run alongside the start-up steps.
        finish_background_steps();
        if (setup_.on_exit) setup_.on_exit();
    }

    // Without a lifecycle startup has not run in this process, as in a second launch that hands
    // over to the first, and the status is 0.
    int exit_status() const { return lifecycle_ ? lifecycle_->exit_status() : 0; }

private:
    void start_background_steps() {
        if (!setup_.background_steps) return;
        try {
            // The thread works on its own copy of the steps.
            background_ = std::thread([steps = setup_.background_steps] {
                steps();
                trace::mark("background-steps-done");
            });
        } catch (const std::system_error&) {
            setup_.background_steps();  // without a thread they run here
        }
    }

    // Waits for the start-up steps of start_background_steps when they are still running.
    void finish_background_steps() {
        // After the first join the thread is no longer joinable, so the later calls, one for each
        // page call among them, return at once.
        if (background_.joinable()) background_.join();
    }

    SchemeResponse serve_interface(std::string_view path) {
        // The prepared bodies are offered only once startup has filled them; a null pointer stands
        // for none.
        config::Response served =
            config::serve(setup_.context->interface, path, nonces_, first_bodies_ ? &*first_bodies_ : nullptr);
        SchemeResponse response;
        response.status = served.status;
        response.mime = std::move(served.mime);
        response.headers = std::move(served.headers);
        response.body = std::move(served.body);
        // Tested by prefix, so that a type with a parameter, such as "text/html; charset=utf-8",
        // counts too. Other types pass through unchanged.
        if (response.mime.starts_with("text/html"))
            response.body = in_document_language(std::move(response.body), interface_language());
        return response;
    }

    // A page whose web process was lost comes back: loaded again and told what was open (an
    // album with unsaved changes, which its recovery slot holds, and the culling session's
    // shoot, which is still open here), or after a second loss within a minute the shell's
    // own page with a Reload button.
    void on_page_lost(WebKitWebView* view, PageLoss why) {
        const std::string label = host_->label_of(view);
        // The configuration row supplies the address to load again. A view whose label has no row
        // is left as it is.
        const config::WindowConfig* row = nullptr;
        for (const auto& r : setup_.context->config.windows)
            if (r.label == label) row = &r;
        if (row == nullptr) return;
        const char* reason = why == PageLoss::MemoryLimit ? "it passed its memory limit"
                             : why == PageLoss::Ended     ? "it was ended"
                                                          : "it crashed";
        // Losses are judged by label, so trouble in one window does not count against another. The
        // steady clock keeps the interval right when the system time is changed.
        const LossVerdict verdict = losses_.lost(label, std::chrono::steady_clock::now());
        diagnostics::log::error(
            "window", fmt::format("The page of the window \"{}\" lost its web process ({}); {}", label, reason,
                                  verdict == LossVerdict::Restart ? "it is loaded again"
                                                                  : "the second time within a "
                                                                    "minute, so it is not"));
        // The address that the stopped page gets along with its texts; a restart passes the row's
        // own url instead.
        const std::string address = fmt::format("{}/{}", kAppOrigin, row->url);
        if (verdict == LossVerdict::ShowStopped) {
            const std::string language(interface_language());
            host_->show_markup(view, stopped_page({language, i18n::text(language, "shell.viewStopped.title"),
                                                   i18n::text(language, "shell.viewStopped.body"),
                                                   i18n::text(language, "shell.viewStopped.reload")},
                                                  address));
            return;
        }
        // Only the main window is told what was open; another window starts again with an empty
        // record.
        if (label != config::kMainWindowLabel) {
            host_->restart_page(view, row->url, "{}");
            return;
        }
        std::optional<std::string> cull_key;
        // The state may not be registered, and a registered one may hold no session; the key stays
        // empty in both cases and is written as null.
        if (auto* cull = setup_.states->find<culling_session::CullWindowState>())
            cull_key = cull->with_session([](const std::optional<culling_session::Session>& session) {
                return session ? std::optional<std::string>(session->key) : std::nullopt;
            });
        // With unsaved changes and no culling session this gives
        // {"restarted":{"unsaved":true,"cullKey":null}}. The key goes through json::quoted because
        // it may hold characters that need escaping.
        const std::string facts = "{\"restarted\":{\"unsaved\":" + std::string(flags().dirty() ? "true" : "false") +
                                  ",\"cullKey\":" + (cull_key ? json::quoted(*cull_key) : std::string("null")) + "}}";
        host_->restart_page(view, row->url, facts);
    }

    // The stored language and the folder new documents are saved in for every page, and the
    // card's texts for the card's.
    std::string page_facts(std::string_view label) {
        // The object is opened here and closed in the return, with each optional part bringing its
        // own leading comma. With a home folder a page other than the card's gets, for example,
        // {"language":"en","documentsFolder":"/home/u/Documents"}; without one the second key is
        // missing.
        std::string facts = "{\"language\":" + json::quoted(interface_language());
        if (const auto folder = documents_folder()) facts += ",\"documentsFolder\":" + json::quoted(*folder);
        if (label == config::kSplashWindowLabel) facts += ",\"launchCard\":" + card_->text_record();
        return facts + "}";
    }

    // The home's Documents folder when there is one, else the home itself.
    static std::optional<std::string> documents_folder() {
        const auto home = platform::PlatformPaths::from_environment().home_dir();
        if (!home) return std::nullopt;
        const std::filesystem::path documents = *home / "Documents";
        // The test follows symbolic links, so a Documents folder that is a link to a directory
        // counts.
        if (g_file_test(documents.c_str(), G_FILE_TEST_IS_DIR)) return documents.string();
        return home->string();
    }

    std::string_view interface_language() {
        // Kept in a member and not in a local, so that a returned view into it outlives this call.
        // The next call overwrites it, so a caller that needs the text for longer copies it, as
        // on_page_lost does.
        language_ = setup_.interface_language ? setup_.interface_language() : std::string("en");
        return menu::language_from_code(language_);
    }

    // Runs once the windows are built. The menu bar is installed before the setup steps, and setup
    // is marked complete only after them, because open() builds a missing main window on the
    // strength of that mark.
    void run_setup_hook() {
        trace::mark("setup-start");
        menu_bar_->install(interface_language());
        if (setup_.setup_steps) setup_.setup_steps();
        card_->start_guard();
        flags().mark_setup_complete();
        trace::mark("setup-done");
    }

    void show_or_create_main_window(bool create_if_missing) {
        if (windows_->main().window_widget() != nullptr) {
            windows_->show_main();
            return;
        }
        if (!create_if_missing || setup_.context->config.windows.empty()) return;
        // The first configured row is taken as the main window, so it has to stay first in the
        // configuration.
        windows_->build(setup_.context->config.windows.front());
        windows_->show_main();
    }

    // The result says whether the request is refused: false lets the window close, true keeps it.
    bool on_close_requested(GtkWidget* window) {
        if (window == windows_->card().window_widget()) {
            // Closing the card is never refused.
            card_->closed_by_user();
            return false;
        }
        // While the lifecycle guards the window, the request is refused and no exit is started.
        if (lifecycle_->guarded()) return true;
        // Closing the main window ends the application, the launch card included: a frameless
        // card left on top of everything with nothing to quit from is never wanted.
        lifecycle_->exit_now(0);
        // The exit just asked for takes the window down, so the request itself need not close it.
        return true;
    }

    // Unlike on_close_requested, this path does not ask the lifecycle whether the window is
    // guarded. A view that is neither the main window's nor the card's is ignored.
    void on_page_close(WebKitWebView* view) {
        // A page's own request to close (or an automation session ending) is an exit the
        // application asked for when it comes from the main window.
        if (view == windows_->main().web_view()) {
            lifecycle_->exit_now(0);
        } else if (view == windows_->card().web_view()) {
            close_splash();
        }
    }

    // Under automation with CORVANE_HOLD_LAUNCH_CARD=1 the card stays until the driving script
    // ends it with `complete_splash` and {"release": true}: the interface's own call (after its
    // minimum time) is answered and does nothing, so a scenario that attaches late still finds
    // the main window hidden. People never run with it: it needs "--automation".
    bool holds_launch_card(std::string_view command, const json::Value& body) const {
        // All three conditions must hold before a call is held back; a run without --automation is
        // let through whatever the environment says.
        if (!automation_ || command != "complete_splash" || !environment_switch_on("CORVANE_HOLD_LAUNCH_CARD"))
            return false;
        const json::Object* args = body.as_object();
        const json::Value* release = args != nullptr ? args->find("release") : nullptr;
        // Only a literal true releases the card. A body that is not an object, a missing key,
        // false or the string "true" all leave it held.
        return release == nullptr || release->as_bool() != std::optional<bool>(true);
    }

    void handle_invoke(Invoke invoke) {
        // No command sees the state from before the start-up steps (the recovery marker).
        finish_background_steps();
        // A repeated key is refused instead of letting one of its values win. The page gets the
        // parser's message as an error and no command runs.
        auto body = json::parse_refusing_duplicate_keys(invoke.args_json);
        if (!body) {
            invoke.reply->err_text(
                fmt::format("invalid args for command `{}`: {}", invoke.command, body.error().message()));
            return;
        }
        if (holds_launch_card(invoke.command, *body)) {
            trace::mark("complete-splash-held");
            // Answered as a success, so the page's call does not fail or stay pending although
            // nothing was done.
            invoke.reply->ok("null");
            return;
        }
        commands::Invoke call;
        // The name is moved out here, so the checks and the error text that read invoke.command
        // have to come earlier, and the reply handle below takes it from call.command.
        call.command = std::move(invoke.command);
        call.body = std::move(*body);
        call.view = std::make_shared<GtkCallingView>(invoke.view, host_.get());
        call.app = this;
        call.reply = commands::ReplyHandle(std::make_unique<GtkReplySink>(invoke.reply), *this, call.command);
        // A command table given in the setup replaces the application's own. The window grants go
        // along with the call to the router.
        route_page_invoke(std::move(call), setup_.commands ? *setup_.commands : commands::application_commands(),
                          setup_.context->config.grants);
    }

    ApplicationSetup& setup_;
    bool automation_;
    std::optional<config::PreparedBodies> first_bodies_;
    // The parts from here to menu_bar_ are declared in the order in which they are built. Members
    // are destroyed in reverse, so the lifecycle, card and menu bar go before the windows they
    // were given, and the windows before the host.
    std::unique_ptr<WebHost> host_;
    std::optional<Windows> windows_;
    std::optional<Lifecycle> lifecycle_;
    std::optional<LaunchCard> card_;
    std::optional<MenuBar> menu_bar_;
    config::SystemNonceSource nonces_;
    // Backs the view returned by interface_language and is replaced on each call of it.
    std::string language_;
    PageLossWatch losses_;
    std::atomic<std::uint64_t> listener_counter_{0};
    // Set by the first activate or by open, whichever comes first.
    bool activated_once_ = false;
    std::optional<std::filesystem::path> restart_program_;
    std::thread background_;
};

}  // namespace

int run_application(ApplicationSetup& setup, int argc, char** argv) {
    bool automation = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        // The switch is taken out because GApplication parses the arguments it is given. The
        // program name at index 0 is kept whatever it is: "app --automation a" becomes "app a"
        // with automation on.
        if (i > 0 && std::strcmp(argv[i], "--automation") == 0) {
            automation = true;
            continue;
        }
        args.push_back(argv[i]);
    }
    // The array ends with a null as argv does; the count passed to g_application_run leaves it
    // out.
    args.push_back(nullptr);

    Shell shell(setup, automation);
    // The shell uses these three without testing them, so a setup that lacks one ends with status
    // 1 before the application is made.
    if (setup.states == nullptr || setup.tasks == nullptr || setup.context == nullptr) return 1;
    commands::ensure_host_state(*setup.states);
    GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
    // An automated run gets an instance of its own and does not hand its files to one that is
    // already running.
    if (automation) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
    GtkApplication* app = gtk_application_new(std::string(setup.context->config.identity.identifier).c_str(), flags);
    // The handlers receive the shell as a plain pointer. It is a local of this function and
    // outlives the loop, so the pointer stays valid while signals can come.
    g_signal_connect(app, "startup",
                     G_CALLBACK(+[](GtkApplication* a, gpointer s) { static_cast<Shell*>(s)->startup(a); }), &shell);
    g_signal_connect(app, "activate",
                     G_CALLBACK(+[](GtkApplication*, gpointer s) { static_cast<Shell*>(s)->activate(); }), &shell);
    g_signal_connect(app, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint n, gchar*, gpointer s) {
                         static_cast<Shell*>(s)->open(files, n);
                     }),
                     &shell);
    g_signal_connect(app, "shutdown",
                     G_CALLBACK(+[](GApplication*, gpointer s) { static_cast<Shell*>(s)->shutdown(); }), &shell);
    // Blocks until the loop has ended, which includes the shutdown signal and with it the exit
    // hook.
    const int loop_status = g_application_run(G_APPLICATION(app), static_cast<int>(args.size() - 1), args.data());
    g_object_unref(app);
    // A restart goes ahead only after a loop that ended with status 0; otherwise that status is
    // returned and the noted program is not started.
    if (const auto& program = shell.restart_program(); program && loop_status == 0) {
        // The exit hooks have run (the project lock is given back, the run is marked clean):
        // the new version takes this process's place with the same arguments.
        std::vector<char*> again;
        again.push_back(const_cast<char*>(program->c_str()));
        // Taken from argv and not from the filtered list, so that a restarted run keeps
        // --automation.
        for (int i = 1; i < argc; ++i) again.push_back(argv[i]);
        again.push_back(nullptr);
        ::execv(program->c_str(), again.data());
        // execv returns only when it has failed, so reaching this line means that the old process
        // is still here; it reports the reason and ends with its own status.
        std::fprintf(stderr, "corvane: could not start %s again: %s\n", program->c_str(), std::strerror(errno));
    }
    // A failure of the loop itself outranks the status the lifecycle holds.
    return loop_status != 0 ? loop_status : shell.exit_status();
}

}  // namespace folio_harbor::shell::gtk
