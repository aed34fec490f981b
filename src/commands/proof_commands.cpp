#include "commands/proof_commands.hpp"

#include <array>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "proof_engine/proof_engine.hpp"

namespace folio_harbor::commands {

using color::proof_engine::ProofEngine;

namespace {

constexpr std::array kRows = std::to_array<CommandRow>({
    {"cancel_proof", CommandMode::AtOnce, wrap_cancel_proof},
    {"render_proof", CommandMode::Task, wrap_render_proof},
});

constexpr std::string_view kUnavailable =
    "proof.unavailable: spreads cannot be rendered to pixels in this build, so no soft proof can be made";

}  // namespace

void wrap_render_proof(Invoke& invoke) {
    const Args args(invoke);
    const json::Value* request = args.member("request");
    if (request == nullptr) {
        reject(invoke, invalid_args("request", invoke.command, missing_key_reason(invoke.command, "request")));
        return;
    }
    const bool array_form =
        request->is_array() && request->as_array()->size() >= 4 && request->as_array()->size() <= 13;
    if (!request->is_object() && !array_form) {
        reject(invoke, invalid_args("request", invoke.command, "expected an object or an array of 4 to 13 values"));
        return;
    }
    CORVANE_TRY_ARG(invoke, engine, args.state<ProofEngine>("engine"));
    (void)engine;
    invoke.reply.err(CommandError(std::string(kUnavailable)).value());
}

void wrap_cancel_proof(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, engine, args.state<ProofEngine>("engine"));
    engine.cancel();
    invoke.reply.ok(nullptr);
}

std::span<const CommandRow> proof_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
