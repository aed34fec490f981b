#include "commands/export_commands.hpp"

#include <array>

#include "commands/args.hpp"
#include "export_engine/cancellation.hpp"

namespace folio_harbor::commands {

using export_engine::CancellationToken;

namespace {

constexpr std::array kRows = std::to_array<CommandRow>({
    {"cancel_export", CommandMode::AtOnce, wrap_cancel_export},
});

}  // namespace

void wrap_cancel_export(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, token, args.state<CancellationToken>("token"));
    token.request_cancel();
    invoke.reply.ok(nullptr);
}

std::span<const CommandRow> export_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
