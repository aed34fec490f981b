// The desktop application with one extra command, "bench_echo" (replies its arguments as they
// came), so that a command round trip can be set beside the bare cost of the channel.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_config/app_context.hpp"
#include "commands/command_table.hpp"
#include "commands/dispatcher.hpp"
#include "commands/shell_commands.hpp"
#include "commands/state_registry.hpp"
#include "commands/worker_pool.hpp"
#include "i18n/i18n.hpp"
#include "observability/startup_trace.hpp"
#include "platform/platform_paths.hpp"
#include "shell/gtk/application.hpp"

using namespace folio_harbor;

namespace {

void wrap_bench_echo(commands::Invoke& invoke) {
    // A body that holds something other than a json::Value makes get_if return null, and the reply
    // is then a default-constructed value instead of the arguments.
    const auto* body = std::get_if<json::Value>(&invoke.body);
    invoke.reply.ok(body ? *body : json::Value());
}

}  // namespace

int main(int argc, char** argv) {
    observability::startup_trace::start();
    observability::startup_trace::mark("run-start");
    auto context = run::inner(config::embedded_interface_data());
    // Failure here returns 1 before the worker pool or the command table exists, so there is
    // nothing to shut down.
    if (!context) {
        std::fprintf(stderr, "error while building the Corvane application: %s\n", context.error().message.c_str());
        return 1;
    }
    const auto paths = platform::PlatformPaths::from_environment();
    std::vector<commands::CommandRow> rows = commands::application_rows();
    // The extra row has to go in before the next statement, which moves the vector into the table
    // and leaves `rows` unfit for further use.
    rows.push_back({"bench_echo", commands::CommandMode::AtOnce, wrap_bench_echo});
    commands::CommandTable table(std::move(rows));
    commands::StateRegistry states;
    commands::WorkerPool workers;

    shell::gtk::ApplicationSetup setup;
    // The setup takes plain addresses of this function's locals (context, states, workers, table),
    // so they must stay alive until run_application returns.
    setup.context = &*context;
    setup.data_dir = paths.app_data_dir();
    setup.caches_dir = paths.caches_dir();
    setup.states = &states;
    setup.tasks = &workers;
    setup.commands = &table;
    setup.interface_language = [] { return std::string(i18n::first_language(i18n::system_preferred_languages())); };
    const int status = shell::gtk::run_application(setup, argc, argv);
    // The pool is stopped while the table and the states, declared before it, still exist; the
    // status is kept first so it can be the exit code.
    workers.shut_down();
    return status;
}
