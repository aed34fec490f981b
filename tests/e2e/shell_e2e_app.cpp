// The desktop application as the end-to-end tests drive it: the real shell, configuration,
// embedded interface and command table, on folders under $HOME. Used while the tree builds no
// application executable of its own, and by the start-up checks: with CORVANE_E2E_HOLD_CARD=MS
// the launch card stays up until MS milliseconds after the start, whenever the interface asks
// to end it, so a test can watch the card without driving the application.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_config/app_context.hpp"
#include "commands/command_table.hpp"
#include "commands/dispatcher.hpp"
#include "commands/shell_commands.hpp"
#include "commands/state_registry.hpp"
#include "commands/worker_pool.hpp"
#include "observability/startup_trace.hpp"
#include "platform/platform_paths.hpp"
#include "shell/gtk/application.hpp"

using namespace folio_harbor;

namespace {

commands::CommandWrapper g_complete_splash = nullptr;
long g_hold_card_ms = 0;

void wrap_held_complete_splash(commands::Invoke& invoke) {
    namespace trace = observability::startup_trace;
    const auto elapsed = static_cast<long>(trace::start_clock().elapsed_ms(trace::Clock::now()));
    if (elapsed < g_hold_card_ms) std::this_thread::sleep_for(std::chrono::milliseconds(g_hold_card_ms - elapsed));
    g_complete_splash(invoke);
}

}  // namespace

int main(int argc, char** argv) {
    observability::startup_trace::start();
    observability::startup_trace::mark("run-start");
    auto context = run::inner(config::embedded_interface_data());
    if (!context) {
        std::fprintf(stderr, "error while building the Corvane application: %s\n", context.error().message.c_str());
        return 1;
    }
    const auto paths = platform::PlatformPaths::from_environment();
    std::vector<commands::CommandRow> rows = commands::application_rows();
    const char* hold = std::getenv("CORVANE_E2E_HOLD_CARD");
    g_hold_card_ms = hold != nullptr ? std::strtol(hold, nullptr, 10) : 0;
    if (g_hold_card_ms > 0) {
        for (auto& row : rows) {
            if (row.name != "complete_splash") continue;
            g_complete_splash = row.wrapper;
            row.wrapper = wrap_held_complete_splash;
        }
    }
    commands::CommandTable table(std::move(rows));
    commands::StateRegistry states;
    commands::WorkerPool workers;

    shell::gtk::ApplicationSetup setup;
    setup.context = &*context;
    setup.data_dir = paths.app_data_dir();
    setup.caches_dir = paths.caches_dir();
    setup.states = &states;
    setup.tasks = &workers;
    setup.commands = &table;
    setup.interface_language = [&paths] { return commands::stored_interface_language(paths); };
    const int status = shell::gtk::run_application(setup, argc, argv);
    workers.shut_down();
    return status;
}
