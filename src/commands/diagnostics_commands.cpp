#include "commands/diagnostics_commands.hpp"

#include <array>
#include <string>

#include "commands/args.hpp"
#include "diagnostics/log.hpp"
#include "diagnostics/log_json.hpp"

namespace folio_harbor::commands {
namespace {

constexpr std::array kRows = std::to_array<CommandRow>({
    {"log_diagnostic", CommandMode::AtOnce, wrap_log_diagnostic},
});

}  // namespace

void wrap_log_diagnostic(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, level, args.required<diagnostics::log::LogLevel>("level"));
    CORVANE_TRY_ARG(invoke, source, args.required<std::string>("source"));
    CORVANE_TRY_ARG(invoke, message, args.required<std::string>("message"));
    diagnostics::log::record(level, source, message);
    invoke.reply.ok(nullptr);
}

std::span<const CommandRow> diagnostics_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
