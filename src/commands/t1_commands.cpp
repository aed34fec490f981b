/*
 * Each handler takes a fresh snapshot of folder, time and phase from here(), runs one t1 operation
 * against the shared keychain and answers with the JSON view of the resulting state; the preview
 * answers an object of its own. Handlers that fetch the StateGuard hold its lock from before the
 * snapshot until the reply is made, so their runs follow one another. The plain view and the
 * preview take no lock and work from what is stored at that moment.
 */
#include "commands/t1_commands.hpp"

#include <array>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/service_errors.hpp"
#include "culling_session/t1_package_source.hpp"
#include "platform/keychain/shared_keychain.hpp"
#include "platform/platform_paths.hpp"
#include "t1/commands.hpp"

namespace folio_harbor::commands {

namespace {

namespace tc = t1::commands;

// The locking handlers call this once they own the lock, so the time and phase they use are not
// those from before a long wait.
tc::Here here() { return tc::Here::now_at(platform::PlatformPaths::from_environment().app_data_dir()); }

// The address of an object package_source() returns by reference: never null, which is why the
// preview dereferences it unchecked, and not owned by the caller.
const t1::ShootSource* source() { return &culling_session::t1_package::package_source(); }

void answer_view(Invoke& invoke, const t1::State& state, t1::Phase phase) {
    invoke.reply.ok(tc::to_json(tc::view_of(state, phase)));
}

// On failure the page gets only the error text, without a view of the state.
void answer_result(Invoke& invoke, const std::expected<t1::State, t1::T1Error>& result, t1::Phase phase) {
    if (!result) return reply_error(invoke, CommandError(reply_text(result.error())));
    answer_view(invoke, *result, phase);
}

void wrap_t1_view(Invoke& invoke) {
    const auto h = here();
    // No StateGuard here, so the page can be drawn while another handler is in the middle of a
    // locked run.
    answer_view(invoke, t1::load(h.dir, *platform::keychain::shared_keychain()), h.phase);
}

void wrap_t1_status(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, guard, args.state<tc::StateGuard>("t1"));
    const std::lock_guard lock(guard.lock());
    const auto h = here();
    answer_view(invoke, tc::status_check(h, *platform::keychain::shared_keychain()), h.phase);
}

void wrap_t1_answer(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, share, args.required<bool>("share"));
    CORVANE_TRY_ARG(invoke, guard, args.state<tc::StateGuard>("t1"));
    const std::lock_guard lock(guard.lock());
    const auto h = here();
    auto keychain = platform::keychain::shared_keychain();
    answer_result(invoke, t1::run::answer(h.context(*keychain, source(), guard.withdrawals()), share), h.phase);
}

void wrap_t1_set_sharing(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, on, args.required<bool>("on"));
    CORVANE_TRY_ARG(invoke, guard, args.state<tc::StateGuard>("t1"));
    // Turning sharing off stops a running upload before its next part instead of waiting for it.
    std::optional<tc::Withdrawal> withdrawal;
    // Must come before the lock: the upload to be stopped may be holding it, and a withdrawal made
    // afterwards would come too late. Declared ahead of the lock, it is also destroyed after the
    // lock is released.
    if (!on) withdrawal.emplace(guard);
    const std::lock_guard lock(guard.lock());
    const auto h = here();
    auto keychain = platform::keychain::shared_keychain();
    answer_result(invoke, t1::run::set_sharing(h.context(*keychain, source(), guard.withdrawals()), on), h.phase);
}

void wrap_t1_delete(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, also_off, args.required<bool>("alsoOff"));
    CORVANE_TRY_ARG(invoke, guard, args.state<tc::StateGuard>("t1"));
    // Unlike in wrap_t1_set_sharing, the withdrawal is made whatever the argument says, so
    // deleting interrupts an upload even when sharing stays on.
    const tc::Withdrawal withdrawal(guard);
    const std::lock_guard lock(guard.lock());
    const auto h = here();
    auto keychain = platform::keychain::shared_keychain();
    answer_view(invoke, t1::run::delete_sent(h.context(*keychain, source(), guard.withdrawals()), also_off), h.phase);
}

void wrap_t1_preview(Invoke& invoke) {
    const auto h = here();
    // Refused before the state is loaded, so neither the stored state nor the keychain is touched
    // in this phase.
    if (h.phase == t1::Phase::Off) return reply_error(invoke, CommandError("t1.off: not in this build"));
    const auto state = t1::load(h.dir, *platform::keychain::shared_keychain());
    auto preview = t1::run::preview(h.culling, state, h.now, *source());
    if (!preview) return reply_error(invoke, CommandError(reply_text(preview.error())));
    json::Object o;
    // A preview without content is a success: "json" is then null, while "parts" and "profile" are
    // still sent.
    o.insert_or_assign("json", preview->json ? json::Value(*preview->json) : json::Value());
    o.insert_or_assign("parts", preview->parts);
    o.insert_or_assign("profile", preview->full ? "full" : "lean");
    invoke.reply.ok(json::Value(std::move(o)));
}

void wrap_t1_tick(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, guard, args.state<tc::StateGuard>("t1"));
    const std::lock_guard lock(guard.lock());
    const auto h = here();
    auto keychain = platform::keychain::shared_keychain();
    answer_view(invoke, t1::run::tick(h.context(*keychain, source(), guard.withdrawals())), h.phase);
}

// All rows are tasks because the handlers may wait for the guard's lock or the keychain, which on
// the main thread would stall the event loop.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"t1_view", CommandMode::Task, wrap_t1_view},
    {"t1_status", CommandMode::Task, wrap_t1_status},
    {"t1_answer", CommandMode::Task, wrap_t1_answer},
    {"t1_set_sharing", CommandMode::Task, wrap_t1_set_sharing},
    {"t1_delete", CommandMode::Task, wrap_t1_delete},
    {"t1_preview", CommandMode::Task, wrap_t1_preview},
    {"t1_tick", CommandMode::Task, wrap_t1_tick},
});

}  // namespace

std::span<const CommandRow> t1_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
