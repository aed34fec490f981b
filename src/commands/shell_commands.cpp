/*
 * Connects the page's shell commands to the host: files opened from outside, the splash window,
 * the menu, closing, window state and file panels. The wrappers at the end take an Invoke, read
 * its arguments and shared state, call the plain functions above them and answer through the
 * invoke's reply handle. Those plain functions know nothing of replies, and reach the desktop only
 * through the ShellControl passed to them. Opened paths wait in a queue behind a mutex until the
 * page takes them. A wrapper whose argument, state or shell lookup fails has already been answered
 * and must simply return.
 */
#include "commands/shell_commands.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "commands/app_flags.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "observability/startup_trace.hpp"
#include "preferences/application_store.hpp"
#include "text/ascii_case.hpp"

namespace folio_harbor::commands {

namespace opened_files {
namespace {

// Value of one hex digit in either case, so 'b' and 'B' both give 11. Any other character gives
// -1, which tells the URL decoder to keep the percent sign as plain text.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ends_with_project_extension(std::string_view path) {
    return text::ends_with_ignoring_ascii_case(path, ".albumproj");
}

}  // namespace

std::optional<std::string> file_url_to_path(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (!text::starts_with_ignoring_ascii_case(url, scheme)) return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest.remove_prefix(slash);
    // The query and fragment are cut before decoding, so an encoded "%3F" or "%23" in a file name
    // survives as a real '?' or '#'.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Both digits must lie inside the text: in "/a%4" the percent sign is at index 2 of 4, 2 +
        // 2 is not below 4, and the sign is copied as it stands. Decoding works byte by byte, so a
        // multi-byte UTF-8 character is put together from its separate escapes.
        if (rest[i] == '%' && i + 2 < rest.size()) {
            const int high = hex_value(rest[i + 1]);
            const int low = hex_value(rest[i + 2]);
            if (high >= 0 && low >= 0) {
                path.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        path.push_back(rest[i]);
    }
    // An encoded "%00" would end the path early in any call that takes a C string, so the whole
    // URL is refused.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

}  // namespace opened_files

// Queues paths in the order given and returns how many were new. With "/a" already waiting,
// pushing "/a", "", "/b", "/b" adds one entry and returns 1. Duplicates are compared as exact
// text, and only with what is still queued, so a path already taken can be queued again.
std::size_t OpenedFiles::push_paths(const std::vector<std::string>& paths) {
    std::lock_guard lock(mutex_);
    std::size_t added = 0;
    for (const auto& path : paths) {
        if (path.empty() || std::find(queue_.begin(), queue_.end(), path) != queue_.end()) continue;
        queue_.push_back(path);
        ++added;
    }
    return added;
}

// URLs that do not name a local file are skipped and do not count in the result. Conversion runs
// without the lock, which push_paths takes itself; holding it here as well would lock the mutex
// twice.
std::size_t OpenedFiles::push_file_urls(const std::vector<std::string>& urls) {
    std::vector<std::string> paths;
    for (const auto& url : urls) {
        if (auto path = opened_files::file_url_to_path(url)) paths.push_back(std::move(*path));
    }
    return push_paths(paths);
}

// Swapping under the lock empties the queue and hands over its content in one step, so a path
// pushed at the same moment lands either in this result or in the next one, never in both.
std::vector<std::string> OpenedFiles::take_opened_paths() {
    std::lock_guard lock(mutex_);
    std::vector<std::string> taken;
    taken.swap(queue_);
    return taken;
}

// Looks without taking: the queue stays as it is for take_opened_paths. Only the ending counts, in
// any letter case, and the file itself is not opened.
bool OpenedFiles::has_pending_opened_project() const {
    std::lock_guard lock(mutex_);
    return std::any_of(queue_.begin(), queue_.end(),
                       [](const std::string& p) { return opened_files::ends_with_project_extension(p); });
}

namespace splash {

// Values above the limits are clamped, not refused, and the trace records the clamped pair, the
// same numbers the shell receives.
void splash_progress(ShellControl& shell, std::uint8_t phase, std::uint8_t percent) {
    phase = std::min(phase, kLastPhase);
    percent = std::min(percent, kFullPercent);
    observability::startup_trace::mark(fmt::format("splash-progress {}/{}", phase, percent));
    shell.set_splash_progress(phase, percent);
}

// Returns the milliseconds since the start-up clock began. The time is read before the mark is
// written, so the cost of marking is not part of it.
std::uint64_t splash_ready() {
    const auto ms = observability::startup_trace::start_clock().elapsed_ms(observability::startup_trace::Clock::now());
    observability::startup_trace::mark("ready");
    return ms;
}

// The main window is shown while the splash is still up, and the splash closes 300 ms later, so
// the screen is not left without a window between them. The wait is passed in, which lets a caller
// replace the real sleep; with the real one this blocks its thread.
void complete_splash(ShellControl& shell, const std::function<void(unsigned)>& sleep) {
    observability::startup_trace::mark("complete-splash-invoked");
    shell.finish_splash();
    shell.show_main();
    sleep(300);
    shell.close_splash();
    observability::startup_trace::mark("main-shown");
}

// The short way without the wait or the finishing step: here the splash closes first and the main
// window follows.
void reveal_main_now(ShellControl& shell) {
    observability::startup_trace::mark("reveal-main-now");
    shell.close_splash();
    shell.show_main();
}

}  // namespace splash

std::string stored_interface_language(const platform::PlatformPaths& paths) {
    const auto loaded = preferences::application_preferences_store(paths).load();
    return std::string(preferences::language_code(loaded.preferences.general.language));
}

void set_app_dirty(AppFlags& flags, bool dirty) { flags.set_dirty(dirty); }

// The dirty flag is cleared before the exit is requested, so whatever reads it during shutdown
// finds no unsaved work. Callers must have the user's decision already.
void confirm_close(AppFlags& flags, ShellControl& shell) {
    flags.set_dirty(false);
    shell.exit_application(0);
}

// Reads the menu state strictly: the first member of a wrong type ends the read with a message
// naming it, and no partial state is returned. Missing members keep their defaults, and unknown
// ones are ignored.
std::expected<MenuState, std::string> read_menu_state(const json::Value& value) {
    const json::Object* object = value.as_object();
    if (object == nullptr) return std::unexpected(std::string("invalid type: expected struct MenuState"));
    MenuState state;
    auto read_flags = [&](std::string_view key,
                          std::unordered_map<std::string, bool>& out) -> std::expected<void, std::string> {
        // Only a missing key counts as absent here. An explicit null is not an object and is an
        // error, unlike `textFocus` and `recent` below, where null means the same as missing.
        const json::Value* member = object->find(key);
        if (member == nullptr) return {};
        const json::Object* flags = member->as_object();
        if (flags == nullptr)
            return std::unexpected(fmt::format("invalid type for `{}`: expected a map of booleans", key));
        for (const auto& entry : *flags) {
            const auto flag = entry.value.as_bool();
            if (!flag)
                return std::unexpected(fmt::format("invalid type for `{}.{}`: expected a boolean", key, entry.key));
            out.insert_or_assign(entry.key, *flag);
        }
        return {};
    };
    CORVANE_TRY(read_flags("enabled", state.enabled));
    CORVANE_TRY(read_flags("checked", state.checked));
    CORVANE_TRY(read_flags("notYet", state.not_yet));
    if (const json::Value* focus = object->find("textFocus"); focus != nullptr && !focus->is_null()) {
        const auto flag = focus->as_bool();
        if (!flag) return std::unexpected(std::string("invalid type for `textFocus`: expected a boolean"));
        state.text_focus = *flag;
    }
    if (const json::Value* recent = object->find("recent"); recent != nullptr && !recent->is_null()) {
        const json::Array* titles = recent->as_array();
        if (titles == nullptr) return std::unexpected(std::string("invalid type for `recent`: expected a sequence"));
        // Titles are gathered apart and stored only once all have proved to be strings. An empty
        // array is still assigned, while null or a missing member leaves `recent` untouched.
        std::vector<std::string> out;
        for (const auto& title : *titles) {
            const std::string* text = title.as_string();
            if (text == nullptr)
                return std::unexpected(std::string("invalid type for `recent`: expected a sequence of strings"));
            out.push_back(*text);
        }
        state.recent = std::move(out);
    }
    return state;
}

namespace {

// Null when the value is not an object or lacks the key, so the lenient readers below need no type
// check of their own. The pointer reaches into the given value and lives only as long as it does.
const json::Value* member_of(const json::Value& object, std::string_view key) {
    const json::Object* fields = object.as_object();
    return fields != nullptr ? fields->find(key) : nullptr;
}

std::string string_or_empty(const json::Value& object, std::string_view key) {
    const json::Value* value = member_of(object, key);
    const std::string* text = value != nullptr ? value->as_string() : nullptr;
    return text != nullptr ? *text : std::string();
}

bool true_or_false(const json::Value& object, std::string_view key) {
    const json::Value* value = member_of(object, key);
    return value != nullptr && value->as_bool().value_or(false);
}

}  // namespace

// Reads a panel request leniently, unlike the menu state: a missing or wrongly typed member
// becomes an empty string, false or no filter, and the panel can still open.
FileDialogRequest read_file_dialog_request(FileDialogKind kind, const json::Value& arguments) {
    FileDialogRequest request;
    request.kind = kind;
    const json::Value* options = member_of(arguments, "options");
    // The settings may lie under "options" or directly in the arguments. If "options" is present
    // but not an object, the outer object is read instead.
    const json::Value& source = options != nullptr && options->is_object() ? *options : arguments;
    request.title = string_or_empty(source, "title");
    request.default_path = string_or_empty(source, "defaultPath");
    request.directory = true_or_false(source, "directory");
    // Only an open panel can pick several files; a save request that asks for it gets false.
    request.multiple = kind == FileDialogKind::Open && true_or_false(source, "multiple");
    const json::Value* filters = member_of(source, "filters");
    if (filters == nullptr || filters->as_array() == nullptr) return request;
    for (const json::Value& entry : *filters->as_array()) {
        FileDialogFilter filter;
        filter.name = string_or_empty(entry, "name");
        if (const json::Value* extensions = member_of(entry, "extensions");
            extensions != nullptr && extensions->as_array()) {
            for (const json::Value& extension : *extensions->as_array()) {
                if (const std::string* text = extension.as_string(); text != nullptr && !text->empty()) {
                    filter.extensions.push_back(*text);
                }
            }
        }
        // A filter left without a usable extension is dropped. With extensions ["jpg", "", 5] only
        // "jpg" stays, and with [""] the whole filter goes, whatever its name.
        if (!filter.extensions.empty()) request.filters.push_back(std::move(filter));
    }
    return request;
}

namespace {

json::Value string_array(const std::vector<std::string>& items) {
    json::Array out;
    out.reserve(items.size());
    for (const auto& item : items) out.emplace_back(item);
    return json::Value(std::move(out));
}

// The host's shell; an invoke built without an application handle is answered with an error.
ShellControl* shell_of(Invoke& invoke) {
    // A null result means the invoke has been answered with an error. Callers must return without
    // replying, because a second answer asserts in debug builds.
    if (invoke.app != nullptr) return &invoke.app->shell();
    invoke.reply.err(json::Value(fmt::format("internal: command {} has no shell", invoke.command)));
    return nullptr;
}

void wrap_has_pending_opened_project(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, opened, args.state<OpenedFiles>("opened_files"));
    invoke.reply.ok(opened.has_pending_opened_project());
}

void wrap_take_opened_paths(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, opened, args.state<OpenedFiles>("opened_files"));
    invoke.reply.ok(string_array(opened.take_opened_paths()));
}

void wrap_set_app_dirty(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, dirty, args.required<bool>("dirty"));
    CORVANE_TRY_ARG(invoke, flags, args.state<AppFlags>("flags"));
    set_app_dirty(flags, dirty);
    invoke.reply.ok(nullptr);
}

void wrap_splash_progress(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, phase, args.required<std::uint8_t>("phase"));
    CORVANE_TRY_ARG(invoke, percent, args.required<std::uint8_t>("percent"));
    ShellControl* shell = shell_of(invoke);
    if (shell == nullptr) return;
    splash::splash_progress(*shell, phase, percent);
    invoke.reply.ok(nullptr);
}

void wrap_splash_ready(Invoke& invoke) { invoke.reply.ok(splash::splash_ready()); }

void wrap_complete_splash(Invoke& invoke) {
    ShellControl* shell = shell_of(invoke);
    if (shell == nullptr) return;
    // This wait is why the command's row below says Task while the others say AtOnce: it holds its
    // thread for 300 ms.
    splash::complete_splash(*shell, [](unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    invoke.reply.ok(nullptr);
}

void wrap_sync_menu_state(Invoke& invoke) {
    const Args args(invoke);
    // The member is fetched raw because read_menu_state does the typed reading. A missing key and
    // a malformed state are both rejected as invalid arguments for "state", before the shell is
    // touched.
    const json::Value* member = args.member("state");
    if (member == nullptr) {
        reject(invoke, invalid_args("state", invoke.command, missing_key_reason(invoke.command, "state")));
        return;
    }
    auto state = read_menu_state(*member);
    if (!state) {
        reject(invoke, invalid_args("state", invoke.command, state.error()));
        return;
    }
    ShellControl* shell = shell_of(invoke);
    if (shell == nullptr) return;
    if (!shell->apply_menu_state(std::move(*state))) {
        invoke.reply.err("the event loop did not accept the menu update");
        return;
    }
    invoke.reply.ok(nullptr);
}

void wrap_sync_menu_language(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, language, args.required<std::string>("language"));
    ShellControl* shell = shell_of(invoke);
    if (shell == nullptr) return;
    if (!shell->apply_menu_language(language)) {
        invoke.reply.err("the event loop did not accept the menu update");
        return;
    }
    invoke.reply.ok(nullptr);
}

void wrap_confirm_close(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, flags, args.state<AppFlags>("flags"));
    ShellControl* shell = shell_of(invoke);
    if (shell == nullptr) return;
    // The answer goes out before the exit is requested, since nothing after that request can be
    // counted on to run.
    invoke.reply.ok(nullptr);
    confirm_close(flags, *shell);
}

void wrap_get_dropped_paths(Invoke& invoke) {
    if (ShellControl* shell = shell_of(invoke)) invoke.reply.ok(string_array(shell->dropped_paths()));
}

// Gives the JSON body, or a shared default value when the body is of another kind. That value is
// static because a reference is returned, and a local one would dangle.
const json::Value& arguments_of(const Invoke& invoke) {
    static const json::Value none;
    const auto* body = std::get_if<json::Value>(&invoke.body);
    return body != nullptr ? *body : none;
}

std::string_view window_of(const Invoke& invoke) {
    return invoke.view != nullptr ? invoke.view->window_label() : std::string_view();
}

void wrap_event_listen(Invoke& invoke) {
    const json::Value* event = member_of(arguments_of(invoke), "event");
    const std::string* name = event != nullptr ? event->as_string() : nullptr;
    if (ShellControl* shell = shell_of(invoke)) {
        // A missing or non-text event name is passed on as an empty name, not rejected. The result
        // of add_event_listener is the reply.
        invoke.reply.ok(shell->add_event_listener(name != nullptr ? *name : std::string_view()));
    }
}

void wrap_event_unlisten(Invoke& invoke) { invoke.reply.ok(nullptr); }

void wrap_window_is_fullscreen(Invoke& invoke) {
    if (ShellControl* shell = shell_of(invoke)) invoke.reply.ok(shell->window_fullscreen(window_of(invoke)));
}

void wrap_window_start_dragging(Invoke& invoke) {
    ShellControl* shell = shell_of(invoke);
    if (shell == nullptr) return;
    shell->start_window_drag(window_of(invoke));
    invoke.reply.ok(nullptr);
}

void show_file_dialog(Invoke& invoke, FileDialogKind kind) {
    ShellControl* shell = shell_of(invoke);
    if (shell == nullptr) return;
    // The reply handle moves to the shell, which answers when the panel closes, so nothing here
    // may use invoke.reply afterwards. The request holds its own copies of the strings it read
    // from the arguments.
    shell->show_file_dialog(read_file_dialog_request(kind, arguments_of(invoke)), window_of(invoke),
                            std::move(invoke.reply));
}

void wrap_dialog_open(Invoke& invoke) { show_file_dialog(invoke, FileDialogKind::Open); }

void wrap_dialog_save(Invoke& invoke) { show_file_dialog(invoke, FileDialogKind::Save); }

// Each row ties a command name to its mode and wrapper; the plugin rows also name the grant they
// need. The table has static storage, so the span returned below stays valid for the whole run.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"has_pending_opened_project", CommandMode::AtOnce, wrap_has_pending_opened_project},
    {"take_opened_paths", CommandMode::AtOnce, wrap_take_opened_paths},
    {"set_app_dirty", CommandMode::AtOnce, wrap_set_app_dirty},
    {"splash_progress", CommandMode::AtOnce, wrap_splash_progress},
    {"splash_ready", CommandMode::AtOnce, wrap_splash_ready},
    {"complete_splash", CommandMode::Task, wrap_complete_splash},
    {"sync_menu_state", CommandMode::AtOnce, wrap_sync_menu_state},
    {"sync_menu_language", CommandMode::AtOnce, wrap_sync_menu_language},
    {"confirm_close", CommandMode::AtOnce, wrap_confirm_close},
    {"get_dropped_paths", CommandMode::AtOnce, wrap_get_dropped_paths},
    // The page's shell library; each needs its grant. The panels answer when they close.
    {"plugin:event|listen", CommandMode::AtOnce, wrap_event_listen, "core:event:allow-listen"},
    {"plugin:event|unlisten", CommandMode::AtOnce, wrap_event_unlisten, "core:event:allow-unlisten"},
    {"plugin:window|is_fullscreen", CommandMode::AtOnce, wrap_window_is_fullscreen, "core:window:allow-is-fullscreen"},
    {"plugin:window|start_dragging", CommandMode::AtOnce, wrap_window_start_dragging,
     "core:window:allow-start-dragging"},
    {"plugin:dialog|open", CommandMode::AtOnce, wrap_dialog_open, "dialog:allow-open"},
    {"plugin:dialog|save", CommandMode::AtOnce, wrap_dialog_save, "dialog:allow-save"},
});

}  // namespace

std::span<const CommandRow> shell_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
