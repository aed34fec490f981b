/*
 * Connects the account commands of the host to the account code. A handler fetches the shared
 * account state and its arguments, in most cases makes a context from that state, runs one flow
 * and replies with JSON or with the error's text. Handlers that change who is signed in reply with
 * a status computed after the change, so the caller sees the new state. Cancelling and asking for
 * the status need no context. The table at the end ties each command name to its handler and mode.
 */
#include "commands/account_commands.hpp"

#include <array>

#include "account/commands.hpp"
#include "account/flows.hpp"
#include "account/kvkk.hpp"
#include "account/runtime.hpp"
#include "account/store.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "commands/service_errors.hpp"
#include "commands/shell_commands.hpp"
#include "platform/keychain/shared_keychain.hpp"
#include "platform/platform_paths.hpp"

namespace folio_harbor::commands {

namespace {

namespace ac = account::commands;
namespace flows = account::flows;

// Sends the error reply, so a handler must return right after it; the handlers do so by returning
// this call, and thus do not reach their success reply.
void fail(Invoke& invoke, const account::AccountError& error) { reply_error(invoke, CommandError(reply_text(error))); }

std::string page_language() { return stored_interface_language(platform::PlatformPaths::from_environment()); }

// Computed anew from the keychain and the state's run part on each call, so a handler has to call
// it after its flow, not before.
json::Value current_status(account::runtime::AccountState& state) {
    return flows::status(*platform::keychain::shared_keychain(), state.run);
}

// The host's account state for a context made here; the registry keeps it for the host's life.
std::shared_ptr<account::runtime::AccountState> shared(account::runtime::AccountState& state) {
    // An empty owner paired with a real address: this pointer counts no references and deletes
    // nothing. It does not keep the state alive either, so a context made from it must not outlive
    // the registry's object.
    return {std::shared_ptr<void>(), &state};
}

void wrap_account_sign_in(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<account::runtime::AccountState>("account"));
    auto ctx = ac::ctx(shared(state));
    if (!ctx) return fail(invoke, std::move(ctx.error()));
    auto signed_in = ac::browser_sign_in(*ctx, page_language());
    if (!signed_in) return fail(invoke, std::move(signed_in.error()));
    invoke.reply.ok(
        json::Value(json::Object{{"state", current_status(state)}, {"account", flows::to_json(*signed_in)}}));
}

// Only raises a flag in the shared state. The reply is null whether or not a sign-in was under
// way, and does not tell that one has stopped.
void wrap_account_sign_in_cancel(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<account::runtime::AccountState>("account"));
    state.cancel_sign_in.store(true);
    invoke.reply.ok(json::Value(nullptr));
}

// A successful refresh is answered with the account status; the flow's own result serves only to
// detect failure.
void wrap_account_refresh(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<account::runtime::AccountState>("account"));
    auto ctx = ac::ctx(shared(state));
    if (!ctx) return fail(invoke, std::move(ctx.error()));
    if (auto refreshed = flows::refresh(*ctx); !refreshed) return fail(invoke, std::move(refreshed.error()));
    invoke.reply.ok(current_status(state));
}

void wrap_account_sign_out(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<account::runtime::AccountState>("account"));
    auto keychain = platform::keychain::shared_keychain();
    // Telling the server is a best effort: without a context or a token the call is skipped, and
    // its result is dropped. Signing out on this device therefore also works offline.
    if (auto ctx = ac::ctx(shared(state))) {
        if (auto token = ctx->token()) (void)ctx->call("DELETE", "/v1/session", std::nullopt, *token);
    }
    // Clearing comes after the token was asked for and used above. Both the stored data and the
    // run part have to go before the status is taken, since it is computed from the two.
    account::store::clear(*keychain);
    state.run.reset();
    invoke.reply.ok(current_status(state));
}

// Makes no context, so a failure to create one cannot keep the status from being reported.
void wrap_account_status(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<account::runtime::AccountState>("account"));
    invoke.reply.ok(current_status(state));
}

void wrap_account_info(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<account::runtime::AccountState>("account"));
    auto ctx = ac::ctx(shared(state));
    if (!ctx) return fail(invoke, std::move(ctx.error()));
    auto info = flows::account(*ctx);
    if (!info) return fail(invoke, std::move(info.error()));
    invoke.reply.ok(std::move(info->reply));
}

void wrap_account_rename(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<account::runtime::AccountState>("account"));
    CORVANE_TRY_ARG(invoke, name, args.required<std::string>("name"));
    auto ctx = ac::ctx(shared(state));
    if (!ctx) return fail(invoke, std::move(ctx.error()));
    // The result has two layers: an error means the rename failed, while success may still carry
    // no name, which is answered with null.
    auto stored = flows::rename(*ctx, name);
    if (!stored) return fail(invoke, std::move(stored.error()));
    invoke.reply.ok(*stored ? json::Value(**stored) : json::Value(nullptr));
}

void wrap_account_delete(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<account::runtime::AccountState>("account"));
    auto ctx = ac::ctx(shared(state));
    if (!ctx) return fail(invoke, std::move(ctx.error()));
    const std::string language = page_language();
    // The flow gets the browser sign-in as a callback and decides itself whether to run it. The
    // callback holds references to the context and language, so it must not be kept beyond this
    // function.
    auto deleted = flows::delete_with_reauth(*ctx, [&] { return ac::browser_sign_in(*ctx, language); });
    if (!deleted) return fail(invoke, std::move(deleted.error()));
    invoke.reply.ok(current_status(state));
}

void wrap_account_accept_terms(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<account::runtime::AccountState>("account"));
    const json::Value* list = args.member("accepted");
    // A missing member and one of another type get the same reply, before a context is made. An
    // empty list passes and goes on to accept_terms.
    if (list == nullptr || !list->is_array())
        return reply_error(invoke, CommandError(invalid_args("accepted", invoke.command, "expected a list")));
    std::vector<account::kvkk::Acceptance> accepted;
    for (const auto& entry : *list->as_array()) {
        auto text = [&](std::string_view key) {
            const json::Value* v = entry.find(key);
            // A missing or non-text field becomes an empty string instead of an error: an entry
            // with the doc "terms" and the number 3 as its version arrives as "terms", "", "".
            // Judging such entries is left to accept_terms.
            return v != nullptr && v->is_string() ? *v->as_string() : std::string();
        };
        accepted.push_back({text("doc"), text("version"), text("sha256")});
    }
    auto ctx = ac::ctx(shared(state));
    if (!ctx) return fail(invoke, std::move(ctx.error()));
    if (auto done = account::kvkk::accept_terms(*ctx, accepted); !done) return fail(invoke, std::move(done.error()));
    invoke.reply.ok(json::Value(nullptr));
}

void wrap_account_set_notice(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<account::runtime::AccountState>("account"));
    // The notice is parsed before a context is made, so a malformed one is reported as an argument
    // error even when no context could be had.
    auto notice = account::kvkk::read_notice(args.member("notice"));
    if (!notice) return reply_error(invoke, CommandError(invalid_args("notice", invoke.command, notice.error())));
    auto ctx = ac::ctx(shared(state));
    if (!ctx) return fail(invoke, std::move(ctx.error()));
    auto held = account::kvkk::set_notice(*ctx, std::move(*notice));
    if (!held) return fail(invoke, std::move(held.error()));
    // Replies with the notice that set_notice returned, not with the one the caller sent.
    invoke.reply.ok(account::kvkk::to_json(*held));
}

void wrap_account_open_legal(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<account::runtime::AccountState>("account"));
    CORVANE_TRY_ARG(invoke, url, args.required<std::string>("url"));
    auto ctx = ac::ctx(shared(state));
    // Unlike the other handlers, this one replaces the context's own error with a fixed
    // bad-request error naming the legal page.
    if (!ctx) return fail(invoke, account::AccountError{account::AccountError::Kind::BadRequest, "legal page"});
    // The caller's text is not opened directly. It first goes through legal_url together with the
    // server's base address, and only the address that returns reaches the browser; keep that step
    // before the opening.
    auto address = account::kvkk::legal_url(ctx->client.base(), url);
    if (!address) return fail(invoke, std::move(address.error()));
    if (auto opened = ac::open_in_browser(*address); !opened) return fail(invoke, std::move(opened.error()));
    invoke.reply.ok(json::Value(nullptr));
}

// The caller learns only whether the check passed: null on success, the error's text otherwise.
void wrap_account_server_check(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<account::runtime::AccountState>("account"));
    auto ctx = ac::ctx(shared(state));
    if (!ctx) return fail(invoke, std::move(ctx.error()));
    if (auto checked = account::kvkk::server_check(*ctx); !checked) return fail(invoke, std::move(checked.error()));
    invoke.reply.ok(json::Value(nullptr));
}

// The array takes its size from the list, so a new command needs just its handler and a row here;
// a handler without a row is not offered to the host.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"account_sign_in", CommandMode::Task, wrap_account_sign_in},
    {"account_sign_in_cancel", CommandMode::AtOnce, wrap_account_sign_in_cancel},
    {"account_refresh", CommandMode::Task, wrap_account_refresh},
    {"account_sign_out", CommandMode::Task, wrap_account_sign_out},
    {"account_status", CommandMode::Task, wrap_account_status},
    {"account_info", CommandMode::Task, wrap_account_info},
    {"account_rename", CommandMode::Task, wrap_account_rename},
    {"account_delete", CommandMode::Task, wrap_account_delete},
    {"account_accept_terms", CommandMode::Task, wrap_account_accept_terms},
    {"account_set_notice", CommandMode::Task, wrap_account_set_notice},
    {"account_open_legal", CommandMode::AtOnce, wrap_account_open_legal},
    {"account_server_check", CommandMode::Task, wrap_account_server_check},
});

}  // namespace

// The returned span views the constant table, which lives as long as the program, so callers may
// keep it.
std::span<const CommandRow> account_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
