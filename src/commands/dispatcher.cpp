/*
 * Finds the wrapper for a named command and runs it, either at once on the calling thread or as a
 * task in the application's pool. route_invoke passes the call to dispatch, which takes it over
 * only when a row with a wrapper exists, and run_wrapper turns an exception into an error reply.
 * The application's table is built once, on first use, and shared by later calls.
 */
#include "commands/dispatcher.hpp"

#include <exception>

#include <fmt/format.h>

#include "commands/command_table.hpp"
#include "diagnostics/log.hpp"

namespace folio_harbor::commands {
namespace {

// The failure is logged even if the wrapper has already replied; only a pending reply can still
// carry it.
void answer_failure(Invoke& invoke, std::string_view what) {
    diagnostics::log::record(diagnostics::log::LogLevel::Error, "commands",
                             fmt::format("command {} failed: {}", invoke.command, what));
    if (invoke.reply.pending()) {
        invoke.reply.err(json::Value(fmt::format("internal: command {} failed: {}", invoke.command, what)));
    }
}

// Runs a wrapper so that an exception becomes the reply (when the wrapper has not answered)
// instead of escaping into the shell or a worker thread.
void run_wrapper(const CommandRow& row, Invoke& invoke) {
    try {
        row.wrapper(invoke);
    } catch (const std::exception& e) {
        answer_failure(invoke, e.what());
    } catch (...) {
        answer_failure(invoke, "unknown exception");
    }
}

}  // namespace

CommandTable::CommandTable(std::vector<CommandRow> rows) : rows_(std::move(rows)) {
    index_.reserve(rows_.size());
    // The index points into rows_, so rows_ must not change after this. On a repeated name the
    // first row stays, and check() reports the repeat.
    for (const CommandRow& row : rows_) index_.try_emplace(row.name, &row);
}

std::expected<void, std::string> CommandTable::check() const {
    std::unordered_map<std::string_view, int> seen;
    std::string faults;
    for (const CommandRow& row : rows_) {
        // Comparing with 2 reports a name once, even if it occurs three times.
        if (++seen[row.name] == 2) faults += fmt::format("command {} occurs more than once\n", row.name);
        if (row.wrapper == nullptr) faults += fmt::format("command {} has no wrapper\n", row.name);
    }
    if (!faults.empty()) return std::unexpected(faults);
    return {};
}

const CommandRow* CommandTable::find(std::string_view name) const {
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : it->second;
}

bool CommandTable::dispatch(Invoke&& invoke) const {
    const CommandRow* row = find(invoke.command);
    // `invoke` is still whole here, as && moves nothing by itself; route_invoke relies on this for
    // its not-found reply.
    if (row == nullptr || row->wrapper == nullptr) return false;

    if (row->mode == CommandMode::AtOnce) {
        Invoke call = std::move(invoke);
        run_wrapper(*row, call);
        return true;  // `call` ends here: a reply still pending answers with an error now
    }

    Invoke call = std::move(invoke);
    if (call.app == nullptr) {
        call.reply.err(json::Value(fmt::format("internal: command {} has no worker pool", call.command)));
        return true;
    }
    // Taken before `call` is moved into the lambda, after which call.app may not be relied on.
    TaskRunner& runner = call.app->tasks();
    // A task the runner cannot start is destroyed unrun, and its pending reply answers.
    runner.spawn([row, call = std::move(call)]() mutable { run_wrapper(*row, call); });
    return true;
}

const CommandTable& application_commands() {
    static const CommandTable table(application_rows());
    return table;
}

std::expected<void, std::string> check_command_table() { return application_commands().check(); }

bool dispatch_command(Invoke&& invoke) { return application_commands().dispatch(std::move(invoke)); }

std::string command_not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

void route_invoke(Invoke invoke, const CommandTable& table) {
    if (table.dispatch(std::move(invoke))) return;
    invoke.reply.err(json::Value(command_not_found_text(invoke.command)));
}

}  // namespace folio_harbor::commands
