#include "shell/gtk/application.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app_config/command_acl.hpp"
#include "app_config/interface_server.hpp"
#include "commands/app_flags.hpp"
#include "commands/shared_state.hpp"
#include "diagnostics/log.hpp"
#include "i18n/i18n.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "observability/startup_trace.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/menu_description.hpp"
#include "shell/gtk/native_menu.hpp"
#include "shell/gtk/navigation_policy.hpp"
#include "shell/gtk/file_dialog.hpp"
#include "shell/gtk/splash_text.hpp"

namespace folio_harbor::shell::gtk {
namespace {

namespace trace = observability::startup_trace;
namespace lifecycle = commands::app_lifecycle;

constexpr unsigned kSplashGuardMs = 15000;
constexpr unsigned kRevealAfterCardClosedMs = 80;
constexpr unsigned kInhibitCheckMs = 500;

bool env_is_one(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value) == "1";
}

// Holds a widget pointer that becomes null when the widget is destroyed.
template <class T>
class WeakWidget {
 public:
  WeakWidget() = default;
  ~WeakWidget() { reset(); }
  WeakWidget(const WeakWidget&) = delete;
  WeakWidget& operator=(const WeakWidget&) = delete;
  void set(T* widget) {
    reset();
    pointer_ = widget;
    if (pointer_) g_object_add_weak_pointer(G_OBJECT(pointer_), reinterpret_cast<gpointer*>(&pointer_));
  }
  void reset() {
    if (pointer_) g_object_remove_weak_pointer(G_OBJECT(pointer_), reinterpret_cast<gpointer*>(&pointer_));
    pointer_ = nullptr;
  }
  T* get() const { return pointer_; }

 private:
  T* pointer_ = nullptr;
};

struct WindowSlot {
  WeakWidget<GtkWidget> window;
  WeakWidget<WebKitWebView> view;
  bool fullscreen = false;
};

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
  WebHost* host_;
};

class GtkReplySink final : public commands::ReplySink {
 public:
  explicit GtkReplySink(std::shared_ptr<InvokeReply> reply) : reply_(std::move(reply)) {}
  void deliver(commands::Reply reply) override {
    std::string text = json::write_compact(reply.value);
    if (reply.kind == commands::ReplyKind::Ok) {
      reply_->ok(std::move(text));
    } else {
      reply_->err(std::move(text));
    }
  }

 private:
  std::shared_ptr<InvokeReply> reply_;
};

class Shell final : public ShellHandle,
                    public commands::ShellControl,
                    public commands::AppHandle,
                    public commands::MainLoop {
 public:
  Shell(ApplicationSetup& setup, bool automation) : setup_(setup), automation_(automation) {}

  ~Shell() override = default;

  // ShellHandle
  commands::ShellControl& control() override { return *this; }
  commands::AppHandle& app() override { return *this; }

  // AppHandle
  commands::MainLoop& main_loop() override { return *this; }
  commands::TaskRunner& tasks() override { return *setup_.tasks; }
  commands::StateRegistry& states() override { return *setup_.states; }
  // Registered by run_application before the shell starts.
  commands::AppFlags& flags() { return *setup_.states->find<commands::AppFlags>(); }
  void emit(std::string_view event, json::Value payload) override {
    if (host_) host_->emit(std::string(event), json::write_compact(payload));
  }

  // MainLoop
  void post(commands::MainTask task) override {
    auto shared = std::make_shared<commands::MainTask>(std::move(task));
    post_to_main([shared] { (*shared)(); });
  }
  bool on_main_thread() const override { return gtk::on_main_thread(); }

  // ShellControl
  void eval_splash(std::string script) override {
    post_to_main([this, script = std::move(script)] {
      if (WebKitWebView* view = splash_.view.get()) {
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      }
    });
  }
  bool main_window_hidden() override {
    bool hidden = false;
    run_on_main_and_wait([&] {
      GtkWidget* window = main_.window.get();
      hidden = window != nullptr && !gtk_widget_get_visible(window);
    });
    return hidden;
  }
  void show_main() override {
    on_main([this] { show_main_now(); });
  }
  void close_splash() override {
    on_main([this] {
      if (GtkWidget* window = splash_.window.get()) gtk_window_close(GTK_WINDOW(window));
    });
  }
  void exit_application(int status) override {
    on_main([this, status] { exit_now(status); });
  }
  bool apply_menu_state(commands::MenuState state) override {
    if (state.text_focus) text_focus_.store(*state.text_focus);
    post_to_main([this, state = std::move(state)] {
      if (menu_) menu_->apply_state(state);
    });
    return true;
  }
  bool apply_menu_language(std::string code) override {
    run_on_main_and_wait([&] {
      const std::string_view language = menu::language_from_code(code);
      set_window_title(language);
      if (menu_) menu_->apply_language(language);
    });
    return true;
  }
  std::vector<std::string> dropped_paths() override { return host_ ? host_->last_dropped_paths() : std::vector<std::string>{}; }

  // GApplication signals
  void startup(GtkApplication* app) {
    app_ = app;
    adopt_main_thread();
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
    if (setup_.on_shell_ready) setup_.on_shell_ready(*this);
    if (setup_.states) {
      // Registered without ownership: the shell outlives every command that can reach it.
      setup_.states->manage<commands::ShellControl>(std::shared_ptr<commands::ShellControl>(this, [](commands::ShellControl*) {}));
    }

    for (const auto& row : setup_.context->config.windows) {
      if (row.create) build_window(row);
    }
    run_setup_hook();
    guint sigint = g_unix_signal_add(SIGINT, &Shell::on_quit_signal, this);
    guint sigterm = g_unix_signal_add(SIGTERM, &Shell::on_quit_signal, this);
    (void)sigint;
    (void)sigterm;
    g_timeout_add(kInhibitCheckMs, &Shell::on_inhibit_check, this);
  }

  void activate() {
    if (!activated_once_) {
      activated_once_ = true;
      return;
    }
    show_or_create_main_window(true);  // a second launch without files
  }

  void open(GFile** files, gint count) {
    activated_once_ = true;
    std::vector<std::string> urls;
    for (gint i = 0; i < count; ++i) {
      gchar* uri = g_file_get_uri(files[i]);
      if (uri) urls.emplace_back(uri);
      g_free(uri);
    }
    if (commands::opened_files::push_file_urls(urls) == 0) return;
    show_or_create_main_window(flags().setup_complete());
    emit("files-opened", nullptr);
  }

  void shutdown() {
    if (setup_.on_exit) setup_.on_exit();
  }

  int exit_status() const { return exit_status_; }

 private:
  template <class F>
  void on_main(F work) {
    if (gtk::on_main_thread()) {
      work();
    } else {
      post_to_main(std::move(work));
    }
  }

  SchemeResponse serve_interface(std::string_view path) {
    config::Response served = config::serve(setup_.context->interface, path, nonces_);
    SchemeResponse response;
    response.status = served.status;
    response.mime = std::move(served.mime);
    response.headers = std::move(served.headers);
    response.body = std::move(served.body);
    return response;
  }

  std::string_view interface_language() const {
    static std::string cached;
    cached = setup_.interface_language ? setup_.interface_language() : std::string("en");
    return menu::language_from_code(cached);
  }

  void build_window(const config::WindowConfig& row) {
    const bool is_main = row.label == config::kMainWindowLabel;
    GtkWidget* window = gtk_application_window_new(app_);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
    gtk_window_set_title(GTK_WINDOW(window), std::string(row.title).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(row.size.width), static_cast<int>(row.size.height));
    if (row.min_size) {
      GdkGeometry hints{};
      hints.min_width = static_cast<int>(row.min_size->width);
      hints.min_height = static_cast<int>(row.min_size->height);
      gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(GTK_WINDOW(window), row.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), row.decorations);
    gtk_window_set_deletable(GTK_WINDOW(window), row.closable);
    gtk_window_set_keep_above(GTK_WINDOW(window), row.always_on_top);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window), row.skip_taskbar);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window), row.skip_taskbar);
    gtk_window_set_accept_focus(GTK_WINDOW(window), row.focusable);
    if (row.center) gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    if (!is_main && !row.decorations) gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);

    bool see_through = false;
    if (row.transparent) {
      GdkScreen* screen = gtk_widget_get_screen(window);
      GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
      if (visual != nullptr && gdk_screen_is_composited(screen)) {
        gtk_widget_set_visual(window, visual);
        gtk_widget_set_app_paintable(window, TRUE);
        see_through = true;
      }
    }
    WebKitWebView* view = host_->create_view(row.label, see_through);
    if (row.transparent && !see_through) {
      const GdkRGBA card{0x14 / 255.0, 0x14 / 255.0, 0x16 / 255.0, 1.0};  // the card's own ground
      webkit_web_view_set_background_color(view, &card);
    }
    WindowSlot& slot = is_main ? main_ : splash_;
    slot.fullscreen = false;
    if (is_main) {
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
      gtk_box_pack_end(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
      gtk_container_add(GTK_CONTAINER(window), box);
      main_box_.set(box);
      accelerators_ = gtk_accel_group_new();
      gtk_window_add_accel_group(GTK_WINDOW(window), accelerators_);
      g_object_unref(accelerators_);
      g_signal_connect(window, "key-press-event", G_CALLBACK(&Shell::on_key_press), this);
      g_signal_connect(view, "button-press-event", G_CALLBACK(&Shell::on_button_press), this);
      host_->set_automation_view(view);
      if (menu_) install_menu_bar(interface_language());
    } else {
      gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
      g_signal_connect(view, "load-changed", G_CALLBACK(&Shell::on_load_changed), this);
    }
    g_signal_connect(window, "delete-event", G_CALLBACK(&Shell::on_delete), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(&Shell::on_window_state), this);
    slot.window.set(window);
    slot.view.set(view);
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(window)));
    host_->load_page(view, row.url);
    if (row.visible) gtk_widget_show(window);
  }

  void install_menu_bar(std::string_view language) {
    GtkWidget* box = main_box_.get();
    if (box == nullptr || !menu_) return;
    GtkWidget* bar = menu_->build(language, accelerators_);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_widget_show_all(bar);
    set_window_title(language);
  }

  void run_setup_hook() {
    trace::mark("setup-start");
    const std::string_view language = interface_language();
    NativeMenuHandlers handlers;
    handlers.item_activated = [this](const std::string& id) { on_menu_item(id); };
    handlers.predefined_activated = [this](PredefinedAction action) { on_predefined(action); };
    menu_ = std::make_unique<NativeMenu>(menu::spec(), std::string(setup_.context->config.identity.product_name),
                                         std::move(handlers));
    install_menu_bar(language);
    if (setup_.setup_steps) setup_.setup_steps();
    if (env_is_one("FOLIOHARBOR_SKIP_SPLASH")) commands::splash::reveal_main_now(*this);
    post_to_main_after(kSplashGuardMs, [this] {
      if (main_window_hidden()) commands::splash::reveal_main_now(*this);
    });
    flags().mark_setup_complete();
    trace::mark("setup-done");
  }

  void set_window_title(std::string_view language) {
    if (GtkWidget* window = main_.window.get()) {
      gtk_window_set_title(GTK_WINDOW(window), i18n::text(language, "window.title").c_str());
    }
  }

  void show_main_now() {
    GtkWidget* window = main_.window.get();
    if (window == nullptr) return;
    gtk_window_deiconify(GTK_WINDOW(window));
    gtk_widget_show(window);
    gtk_window_present(GTK_WINDOW(window));
  }

  void show_or_create_main_window(bool create_if_missing) {
    if (main_.window.get() != nullptr) {
      show_main_now();
      return;
    }
    if (!create_if_missing || setup_.context->config.windows.empty()) return;
    build_window(setup_.context->config.windows.front());
    show_main_now();
  }

  void exit_now(int status) {
    if (exiting_) return;
    exiting_ = true;
    exit_status_ = status;
    for (WindowSlot* slot : {&splash_, &main_}) {
      if (GtkWidget* window = slot->window.get()) {
        g_signal_handlers_disconnect_by_data(window, this);
        gtk_widget_destroy(window);
      }
    }
    g_application_quit(G_APPLICATION(app_));
  }

  // A close or quit that nothing asked for with a status: refused while work is unsaved or an
  // export runs, and the interface is told why.
  bool guarded() {
    const lifecycle::GuardDecision decision = flags().guard_decision();
    if (decision == lifecycle::GuardDecision::Proceed) return false;
    emit(lifecycle::guard_event(decision), nullptr);
    return true;
  }

  void request_quit() {
    if (!guarded()) exit_now(0);
  }

  void on_page_close(WebKitWebView* view) {
    // A page's own request to close (or an automation session ending) is an exit the
    // application asked for when it comes from the main window.
    if (view == main_.view.get()) {
      exit_now(0);
    } else if (view == splash_.view.get()) {
      close_splash();
    }
  }

  void on_menu_item(const std::string& id) {
    if (id == "app.quit") {
      request_quit();
      return;
    }
    const menu::MenuRoute route =
        menu::route(menu::spec(), id, text_focus_.load() ? menu::TextFocus::Present : menu::TextFocus::Absent);
    switch (route.kind) {
      case menu::RouteKind::Native: run_editing_selector(route.selector); break;
      case menu::RouteKind::Command: emit("menu-command", json::Value(id)); break;
      case menu::RouteKind::Ignored: break;
    }
  }

  void run_editing_selector(std::string_view selector) {
    WebKitWebView* view = main_.view.get();
    if (view == nullptr) return;
    const char* command = selector == "undo:"      ? "Undo"
                          : selector == "redo:"    ? "Redo"
                          : selector == "delete:"  ? "Delete"
                          : selector == "selectAll:" ? WEBKIT_EDITING_COMMAND_SELECT_ALL
                          : selector == "cut:"     ? WEBKIT_EDITING_COMMAND_CUT
                          : selector == "copy:"    ? WEBKIT_EDITING_COMMAND_COPY
                          : selector == "paste:"   ? WEBKIT_EDITING_COMMAND_PASTE
                                                   : nullptr;
    if (command != nullptr) webkit_web_view_execute_editing_command(view, command);
  }

  void on_predefined(PredefinedAction action) {
    GtkWidget* window = main_.window.get();
    WebKitWebView* view = main_.view.get();
    switch (action) {
      case PredefinedAction::About: {
        GtkWidget* about = gtk_about_dialog_new();
        gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), std::string(setup_.context->config.identity.product_name).c_str());
        gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), std::string(setup_.context->config.identity.version).c_str());
        if (window) gtk_window_set_transient_for(GTK_WINDOW(about), GTK_WINDOW(window));
        g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
        gtk_widget_show(about);
        break;
      }
      case PredefinedAction::CloseWindow:
        if (window) gtk_window_close(GTK_WINDOW(window));
        break;
      case PredefinedAction::Cut:
        if (view) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
        break;
      case PredefinedAction::Copy:
        if (view) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
        break;
      case PredefinedAction::Paste:
        if (view) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
        break;
      case PredefinedAction::Fullscreen:
        if (window) main_.fullscreen ? gtk_window_unfullscreen(GTK_WINDOW(window)) : gtk_window_fullscreen(GTK_WINDOW(window));
        break;
      case PredefinedAction::Hide:
      case PredefinedAction::Minimize:
        if (window) gtk_window_iconify(GTK_WINDOW(window));
        break;
      case PredefinedAction::Maximize:
        if (window) gtk_window_is_maximized(GTK_WINDOW(window)) ? gtk_window_unmaximize(GTK_WINDOW(window)) : gtk_window_maximize(GTK_WINDOW(window));
        break;
      case PredefinedAction::BringAllToFront:
        if (window) gtk_window_present(GTK_WINDOW(window));
        break;
      case PredefinedAction::Services:
      case PredefinedAction::HideOthers:
      case PredefinedAction::ShowAll:
        break;
    }
  }

  void handle_invoke(Invoke invoke) {
    const std::string label = invoke.view ? invoke.view->label() : std::string();
    if (invoke.command.starts_with(config::kShellCommandPrefix)) {
      handle_shell_command(invoke, label);
      return;
    }
    auto body = json::parse(invoke.args_json);
    if (!body) {
      invoke.reply->err_text(fmt::format("invalid args for command `{}`: {}", invoke.command, body.error().message()));
      return;
    }
    commands::Invoke call;
    call.command = std::move(invoke.command);
    call.body = std::move(*body);
    call.view = std::make_shared<GtkCallingView>(invoke.view, host_.get());
    call.app = this;
    call.reply = commands::ReplyHandle(std::make_unique<GtkReplySink>(invoke.reply), *this, call.command);
    commands::route_invoke(std::move(call), setup_.commands ? *setup_.commands : commands::application_commands());
  }

  WindowSlot* slot_for(const std::string& label) {
    if (label == config::kMainWindowLabel) return &main_;
    if (label == config::kSplashWindowLabel) return &splash_;
    return nullptr;
  }

  void handle_shell_command(Invoke& invoke, const std::string& label) {
    config::Caller caller{label, label, config::ContentOrigin::local};
    if (invoke.command != config::kChannelFetchCommand) {
      if (auto allowed = setup_.context->check_command(caller, invoke.command); !allowed) {
        invoke.reply->err_text(allowed.error());
        return;
      }
    }
    WindowSlot* slot = slot_for(label);
    GtkWidget* window = slot ? slot->window.get() : nullptr;
    if (invoke.command == "plugin:event|listen") {
      invoke.reply->ok(std::to_string(++listener_counter_));
    } else if (invoke.command == "plugin:event|unlisten") {
      invoke.reply->ok("null");
    } else if (invoke.command == "plugin:window|is_fullscreen") {
      invoke.reply->ok(slot && slot->fullscreen ? "true" : "false");
    } else if (invoke.command == "plugin:window|start_dragging") {
      if (window != nullptr && last_press_.time != 0) {
        gtk_window_begin_move_drag(GTK_WINDOW(window), static_cast<gint>(last_press_.button), static_cast<gint>(last_press_.x_root),
                                   static_cast<gint>(last_press_.y_root), last_press_.time);
      }
      invoke.reply->ok("null");
    } else if (invoke.command == "plugin:dialog|open" || invoke.command == "plugin:dialog|save") {
      run_file_dialog(invoke, window);
    } else {
      invoke.reply->err_text(fmt::format("Command {} not found", invoke.command));
    }
  }

  void run_file_dialog(Invoke& invoke, GtkWidget* parent);

  static gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer user) {
    auto* self = static_cast<Shell*>(user);
    if (window == self->splash_.window.get()) {
      // Closing the card is never refused; the main window follows shortly if still hidden.
      post_to_main_after(kRevealAfterCardClosedMs, [self] {
        if (self->main_window_hidden()) commands::splash::reveal_main_now(*self);
      });
      return FALSE;
    }
    if (self->guarded()) return TRUE;
    // Closing the main window ends the application, the launch card included: a frameless
    // card left on top of everything with nothing to quit from is never wanted.
    self->exit_now(0);
    return TRUE;
  }

  static gboolean on_window_state(GtkWidget* window, GdkEventWindowState* event, gpointer user) {
    auto* self = static_cast<Shell*>(user);
    WindowSlot* slot = window == self->main_.window.get() ? &self->main_ : &self->splash_;
    slot->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
  }

  // The page gets key presses first, so text fields keep their editing chords; what it leaves
  // unhandled comes back to the menu's accelerators.
  static gboolean on_key_press(GtkWidget* window, GdkEventKey* event, gpointer) {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    if (focus != nullptr && WEBKIT_IS_WEB_VIEW(focus) && (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) {
      if (gtk_window_propagate_key_event(GTK_WINDOW(window), event)) return TRUE;
    }
    return FALSE;
  }

  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer user) {
    auto* self = static_cast<Shell*>(user);
    if (event->type == GDK_BUTTON_PRESS) {
      self->last_press_.button = event->button;
      self->last_press_.x_root = event->x_root;
      self->last_press_.y_root = event->y_root;
      self->last_press_.time = event->time;
    }
    return FALSE;
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user) {
    auto* self = static_cast<Shell*>(user);
    if (event != WEBKIT_LOAD_FINISHED || view != self->splash_.view.get()) return;
    const std::string record = splash_text_record(self->interface_language(),
                                                  std::string(self->setup_.context->config.identity.version), self->setup_.beta);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "record", g_variant_new_string(record.c_str()));
    webkit_web_view_call_async_javascript_function(
        view, "if (typeof window.setSplashText === 'function') window.setSplashText(JSON.parse(record));", -1,
        g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr, nullptr);
    // Progress the interface reported before this page could take it.
    self->eval_splash(commands::splash::latest_progress_script());
  }

  static gboolean on_quit_signal(gpointer user) {
    static_cast<Shell*>(user)->request_quit();
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_inhibit_check(gpointer user) {
    auto* self = static_cast<Shell*>(user);
    const bool guard = self->flags().guard_decision() != lifecycle::GuardDecision::Proceed;
    if (guard && self->inhibit_cookie_ == 0 && !self->exiting_) {
      GtkWidget* window = self->main_.window.get();
      self->inhibit_cookie_ = gtk_application_inhibit(self->app_, window ? GTK_WINDOW(window) : nullptr,
                                                      GTK_APPLICATION_INHIBIT_LOGOUT, "Unsaved changes or an export in progress");
    } else if (!guard && self->inhibit_cookie_ != 0) {
      gtk_application_uninhibit(self->app_, self->inhibit_cookie_);
      self->inhibit_cookie_ = 0;
    }
    return G_SOURCE_CONTINUE;
  }

  struct LastPress {
    guint button = 0;
    double x_root = 0;
    double y_root = 0;
    guint32 time = 0;
  };

  ApplicationSetup& setup_;
  bool automation_;
  GtkApplication* app_ = nullptr;
  std::unique_ptr<WebHost> host_;
  std::unique_ptr<NativeMenu> menu_;
  config::SystemNonceSource nonces_;
  WindowSlot main_;
  WindowSlot splash_;
  WeakWidget<GtkWidget> main_box_;
  GtkAccelGroup* accelerators_ = nullptr;
  std::atomic<bool> text_focus_{false};
  LastPress last_press_;
  std::uint64_t listener_counter_ = 0;
  guint inhibit_cookie_ = 0;
  bool activated_once_ = false;
  bool exiting_ = false;
  int exit_status_ = 0;
};

void Shell::run_file_dialog(Invoke& invoke, GtkWidget* parent) {
  FileDialogRequest request = read_file_dialog_request(invoke.command == "plugin:dialog|save" ? FileDialogKind::Save : FileDialogKind::Open,
                                                       invoke.args_json);
  show_file_dialog(std::move(request), parent ? GTK_WINDOW(parent) : nullptr, invoke.reply);
}

}  // namespace

int run_application(ApplicationSetup& setup, int argc, char** argv) {
  bool automation = false;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--automation") == 0) {
      automation = true;
      continue;
    }
    args.push_back(argv[i]);
  }
  args.push_back(nullptr);

  Shell shell(setup, automation);
  if (setup.states == nullptr || setup.tasks == nullptr || setup.context == nullptr) return 1;
  commands::ensure_host_state(*setup.states);
  GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
  if (automation) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  GtkApplication* app = gtk_application_new(std::string(setup.context->config.identity.identifier).c_str(), flags);
  g_signal_connect(app, "startup", G_CALLBACK(+[](GtkApplication* a, gpointer s) { static_cast<Shell*>(s)->startup(a); }), &shell);
  g_signal_connect(app, "activate", G_CALLBACK(+[](GtkApplication*, gpointer s) { static_cast<Shell*>(s)->activate(); }), &shell);
  g_signal_connect(app, "open", G_CALLBACK(+[](GApplication*, GFile** files, gint n, gchar*, gpointer s) {
                     static_cast<Shell*>(s)->open(files, n);
                   }),
                   &shell);
  g_signal_connect(app, "shutdown", G_CALLBACK(+[](GApplication*, gpointer s) { static_cast<Shell*>(s)->shutdown(); }), &shell);
  const int loop_status = g_application_run(G_APPLICATION(app), static_cast<int>(args.size() - 1), args.data());
  g_object_unref(app);
  return loop_status != 0 ? loop_status : shell.exit_status();
}

}  // namespace folio_harbor::shell::gtk
