#pragma once

// The command dispatcher: a fixed table of named commands, each with a mode and a wrapper.
//
// Names are matched byte for byte over the whole text (no case folding, no trimming, no
// prefixes). A command answered at once runs its wrapper on the calling (main) thread and has
// replied when the dispatcher returns; a task command's wrapper runs on the worker pool, and
// its reply (an argument error included) arrives after the dispatcher has returned. Either
// way every handled invoke gets exactly one reply, also when the wrapper throws.
//
// Adding commands: an area declares its rows as a constant array and a function returning
// them (see diagnostics_commands.hpp), and command_table.cpp lists that function once.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/invoke.hpp"

namespace folio_harbor::commands {

enum class CommandMode { AtOnce, Task };

// Reads the arguments, looks up state, calls the handler and answers `invoke.reply`.
// May move the reply handle out to answer later; a handle left unanswered in the invoke
// when the wrapper ends answers with an internal error.
using CommandWrapper = void (*)(Invoke& invoke);

struct CommandRow {
    std::string_view name;
    CommandMode mode;
    CommandWrapper wrapper;
    // The permission a window needs to call it ("core:window:allow-is-fullscreen"), which the
    // shell checks against its grants before dispatching; empty for the application's
    // commands, which every page of ours may call.
    std::string_view grant = {};
};

// A table of commands, fixed once built.
class CommandTable {
public:
    explicit CommandTable(std::vector<CommandRow> rows);
    CommandTable(const CommandTable&) = delete;
    CommandTable& operator=(const CommandTable&) = delete;

    // Ok when every name occurs once and every row has a wrapper; else one line per fault.
    [[nodiscard]] std::expected<void, std::string> check() const;

    // The row of exactly `name`, or nullptr. Of repeated names the first row counts.
    [[nodiscard]] const CommandRow* find(std::string_view name) const;

    [[nodiscard]] std::span<const CommandRow> rows() const { return rows_; }

    // Returns true when the command is in the table: the invoke is then consumed and will be
    // answered exactly once. Returns false, leaving `invoke` untouched and unanswered, when
    // it is not.
    bool dispatch(Invoke&& invoke) const;

private:
    std::vector<CommandRow> rows_;
    std::unordered_map<std::string_view, const CommandRow*> index_;
};

// The application's table: every area's rows, in the order of command_table.cpp.
[[nodiscard]] const CommandTable& application_commands();

// check() of the application's table. Start-up runs it once and stops on failure.
[[nodiscard]] std::expected<void, std::string> check_command_table();

// Dispatches `invoke` on the application's table (see CommandTable::dispatch).
bool dispatch_command(Invoke&& invoke);

// "Command <name> not found": the shell's refusal of a name that is not in the table.
[[nodiscard]] std::string command_not_found_text(std::string_view name);

// What a shell does with each invoke of the application's own commands: dispatches it on
// `table` and refuses it with command_not_found_text when the name is not there.
void route_invoke(Invoke invoke, const CommandTable& table = application_commands());

}  // namespace folio_harbor::commands
