/*
 * Runs sign-in, refresh, account details, rename and deletion as requests to the service, with the
 * session token kept in the keychain. The flows after sign-in take that token through Ctx::token,
 * send it with Ctx::call and give failed answers they do not treat themselves to Ctx::failed,
 * which may end the session. Name and notice live in the shared run facts, and status reads them
 * beside the keychain without a request. Answers are checked before anything from them is stored.
 * Deletion may need a fresh sign-in, which delete_with_reauth gets from its caller.
 */
#include "account/flows.hpp"

#include <thread>

#include <fmt/format.h>

#include "account/pkce.hpp"
#include "account/runtime.hpp"
#include "account/store.hpp"
#include "account/text.hpp"

namespace folio_harbor::account::flows {

namespace {

json::Value opt(const std::optional<std::string>& text) { return text ? json::Value(*text) : json::Value(nullptr); }

// A member that is absent or null reads as none; any other kind than a string is a misread.
bool read_optional_text(const json::Value& object, std::string_view key, std::optional<std::string>& out) {
    const json::Value* member = object.find(key);
    // The output keeps its old value here, so callers pass in an empty optional to get none.
    if (member == nullptr || member->is_null()) return true;
    if (!member->is_string()) return false;
    out = *member->as_string();
    return true;
}

// Absent, null and non-string members all come back as none, so callers need one test. An empty
// string counts as present.
std::optional<std::string> required_text(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    if (member == nullptr || !member->is_string()) return std::nullopt;
    return *member->as_string();
}

AccountError protocol_answer() { return {AccountError::Kind::Protocol, "answer"}; }

// Walks body.session.token and gives none at the first level that is missing or of the wrong kind.
// Sign-in and refresh both read their token this way.
std::optional<std::string> session_token_of(const json::Value& body) {
    const json::Value* session = body.find("session");
    if (session == nullptr || !session->is_object()) return std::nullopt;
    return required_text(*session, "token");
}

}  // namespace

// Reads the keychain on each call instead of caching, so the next flow sees a token that refresh
// has just stored. With no token the flows stop here, before any request.
std::expected<std::string, AccountError> Ctx::token() const {
    auto stored = store::read(*keychain);
    if (!stored.session_token) return std::unexpected(AccountError{AccountError::Kind::SignedOut, "no session"});
    return std::move(*stored.session_token);
}

// Brings the local state into line with a failed answer, then returns its error. A flow must pick
// out the codes it handles itself before calling this, because an ordinary 401 signs the user out
// here.
AccountError Ctx::failed(const client::Answer& answer) const {
    const std::string code = client::error_code(answer.body);
    // With reauth_required the service wants a fresh sign-in for one action, so the session is
    // kept. Any other 401 clears the store and the run's facts together, so no name outlives its
    // session.
    if (answer.status == 401 && code != "reauth_required") {
        store::clear(*keychain);
        state->run.reset();
    } else if (answer.status == 403 && code == "account_suspended") {
        // The session stays; only the notice changes, and a later successful refresh or sign-in
        // takes it away.
        const auto guard = state->run.lock();
        state->run.facts.notice = "account_suspended";
    }
    return answer.error();
}

json::Value to_json(const AccountRef& account) {
    json::Object out;
    out.insert_or_assign("id", json::Value(account.id));
    out.insert_or_assign("name", opt(account.name));
    out.insert_or_assign("email", opt(account.email));
    return json::Value(std::move(out));
}

// Active means only that a token is stored; the service is not asked. Without a token, name and
// notice are null even if the facts still hold values.
json::Value status(platform::keychain::KeychainProvider& keychain, runtime::Facts& run) {
    const bool active = store::read(keychain).session_token.has_value();
    const auto facts = run.snapshot();
    json::Object out;
    out.insert_or_assign("state", json::Value(active ? "active" : "signed_out"));
    out.insert_or_assign("accountName", active ? opt(facts.name) : json::Value(nullptr));
    out.insert_or_assign("notice", active ? opt(facts.notice) : json::Value(nullptr));
    return json::Value(std::move(out));
}

// The order matters: the address needs the listener's port, and the listener must be bound before
// the browser can come back to it. The browser's address carries only the challenge, while the
// verifier stays here until the exchange, so the code alone does not complete the sign-in. Up to
// the keychain writes, a failure leaves the stored session alone, save where ctx.failed clears it.
std::expected<AccountRef, AccountError> sign_in(const Ctx& ctx, const Opener& opener, const std::atomic<bool>& cancel,
                                                const SignInOptions& options) {
    auto verifier = pkce::verifier();
    if (!verifier) return std::unexpected(verifier.error());
    auto listener = loopback::Listener::bind_in(options.language);
    if (!listener) return std::unexpected(listener.error());
    auto start = ctx.client.resolve("/v1/auth/apple/start");
    if (!start) return std::unexpected(start.error());
    // The challenge (base64url) and the port need no escaping in a query.
    const std::string address = fmt::format("{}?c={}&p={}", *start, pkce::challenge(*verifier), listener->port());
    if (auto opened = opener(address); !opened) return std::unexpected(opened.error());
    // The limit, 600 seconds by default, starts once the opener has returned and is measured with
    // the clock from the options, the same one that wait is given.
    const auto deadline = options.now() + options.limit;

    std::string code;
    {
        const loopback::Outcome outcome = listener->wait(cancel, deadline, options.now);
        if (std::holds_alternative<loopback::Cancelled>(outcome))
            return std::unexpected(AccountError{AccountError::Kind::Cancelled, "stopped"});
        if (std::holds_alternative<loopback::TimedOut>(outcome))
            return std::unexpected(AccountError{AccountError::Kind::Timeout, "the browser did not come back"});
        if (const auto* refused = std::get_if<loopback::Refused>(&outcome))
            return std::unexpected(
                AccountError{AccountError::Kind::Refused, "the server takes no new account now", refused->reason});
        if (const auto* failure = std::get_if<loopback::IoFailure>(&outcome))
            return std::unexpected(AccountError{AccountError::Kind::Listener, failure->description});
        // The other outcomes have returned above. std::get would throw on an alternative not
        // handled there, so a new kind of Outcome needs its own branch first.
        code = std::get<loopback::Code>(outcome).code;
    }
    // Putting an error in place of the Listener destroys it, and its destructor closes the socket
    // before the exchange request starts.
    listener = std::unexpected(AccountError{});  // closed once the browser is back

    json::Object exchange;
    exchange.insert_or_assign("code", json::Value(code));
    exchange.insert_or_assign("verifier", json::Value(*verifier));
    auto answer = ctx.call("POST", "/v1/auth/exchange", json::Value(std::move(exchange)), std::nullopt);
    if (!answer) return std::unexpected(answer.error());
    // This 401 is about the code, not about a stored session. It must be caught before ctx.failed,
    // which would otherwise sign out a user who was only signing in again.
    if (answer->status == 401)
        return std::unexpected(AccountError{AccountError::Kind::SignInFailed, "the sign-in code was refused"});
    if (!answer->success()) return std::unexpected(ctx.failed(*answer));

    // All members are read into locals first, so a malformed answer changes neither the keychain
    // nor the facts.
    const json::Value* account = answer->body.find("account");
    auto token = session_token_of(answer->body);
    if (account == nullptr || !account->is_object() || !token) return std::unexpected(protocol_answer());
    AccountRef ref;
    auto id = required_text(*account, "id");
    if (!id || !read_optional_text(*account, "name", ref.name) || !read_optional_text(*account, "email", ref.email))
        return std::unexpected(protocol_answer());
    ref.id = std::move(*id);

    // Checked before the write, so a token of the wrong form does not replace the one already
    // stored.
    if (!is_session_token(*token)) return std::unexpected(AccountError{AccountError::Kind::Protocol, "session token"});
    if (auto stored = store::set(*ctx.keychain, kSessionItem, *token); !stored) return std::unexpected(stored.error());
    // Token and account id belong together. If the id cannot be kept, the store is cleared rather
    // than left with a session whose account is unknown; the earlier token has been overwritten by
    // then.
    if (auto kept = store::set_account_id(*ctx.keychain, ref.id); !kept) {
        store::clear(*ctx.keychain);
        return std::unexpected(kept.error());
    }
    (void)ctx.keychain->remove(kDeviceItem);
    {
        const auto guard = ctx.state->run.lock();
        // The facts follow only after the keychain holds the new session. A notice from before
        // does not carry over to it.
        ctx.state->run.facts.name = ref.name;
        ctx.state->run.facts.notice.reset();
    }
    return ref;
}

// Reads the token before and after taking the lock to notice a refresh that finished in between.
// Say two callers both read T1: the first stores T2 and unlocks, the second then reads T2, sees
// that it differs from T1 and returns success without a request.
std::expected<void, AccountError> refresh(const Ctx& ctx) {
    auto first = ctx.token();
    if (!first) return std::unexpected(first.error());
    // Held through the request, so refreshes run one at a time. The mutex lives in AccountState,
    // so it orders only contexts that share the same state.
    const std::lock_guard guard(ctx.state->refreshing);
    auto now = ctx.token();
    if (!now) return std::unexpected(now.error());
    if (*now != *first) return {};  // another refresh renewed the session meanwhile
    auto answer = ctx.call("POST", "/v1/session/refresh", std::nullopt, *now);
    if (!answer) return std::unexpected(answer.error());
    if (!answer->success()) return std::unexpected(ctx.failed(*answer));
    auto token = session_token_of(answer->body);
    if (!token) return std::unexpected(protocol_answer());
    if (auto stored = store::set_session(*ctx.keychain, *token); !stored) return std::unexpected(stored.error());
    const auto facts = ctx.state->run.lock();
    // The service has just accepted this session, so the suspension notice is out of date. Any
    // other notice stays.
    if (ctx.state->run.facts.notice == "account_suspended") ctx.state->run.facts.notice.reset();
    return {};
}

// Builds the reply from checked members instead of passing the body through, so members not read
// here are dropped. One misread member fails the whole record.
std::expected<AccountInfo, AccountError> read_account_info(const json::Value& body) {
    if (!body.is_object()) return std::unexpected(protocol_answer());
    AccountInfo info;
    auto id = required_text(body, "id");
    auto state = required_text(body, "status");
    std::optional<std::string> email;
    if (!id || !state || !read_optional_text(body, "name", info.name) || !read_optional_text(body, "email", email))
        return std::unexpected(protocol_answer());
    info.id = *id;
    json::Value usage(nullptr);
    // Usage must be an object but is passed on with its contents unchecked. Absent and null both
    // end up as null in the reply.
    if (const json::Value* u = body.find("usage"); u != nullptr && !u->is_null()) {
        if (!u->is_object()) return std::unexpected(protocol_answer());
        usage = *u;
    }
    // Two kinds of absence are kept apart: an empty optional leaves the key out of the reply,
    // while a JSON null is written as null.
    std::optional<json::Value> notice;
    if (const json::Value* n = body.find("notice")) {
        if (n->is_null()) {
            notice = json::Value(nullptr);
        } else {
            json::Object read;
            // The address wins if both are strings, and only the chosen member is kept. A url that
            // is not a string falls through to the text.
            if (auto url = n->is_object() ? required_text(*n, "url") : std::nullopt)
                read.insert_or_assign("url", json::Value(*url));
            else if (auto text = n->is_object() ? required_text(*n, "text") : std::nullopt)
                read.insert_or_assign("text", json::Value(*text));
            else
                return std::unexpected(protocol_answer());
            notice = json::Value(std::move(read));
        }
    }
    // An absent list becomes an empty array in the reply, but a null one is refused because it is
    // not an array.
    json::Array terms;
    if (const json::Value* list = body.find("termsRequired")) {
        if (!list->is_array()) return std::unexpected(protocol_answer());
        for (const auto& entry : *list->as_array()) {
            auto doc = entry.is_object() ? required_text(entry, "doc") : std::nullopt;
            auto version = entry.is_object() ? required_text(entry, "version") : std::nullopt;
            const json::Value* files = entry.find("files");
            if (!doc || !version || files == nullptr || !files->is_array()) return std::unexpected(protocol_answer());
            json::Array files_out;
            for (const auto& file : *files->as_array()) {
                auto lang = file.is_object() ? required_text(file, "lang") : std::nullopt;
                auto url = file.is_object() ? required_text(file, "url") : std::nullopt;
                auto sha = file.is_object() ? required_text(file, "sha256") : std::nullopt;
                if (!lang || !url || !sha) return std::unexpected(protocol_answer());
                files_out.push_back(json::Value(json::Object{
                    {"lang", json::Value(*lang)}, {"url", json::Value(*url)}, {"sha256", json::Value(*sha)}}));
            }
            terms.push_back(json::Value(json::Object{{"doc", json::Value(*doc)},
                                                     {"version", json::Value(*version)},
                                                     {"files", json::Value(std::move(files_out))}}));
        }
    }
    json::Object reply;
    reply.insert_or_assign("id", json::Value(*id));
    reply.insert_or_assign("name", opt(info.name));
    reply.insert_or_assign("email", opt(email));
    reply.insert_or_assign("status", json::Value(*state));
    reply.insert_or_assign("usage", std::move(usage));
    if (notice) reply.insert_or_assign("notice", std::move(*notice));
    reply.insert_or_assign("termsRequired", json::Value(std::move(terms)));
    info.reply = json::Value(std::move(reply));
    return info;
}

// Besides returning the record, this updates the run's name from the service. The lock is taken
// after the request, so readers of the facts do not wait on the network.
std::expected<AccountInfo, AccountError> account(const Ctx& ctx) {
    auto token = ctx.token();
    if (!token) return std::unexpected(token.error());
    auto answer = ctx.call("GET", "/v1/account", std::nullopt, *token);
    if (!answer) return std::unexpected(answer.error());
    if (!answer->success()) return std::unexpected(ctx.failed(*answer));
    auto info = read_account_info(answer->body);
    if (!info) return info;
    const auto guard = ctx.state->run.lock();
    ctx.state->run.facts.name = info->name;
    return info;
}

// The limit counts code points after trimming, not bytes: 80 letters of two bytes each pass, 81
// plain ones do not. A name that is blank after trimming is a request to clear, not an error.
std::expected<std::variant<ClearName, std::string>, AccountError> clean_name(std::string_view name) {
    const std::string_view rest = text::trim_white_space(name);
    const auto points = text::code_points(rest);
    const AccountError refused{AccountError::Kind::BadName, "one line of at most 80 characters"};
    if (points.size() > 80) return std::unexpected(refused);
    // Trimming cleans only the ends, so control characters and the line and paragraph separators
    // are looked for inside. A tab between two words refuses the name.
    for (const char32_t c : points)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) return std::unexpected(refused);
    if (rest.empty()) return ClearName{};
    return std::string(rest);
}

// The name is cleaned before the token is read, so a bad one fails even when signed out. A cleared
// name travels as JSON null, and the facts change only after the service agrees.
std::expected<std::optional<std::string>, AccountError> rename(const Ctx& ctx, std::string_view name) {
    auto cleaned = clean_name(name);
    if (!cleaned) return std::unexpected(cleaned.error());
    std::optional<std::string> stored;
    if (const auto* text = std::get_if<std::string>(&*cleaned)) stored = *text;
    auto token = ctx.token();
    if (!token) return std::unexpected(token.error());
    auto answer = ctx.call("PATCH", "/v1/account", json::Value(json::Object{{"name", opt(stored)}}), *token);
    if (!answer) return std::unexpected(answer.error());
    if (!answer->success()) {
        if (client::error_code(answer->body) == "bad_name")
            return std::unexpected(AccountError{AccountError::Kind::BadName, "refused"});
        return std::unexpected(ctx.failed(*answer));
    }
    const auto guard = ctx.state->run.lock();
    ctx.state->run.facts.name = stored;
    return stored;
}

// A need for re-authentication is an outcome of its own, not an error, so the caller can sign in
// and try again. Local state is wiped only after a successful answer; a network failure leaves the
// session in place for another try.
DeleteOutcome delete_account(const Ctx& ctx) {
    auto token = ctx.token();
    if (!token) return token.error();
    auto answer = ctx.call("DELETE", "/v1/account", std::nullopt, *token);
    if (!answer) return answer.error();
    if (answer->status == 401 && client::error_code(answer->body) == "reauth_required") return ReauthNeeded{};
    if (answer->success()) {
        store::clear(*ctx.keychain);
        ctx.state->run.reset();
        return Deleted{};
    }
    return ctx.failed(*answer);
}

// Tries once, signs in again only if asked to, and tries a second time at most. A second
// ReauthNeeded becomes an error instead of another round.
std::expected<void, AccountError> delete_with_reauth(const Ctx& ctx, const SignIn& sign_in) {
    DeleteOutcome first = delete_account(ctx);
    if (std::holds_alternative<Deleted>(first)) return {};
    if (const auto* error = std::get_if<AccountError>(&first)) return std::unexpected(*error);
    // Must come before the sign-in, which puts a new token in the keychain; after that the first
    // account's id could no longer be asked for.
    auto before = account(ctx);
    if (!before) return std::unexpected(before.error());
    auto again = sign_in();
    if (!again) return std::unexpected(again.error());
    // The user may pick a different account in the browser, and the second deletion would then
    // remove that one. With id A before and B after, it stops here.
    if (again->id != before->id)
        return std::unexpected(AccountError{AccountError::Kind::ReauthOtherAccount,
                                            "signed in with another account; nothing was deleted"});
    DeleteOutcome second = delete_account(ctx);
    if (std::holds_alternative<Deleted>(second)) return {};
    if (std::holds_alternative<ReauthNeeded>(second))
        return std::unexpected(AccountError{AccountError::Kind::ReauthRequired, "sign in again"});
    return std::unexpected(std::get<AccountError>(second));
}

}  // namespace folio_harbor::account::flows
