// The account routes of the fake service: the browser sign-in start (a redirect to the
// program's loopback callback with a code or a refusal), the PKCE exchange, sessions with
// refresh, the account record with rename, notice, terms and deletion (re-authentication asked
// as scripted), /healthz, throttling with Retry-After, and a log of the requests seen.
//
// /__fake/account/settings takes {"signInAs": {"id","name","email"}, "refusal": "beta_full",
// "reauth": n, "throttle": n, "retryAfter": "s", "healthStatus": n, "healthDelayMs": n, "refreshDelayMs": n,
// "termsRequired": [...], "badToken": true, "refuseExchange": true, "session": "token"}; /__fake/account/requests
// lists the log.

#include "account_routes.hpp"

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <openssl/sha.h>

#include "json/parse.hpp"
#include "json/write.hpp"

namespace {

using folio_harbor::json::Array;
using folio_harbor::json::Object;
using folio_harbor::json::Value;

// The id is also the key in the accounts map. The name is a JSON value because a client may set it
// to null.
struct Account {
    std::string id;
    Value name, email;
    std::optional<Value> notice;  // absent: the record has no "notice" key
};

struct Pending {
    std::string challenge, account;
};

struct Logged {
    std::string method, path;
    // True when the request carried a bearer token, whether or not that token belongs to a
    // session.
    bool authorized = false;
    int status = 0;
};

// State shared by all the routes. httplib answers requests on several threads, so the fields are
// used with the mutex held. Scripted settings last until another settings request changes them,
// except reauth and throttle, which count down as they are used.
struct AccountModel {
    std::mutex mutex;
    std::map<std::string, Account> accounts;
    std::map<std::string, Pending> codes;
    std::map<std::string, std::string> sessions;  // token -> account id
    Account sign_in_as{"acct_1", Value("Ada Lovelace"), Value("ada@example.com"), Value(nullptr)};
    std::string refusal;
    int reauth = 0, throttle = 0;
    std::string retry_after;
    int health_status = 200, health_delay_ms = 0, refresh_delay_ms = 0;
    bool bad_token = false, refuse_exchange = false;
    Value terms_required = Value(Array{});
    std::vector<Logged> log;
    std::mt19937_64 random{std::random_device{}()};

    // The alphabet has 32 characters, so the remainder of a 64-bit random number picks each with
    // equal chance.
    std::string random_text(std::size_t n) {
        static constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz234567";
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += kAlphabet[random() % kAlphabet.size()];
        return out;
    }
};

AccountModel model;

// Computes the PKCE challenge: SHA-256, then base64url without padding. The 256 bits of the digest
// give 42 full six-bit characters and one more from the last 4 bits, 43 in total, which is the
// length the sign-in start asks for.
std::string challenge_of(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (unsigned char b : digest) {
        // Bits already written stay in the variable, but they are masked off by & 63 or shifted
        // out at the top. After the first byte count is 8: one character takes the upper 6 bits
        // and 2 wait for the next byte.
        bits = (bits << 8) | b;
        count += 8;
        while (count >= 6) {
            out += kAlphabet[(bits >> (count - 6)) & 63];
            count -= 6;
        }
    }
    // The 4 bits left over move up by 2, so the missing low bits count as zero.
    if (count > 0) out += kAlphabet[(bits << (6 - count)) & 63];
    return out;
}

void reply_json(httplib::Response& res, int status, const Value& value) {
    res.status = status;
    res.set_content(folio_harbor::json::write_compact(value), "application/json");
}

void reply_error(httplib::Response& res, int status, std::string_view code) {
    reply_json(res, status, Value(Object{{"error", Value(code)}}));
}

// The scheme must match exactly, including the space; substr(7) then drops those 7 characters. A
// missing header reads as empty text and gives nullopt.
std::optional<std::string> bearer(const httplib::Request& req) {
    const std::string header = req.get_header_value("Authorization");
    if (header.rfind("Bearer ", 0) != 0) return std::nullopt;
    return header.substr(7);
}

// Earlier tokens of the account stay valid, so one account can hold several sessions.
std::string new_session(const std::string& account) {
    std::string token = model.random_text(52);
    model.sessions[token] = account;
    return token;
}

Value record_of(const Account& a) {
    Object out{{"id", Value(a.id)}, {"name", a.name}, {"email", a.email}, {"status", Value("active")}};
    out.insert_or_assign(
        "usage", Value(Object{{"galleries", Value(Object{{"used", Value(2)}, {"limit", Value(50)}})},
                              {"bytes", Value(Object{{"used", Value(1536 * 1024)}, {"limit", Value(50ull << 30)}})}}));
    if (a.notice) out.insert_or_assign("notice", *a.notice);
    out.insert_or_assign("termsRequired", model.terms_required);
    return Value(std::move(out));
}

using Handler = std::function<void(const httplib::Request&, httplib::Response&, Account*)>;

// Logs the request (never its query), applies the throttle, checks the session when asked.
httplib::Server::Handler route(bool needs_session, Handler handler) {
    return [needs_session, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        // The lock covers the whole handler. Handlers therefore use the model freely but must not
        // lock the mutex again, and no other request can remove their account meanwhile.
        std::lock_guard lock(model.mutex);
        const auto token = bearer(req);
        // The status is filled in after the handler. back() is still this entry then, because the
        // lock keeps other requests from adding theirs.
        model.log.push_back({req.method, req.path, token.has_value(), 0});
        // Throttling comes before the session check and uses one count per request: with throttle
        // at 2, the next two requests get 429, whatever their token, and the third is handled.
        if (model.throttle > 0) {
            --model.throttle;
            if (!model.retry_after.empty()) res.set_header("Retry-After", model.retry_after);
            res.status = 429;
        } else if (needs_session) {
            // Looks up the token's account id, then the account. A missing token or a miss in
            // either map ends in 401, so handlers that need a session get a non-null account.
            const auto found = token ? model.sessions.find(*token) : model.sessions.end();
            auto account = found != model.sessions.end() ? model.accounts.find(found->second) : model.accounts.end();
            if (account == model.accounts.end())
                reply_error(res, 401, "unauthorized");
            else
                handler(req, res, &account->second);
        } else {
            handler(req, res, nullptr);
        }
        model.log.back().status = res.status;
    };
}

std::optional<Value> body_of(const httplib::Request& req) {
    auto parsed = folio_harbor::json::parse_refusing_duplicate_keys(req.body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(*parsed);
}

}  // namespace

// Handlers wrapped in route() run locked, logged and throttled. The health and /__fake routes are
// registered directly, so they take the lock themselves and still answer while throttling is on.
void add_account_routes(httplib::Server& server) {
    server.Get("/v1/auth/apple/start", route(false, [](const httplib::Request& req, httplib::Response& res, Account*) {
                   const std::string port = req.get_param_value("p");
                   const std::string challenge = req.get_param_value("c");
                   if (port.empty() || challenge.size() != 43) return reply_error(res, 400, "bad_request");
                   std::string target;
                   if (!model.refusal.empty()) {
                       target = "error=" + model.refusal;
                   } else {
                       const std::string code = model.random_text(26);
                       // The account is fixed now; changing signInAs later does not affect a code
                       // already issued.
                       model.codes[code] = {challenge, model.sign_in_as.id};
                       // An existing account is left alone, so a rename or a stored notice
                       // survives another sign-in.
                       if (!model.accounts.contains(model.sign_in_as.id))
                           model.accounts[model.sign_in_as.id] = model.sign_in_as;
                       target = "code=" + code;
                   }
                   res.status = 302;
                   res.set_header("Location", fmt::format("http://127.0.0.1:{}/corvane/callback?{}", port, target));
               }));
    server.Post(
        "/v1/auth/exchange", route(false, [](const httplib::Request& req, httplib::Response& res, Account*) {
            auto body = body_of(req);
            const Value* code = body ? body->find("code") : nullptr;
            const Value* verifier = body ? body->find("verifier") : nullptr;
            if (code == nullptr || verifier == nullptr || !code->is_string() || !verifier->is_string())
                return reply_error(res, 400, "bad_request");
            auto pending = model.codes.find(*code->as_string());
            // The end() test must come before the challenge comparison, which reads the entry. A
            // refused exchange leaves the code in place; a successful one uses it up.
            if (model.refuse_exchange || pending == model.codes.end() ||
                challenge_of(*verifier->as_string()) != pending->second.challenge)
                return reply_error(res, 401, "invalid_grant");
            // Copied because erasing the entry destroys the original.
            const std::string id = pending->second.account;
            model.codes.erase(pending);
            const Account& a = model.accounts[id];
            // The bad token is not stored as a session, so later requests that use it get 401.
            const std::string token = model.bad_token ? "NOT-A-TOKEN" : new_session(id);
            reply_json(
                res, 200,
                Value(Object{{"account", Value(Object{{"id", Value(a.id)}, {"name", a.name}, {"email", a.email}})},
                             {"session", Value(Object{{"token", Value(token)}})}}));
        }));
    server.Post(
        "/v1/session/refresh", route(true, [](const httplib::Request& req, httplib::Response& res, Account* a) {
            // This wait happens with the model locked, so other requests that need the model are
            // held up too.
            if (model.refresh_delay_ms > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(model.refresh_delay_ms));
            // route() has already matched the token, so bearer() has a value here. The old token
            // stops working as the new one is issued.
            model.sessions.erase(*bearer(req));
            reply_json(res, 200, Value(Object{{"session", Value(Object{{"token", Value(new_session(a->id))}})}}));
        }));
    server.Delete("/v1/session", route(true, [](const httplib::Request& req, httplib::Response& res, Account*) {
                      model.sessions.erase(*bearer(req));
                      res.status = 204;
                  }));
    server.Get("/v1/account", route(true, [](const httplib::Request&, httplib::Response& res, Account* a) {
                   reply_json(res, 200, record_of(*a));
               }));
    server.Patch("/v1/account", route(true, [](const httplib::Request& req, httplib::Response& res, Account* a) {
                     auto body = body_of(req);
                     if (!body) return reply_error(res, 400, "bad_request");
                     if (const Value* name = body->find("name")) {
                         if (!name->is_null() && (!name->is_string() || name->as_string()->size() > 320))
                             return reply_error(res, 400, "bad_name");
                         a->name = *name;
                     }
                     // A null notice is stored as null, so the record keeps the key. A request
                     // with a notice gets just the notice back, not the whole record.
                     if (const Value* notice = body->find("notice")) {
                         if (!notice->is_null() && !notice->is_object()) return reply_error(res, 400, "bad_notice");
                         a->notice = *notice;
                         return reply_json(res, 200, Value(Object{{"notice", *notice}}));
                     }
                     reply_json(res, 200, record_of(*a));
                 }));
    server.Delete("/v1/account", route(true, [](const httplib::Request&, httplib::Response& res, Account* a) {
                      // With reauth at 1, the first deletion is refused and the second goes
                      // through.
                      if (model.reauth > 0) {
                          --model.reauth;
                          return reply_error(res, 401, "reauth_required");
                      }
                      // Copied because the account that a points to is erased below, after its
                      // sessions.
                      const std::string id = a->id;
                      std::erase_if(model.sessions, [&](const auto& entry) { return entry.second == id; });
                      model.accounts.erase(id);
                      res.status = 204;
                  }));
    server.Post("/v1/account/terms", route(true, [](const httplib::Request& req, httplib::Response& res, Account*) {
                    auto body = body_of(req);
                    if (!body) return reply_error(res, 400, "bad_request");
                    // Not null: the list starts as an array, and the settings route accepts
                    // nothing but arrays for it.
                    Array* required = model.terms_required.as_array();
                    for (auto it = required->begin(); it != required->end(); ++it) {
                        if ((*it)["doc"] == (*body)["doc"] && (*it)["version"] == (*body)["version"]) {
                            // Erasing invalidates the iterators, so the handler returns at once.
                            required->erase(it);
                            res.status = 204;
                            return;
                        }
                    }
                    reply_error(res, 400, "unknown_terms");
                }));
    server.Get("/healthz", [](const httplib::Request&, httplib::Response& res) {
        int status = 200, delay = 0;
        {
            // The lock is released before the delay, so a slow health check does not hold up the
            // other routes.
            std::lock_guard lock(model.mutex);
            status = model.health_status;
            delay = model.health_delay_ms;
            model.log.push_back({"GET", "/healthz", false, status});
        }
        if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        res.status = status;
        if (status == 200) res.set_content("{\"ok\":true}", "application/json");
    });

    // Keys left out keep their current setting, so a test can change one thing at a time. A scalar
    // of the wrong type falls back to its default.
    server.Post("/__fake/account/settings", [](const httplib::Request& req, httplib::Response& res) {
        auto body = body_of(req);
        if (!body) return reply_error(res, 400, "bad_request");
        std::lock_guard lock(model.mutex);
        if (const Value* as = body->find("signInAs"); as != nullptr && as->is_object()) {
            model.sign_in_as = {std::string((*as)["id"].as_str().value_or("acct_1")), (*as)["name"], (*as)["email"],
                                Value(nullptr)};
        }
        if (const Value* v = body->find("refusal")) model.refusal = std::string(v->as_str().value_or(""));
        if (const Value* v = body->find("reauth")) model.reauth = static_cast<int>(v->as_i64().value_or(0));
        if (const Value* v = body->find("throttle")) model.throttle = static_cast<int>(v->as_i64().value_or(0));
        if (const Value* v = body->find("retryAfter")) model.retry_after = std::string(v->as_str().value_or(""));
        if (const Value* v = body->find("healthStatus"))
            model.health_status = static_cast<int>(v->as_i64().value_or(200));
        if (const Value* v = body->find("healthDelayMs"))
            model.health_delay_ms = static_cast<int>(v->as_i64().value_or(0));
        if (const Value* v = body->find("refreshDelayMs"))
            model.refresh_delay_ms = static_cast<int>(v->as_i64().value_or(0));
        if (const Value* v = body->find("refuseExchange")) model.refuse_exchange = v->as_bool().value_or(false);
        if (const Value* v = body->find("badToken")) model.bad_token = v->as_bool().value_or(false);
        if (const Value* v = body->find("termsRequired"); v != nullptr && v->is_array()) model.terms_required = *v;
        // A session the test put in the keyring itself: it belongs to the signInAs account.
        if (const Value* v = body->find("session"); v != nullptr && v->is_string()) {
            // Replaces any account with this id, which discards a rename or notice. signInAs is
            // handled first, so both keys can come in one request.
            model.accounts.insert_or_assign(model.sign_in_as.id, model.sign_in_as);
            model.sessions[std::string(v->as_str().value_or(""))] = model.sign_in_as.id;
        }
        reply_json(res, 200, Value(Object{}));
    });
    // Entries come oldest first and reading does not clear them. Requests to the two /__fake
    // routes are not logged.
    server.Get("/__fake/account/requests", [](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(model.mutex);
        Array out;
        for (const auto& entry : model.log)
            out.push_back(Value(Object{{"method", Value(entry.method)},
                                       {"path", Value(entry.path)},
                                       {"authorized", Value(entry.authorized)},
                                       {"status", Value(entry.status)}}));
        reply_json(res, 200, Value(std::move(out)));
    });
}
