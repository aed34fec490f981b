/*
 * Sends requests to one fixed origin and sorts each outcome into a result or a Failure. The public
 * calls share a path: send makes the exchange, ok separates 2xx replies from refusals, and status
 * and remove then read the body with a strict parser. The body_cut flag set in send travels with
 * the reply, so a broken-off body is never parsed. The calls differ in what they forgive: status
 * needs a usable body, remove falls back to defaults, and put ignores the body.
 */
#include "t1/client.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "json/parse.hpp"
#include "platform/http/client.hpp"

namespace folio_harbor::t1::client {

namespace {

namespace http = platform::http;

// A fixed set of characters, so the result depends neither on the locale nor on the sign of char,
// unlike std::isspace.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Here `each` fills a value-initialised T and returns false to reject the body. A half-filled T is
// then dropped, and the error is the fixed word "body", so nothing received gets into it.
template <class T, class F>
std::expected<T, std::string> read_body(std::string_view body, F&& each) {
    // A repeated key fails the parse, so {"enabled":true,"enabled":false} is refused instead of
    // one of the two values winning.
    auto parsed = json::parse_refusing_duplicate_keys(body);
    if (!parsed) return std::unexpected(std::string("body"));
    T out{};
    if (!each(*parsed, out)) return std::unexpected(std::string("body"));
    return out;
}

}  // namespace

std::optional<std::uint64_t> retry_after(std::string_view header) { return http::retry_after_seconds(header); }

// A 2xx reply is passed on even when its body was cut, so a caller that reads the body has to
// check body_cut first.
std::expected<Reply, ServiceFailure> ok(Reply reply) {
    if (reply.status >= 200 && reply.status <= 299) return reply;
    ServiceFailure failure;
    failure.status = reply.status;
    if (reply.retry_after) failure.retry_after = retry_after(*reply.retry_after);
    // With a cut body the failure still carries the status and the retry time; only the code stays
    // empty.
    if (!reply.body_cut)
        if (auto parsed = json::parse_refusing_duplicate_keys(reply.body)) {
            // The code is accepted in two shapes, {"error":"some_code"} or the one-element list
            // ["some_code"]. A list of any other length gives no code.
            const json::Value* error = nullptr;
            if (parsed->is_object())
                error = parsed->find("error");
            else if (const auto* a = parsed->as_array(); a != nullptr && a->size() == 1)
                error = &(*a)[0];
            if (error != nullptr && error->is_string()) {
                const std::string& code = *error->as_string();
                // Text from outside gets into the failure only in this narrow form: "rate_limited"
                // is kept, while "Rate limited" is dropped for its capital and its space. An empty
                // string passes too, but leaves the code as empty as before.
                const bool sound = code.size() <= 40 && std::all_of(code.begin(), code.end(), [](char c) {
                                       return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                                   });
                if (sound) failure.code = code;
            }
        }
    return std::unexpected(failure);
}

// Reads either {"enabled":true,"profile":"full"} or the positional form [true,"full"]. The flag is
// required in both; the profile may be left out.
std::expected<StatusBody, std::string> parse_status(std::string_view body) {
    return read_body<StatusBody>(body, [](const json::Value& v, StatusBody& out) {
        const json::Value* enabled = nullptr;
        const json::Value* profile = nullptr;
        if (const auto* a = v.as_array()) {
            if (a->empty() || a->size() > 2) return false;
            enabled = &(*a)[0];
            if (a->size() == 2) profile = &(*a)[1];
        } else if (v.is_object()) {
            enabled = v.find("enabled");
            profile = v.find("profile");
        } else {
            return false;
        }
        if (enabled == nullptr || !enabled->is_bool()) return false;
        out.enabled = *enabled->as_bool();
        // A null profile counts as absent, but one of another type rejects the whole body.
        if (profile != nullptr && !profile->is_null()) {
            if (!profile->is_string()) return false;
            out.profile = *profile->as_string();
        }
        return true;
    });
}

// Both values are optional here, unlike the flag in parse_status: [] and {} give deleted 0 and
// more false, and [3,true] gives 3 and true. A value that is present but unusable rejects the
// body.
std::expected<DeleteBody, std::string> parse_delete(std::string_view body) {
    return read_body<DeleteBody>(body, [](const json::Value& v, DeleteBody& out) {
        const json::Value* deleted = nullptr;
        const json::Value* more = nullptr;
        if (const auto* a = v.as_array()) {
            if (a->size() > 2) return false;
            if (!a->empty()) deleted = &(*a)[0];
            if (a->size() == 2) more = &(*a)[1];
        } else if (v.is_object()) {
            deleted = v.find("deleted");
            more = v.find("more");
        } else {
            return false;
        }
        if (deleted != nullptr) {
            const auto n = deleted->as_u64();
            if (!n) return false;
            out.deleted = *n;
        }
        // A null is not taken as absent here; it fails the boolean test and rejects the body.
        if (more != nullptr) {
            if (!more->is_bool()) return false;
            out.more = *more->as_bool();
        }
        return true;
    });
}

std::expected<Client, T1Error> Client::make(std::string_view base) {
    auto parts = http::parse_url(trim(base));
    if (!parts) return std::unexpected(T1Error{T1Error::Kind::Address, parts.error()});
    // The scheme rule is enforced once, here, and send builds its URLs from the stored origin, so
    // a Client made this way starts no request outside it.
    const bool https = parts->scheme == "https" && !parts->host.empty();
    const bool local_http = parts->scheme == "http" && http::is_loopback_host(parts->host);
    if (!https && !local_http) return std::unexpected(T1Error{T1Error::Kind::Address, "https only"});
    Client client;
    // Only scheme, host and port are kept. A base with port 8443 and the path /x keeps the port
    // and loses the path.
    client.origin_ = parts->scheme + "://" + parts->host;
    if (!parts->port.empty()) client.origin_ += ":" + parts->port;
    return client;
}

// The path is appended to the origin as it stands, so it has to begin with a slash. An absent
// authorization or body also leaves out its header.
std::expected<Reply, NoReply> Client::send(std::string_view method, std::string_view path,
                                           std::optional<std::string_view> authorization,
                                           std::optional<std::string_view> body) const {
    http::Request request;
    request.method = method;
    request.url = origin_ + std::string(path);
    request.user_agent = "Corvane";
    if (authorization) request.headers.push_back(fmt::format("authorization: T1 {}", *authorization));
    if (body) request.headers.push_back("content-type: application/json");
    request.body = body;
    request.time_limit = std::chrono::milliseconds(10000);
    request.body_cap = kReplyCap;
    request.retry_after = http::RetryAfterHeader::First;
    http::Response response = http::perform(request);
    if (response.ending == http::Ending::NoHandle) return std::unexpected(NoReply{"no transfer handle"});
    Reply reply;
    reply.status = response.status;
    reply.body = std::move(response.body);
    reply.body_cut = response.body_cut;
    reply.retry_after = std::move(response.retry_after);
    if (response.ending == http::Ending::Done) return reply;
    // A reply whose status line came but whose body was cut or too large is still a reply.
    const bool cut_short = response.ending == http::Ending::WriteStopped ||
                           response.ending == http::Ending::PartialBody ||
                           response.ending == http::Ending::ReceiveFailed || response.ending == http::Ending::TimedOut;
    // Status 0 means that no status line came, so a timeout then ends as NoReply. A 503 whose body
    // timed out stays a 503, marked as cut so that ok does not parse it.
    if (reply.status != 0 && (reply.body_cut || cut_short)) {
        reply.body_cut = true;
        return reply;
    }
    return std::unexpected(NoReply{response.message});
}

std::expected<StatusBody, Failure> Client::status() const {
    auto reply = send("GET", "/v1/t1/status", std::nullopt, std::nullopt);
    if (!reply) return std::unexpected(Failure(reply.error()));
    // Tested before ok, which would turn the 404 into a ServiceFailure. Here it means a service
    // that is switched off, which is a valid answer.
    if (reply->status == 404) return StatusBody{false, std::nullopt};
    auto good = ok(std::move(*reply));
    if (!good) return std::unexpected(Failure(good.error()));
    if (good->body_cut) return std::unexpected(Failure(BadBody{}));
    auto body = parse_status(good->body);
    if (!body) return std::unexpected(Failure(BadBody{}));
    return *body;
}

// The 2xx status alone decides success. A cut or unreadable body gives deleted 0 and more false
// instead of a Failure.
std::expected<DeleteBody, Failure> Client::remove(std::string_view token) const {
    auto reply = send("DELETE", "/v1/t1/mine", token, std::nullopt);
    if (!reply) return std::unexpected(Failure(reply.error()));
    auto good = ok(std::move(*reply));
    if (!good) return std::unexpected(Failure(good.error()));
    if (good->body_cut) return DeleteBody{};
    auto body = parse_delete(good->body);
    if (!body) return DeleteBody{};
    return *body;
}

// Success carries no value, so a 2xx reply with a cut body still counts as success.
std::expected<void, Failure> Client::put(std::string_view path, std::string_view token, std::string_view body) const {
    auto reply = send("PUT", path, token, body);
    if (!reply) return std::unexpected(Failure(reply.error()));
    auto good = ok(std::move(*reply));
    if (!good) return std::unexpected(Failure(good.error()));
    return {};
}

}  // namespace folio_harbor::t1::client
