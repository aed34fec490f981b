#pragma once

// The desktop application on GTK 3 and WebKitGTK: single-instance activation, the windows of
// the window table, the launch card hand-over, the native menu bar, close and quit guards,
// files opened from the file manager, and the invoke channel to the command dispatcher.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app_config/app_context.hpp"
#include "commands/dispatcher.hpp"
#include "commands/shell_contract.hpp"
#include "commands/state_registry.hpp"
#include "shell/gtk/web_host.hpp"

namespace folio_harbor::shell::gtk {

class ShellHandle;

struct ApplicationSetup {
    // The configuration: identity, window table, embedded interface, grants. Must outlive the run.
    const config::AppContext* context = nullptr;
    std::filesystem::path data_dir;    // the website-data folder is made inside it
    std::filesystem::path caches_dir;  // the website cache is made inside it

    // The registry of shared state objects and the pool that runs task commands; both must
    // outlive the run.
    commands::StateRegistry* states = nullptr;
    commands::TaskRunner* tasks = nullptr;
    // The command table; null means commands::application_commands().
    const commands::CommandTable* commands = nullptr;

    // Called once the shell exists, before any window opens.
    std::function<void(ShellHandle& shell)> on_shell_ready;

    // The interface language code ("en", "tr", ...) as the preferences hold it now.
    std::function<std::string()> interface_language;

    // Steps of the setup hook that belong to the application (recovery marker, text engine);
    // run after the menu is installed and before the launch-card guard starts.
    std::function<void()> setup_steps;

    // Start-up steps that touch no GTK, WebKit or page object and may wait on the disk (the
    // recovery marker is written durably): run on a thread of their own from the shell's start,
    // beside the windows and the web processes coming up, and always finished before the first
    // command from a page is handled and before the exit steps.
    std::function<void()> background_steps;

    // The exit steps (project locks, recovery marker); run once when the event loop ends.
    std::function<void()> on_exit;

    // Picture requests under "album-asset:"; runs on a worker thread. Unset: 404.
    AssetServer asset_server;

    // The beta switch of the build (the card shows its stamp when on).
    bool beta = true;
};

// What the application hands to the rest of the program once the shell exists.
class ShellHandle {
public:
    virtual ~ShellHandle() = default;
    virtual commands::ShellControl& control() = 0;
    // The application handle commands receive (main loop, tasks, states, events).
    virtual commands::AppHandle& app() = 0;
};

// Runs the application; returns the exit status. `argv` may carry file paths or addresses to
// open and "--automation" (lets WebKitWebDriver drive the main window; the instance then runs
// on its own instead of handing over to a running one).
int run_application(ApplicationSetup& setup, int argc, char** argv);

}  // namespace folio_harbor::shell::gtk
