/*
 * Sends JSON requests to the account service and sorts the outcome into an Answer or an
 * AccountError. The request function resolves the path and serialises the body once, then repeats
 * the exchange for as long as the answer asks for a short wait. Transport failures come back as
 * errors, while an HTTP status such as 401 or 500 comes back as an Answer, which the caller must
 * test for success. The client keeps only the base address, so nothing carries over between calls.
 */
#include "account/client.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "platform/http/client.hpp"

namespace folio_harbor::account::client {
namespace {

// The error text "answer larger than 1 MiB" in perform repeats this size, so change both together.
constexpr std::size_t kAnswerCap = 1u << 20;
constexpr std::string_view kUserAgent = "Corvane/0.9.3";
// Bounds each send, not the whole call: three sends with two waits of 60 seconds can take about
// 300 seconds.
constexpr auto kRequestLimit = std::chrono::seconds(60);

}  // namespace

std::string error_code(const json::Value& body) {
    if (const json::Value* error = body.find("error"); error != nullptr && error->is_string()) {
        const std::string& text = *error->as_string();
        // The text ends up inside a dotted error code, so a value such as "Not.Found" is dropped
        // for "http" rather than passed on.
        const bool sound = !text.empty() && text.size() <= 40 && std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || c == '_';
        });
        if (sound) return text;
    }
    return "http";
}

std::optional<std::uint64_t> retry_after(std::string_view header) {
    return platform::http::retry_after_seconds(header);
}

AccountError network(std::string_view description) { return {AccountError::Kind::Network, std::string(description)}; }

void sleep_seconds(std::chrono::seconds seconds) { std::this_thread::sleep_for(seconds); }

std::optional<std::uint64_t> Answer::brake_wait() const {
    if (status != 429) return std::nullopt;
    const std::string code = error_code(body);
    // "http" here means the body named no usable code, so a bare 429 is waited out too. A 429 with
    // another code goes back to the caller at once.
    if (code != "http" && code != "rate_limited") return std::nullopt;
    // A missing or unreadable header counts as 10 seconds. A wait of 60 is still served, but 61
    // gives no wait, so the caller gets the 429 instead of being blocked.
    const std::uint64_t wait = retry_after.value_or(10);
    if (wait > 60) return std::nullopt;
    return wait;
}

AccountError Answer::error() const {
    const std::string code = error_code(body);
    // Status is not checked for success here, so callers test success() first. A 401 with a code
    // other than "reauth_required" means signed out, whereas a 403 with an unlisted code falls
    // through to Server.
    if (status == 401) {
        if (code == "reauth_required") return {AccountError::Kind::ReauthRequired, "sign in again"};
        return {AccountError::Kind::SignedOut, "the session ended"};
    }
    if (status == 403 && code == "account_suspended")
        return {AccountError::Kind::Suspended, "the account is suspended"};
    return {AccountError::Kind::Server, fmt::format("HTTP {}", status), code};
}

Client::Client(std::string base) : base_(std::move(base)) {}

std::expected<std::string, AccountError> Client::resolve(std::string_view path) const {
    auto resolved = platform::http::resolve(base_, path);
    if (!resolved) return std::unexpected(AccountError{AccountError::Kind::Protocol, std::string(resolved.error())});
    return std::move(*resolved);
}

std::expected<Client::Raw, AccountError> Client::perform(std::string_view method, const std::string& url,
                                                         std::optional<std::string_view> body,
                                                         std::optional<std::string_view> token,
                                                         std::chrono::milliseconds time_limit, bool head_only) const {
    namespace http = platform::http;
    http::Request request;
    request.method = method;
    request.url = url;
    request.user_agent = kUserAgent;
    if (token) request.headers.push_back(fmt::format("Authorization: Bearer {}", *token));
    if (body) request.headers.push_back("Content-Type: application/json");
    request.body = body;
    // A POST or PATCH without a body still sends an empty one.
    if (!body && (method == "POST" || method == "PATCH")) request.body = std::string_view("");
    // Connecting gets at most 15 seconds and never more than the whole request: a limit of 60 s
    // gives 15 s, a limit of 5 s gives 5 s.
    request.connect_limit = std::chrono::milliseconds(std::min<std::int64_t>(time_limit.count(), 15000));
    request.time_limit = time_limit;
    request.body_cap = kAnswerCap;
    request.head_only = head_only;
    http::Response response = http::perform(request);
    if (response.ending == http::Ending::NoHandle) return std::unexpected(network("the HTTP client could not start"));
    // With head_only, a stopped body write is an expected ending, and it counts as success once a
    // status has arrived.
    const bool head_read = head_only && response.ending == http::Ending::WriteStopped && response.status != 0;
    if (response.ending != http::Ending::Done && !head_read) {
        // Tested before the other endings so that an oversized answer is reported as a protocol
        // error, not as a network failure.
        if (response.body_cut)
            return std::unexpected(AccountError{AccountError::Kind::Protocol, "answer larger than 1 MiB"});
        if (response.ending == http::Ending::TimedOut) return std::unexpected(network("timeout"));
        return std::unexpected(network(response.message));
    }
    return Raw{response.status, std::move(response.body), std::move(response.retry_after)};
}

std::expected<Answer, AccountError> call(const Client& client, std::string_view method, std::string_view path,
                                         std::optional<json::Value> body, std::optional<std::string_view> token,
                                         const Sleeper& sleeper) {
    auto url = client.resolve(path);
    if (!url) return std::unexpected(url.error());
    // Declared outside the loop because each send takes only a view of this string.
    std::optional<std::string> payload;
    if (body) payload = json::write_compact(*body);
    int retries = 0;
    for (;;) {
        auto raw = client.perform(method, *url, payload ? std::optional<std::string_view>(*payload) : std::nullopt,
                                  token, kRequestLimit);
        if (!raw) return std::unexpected(raw.error());
        Answer answer;
        answer.status = raw->status;
        if (raw->retry_after) answer.retry_after = retry_after(*raw->retry_after);
        if (answer.status != 204)
            if (auto parsed = json::parse_refusing_duplicate_keys(raw->body)) answer.body = std::move(*parsed);
        const auto wait = answer.brake_wait();
        // The first send and two retries make three; a third 429 is returned as an ordinary
        // answer.
        if (!wait || retries >= 2) return answer;
        ++retries;
        sleeper(std::chrono::seconds(*wait));
    }
}

}  // namespace folio_harbor::account::client
