#include "gallery/api.hpp"

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "json/parse.hpp"
#include "platform/http/client.hpp"

namespace folio_harbor::gallery::api {

const std::atomic<bool> NEVER{false};

namespace {

namespace http = platform::http;

constexpr std::size_t kReplyCap = 1u << 20;
constexpr std::string_view kUserAgent = "Corvane/0.9.3";
constexpr std::string_view kProductionDomain = "corvane.app";

std::string_view trim(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// One connection pool shared by the requests of an Api.
struct Api::Transport {
    http::ConnectionShare share;
};

namespace {

enum class Phase { Answered, ConnectFailed, TransportFailed, Cancelled, TooLarge };

struct Outcome {
    Phase phase = Phase::TransportFailed;
    Answer answer;
    std::string failure;
};

Outcome perform(const http::ConnectionShare& share, std::string_view method, const std::string& url,
                std::optional<std::string_view> authorization, std::optional<std::string_view> body,
                std::string_view content_type, std::chrono::milliseconds time_limit, Retry retry,
                const std::atomic<bool>& cancel) {
    http::Request request;
    request.method = method;
    request.url = url;
    request.share = &share;
    // Never resent by the transport itself: only the loop below decides what is repeated.
    request.fresh_connection = retry == Retry::NonRepeatable;
    request.user_agent = kUserAgent;
    if (authorization) request.headers.push_back(fmt::format("Authorization: Bearer {}", *authorization));
    if (body) request.headers.push_back(fmt::format("Content-Type: {}", content_type));
    // Every method but GET sends a body, an empty one when there is none.
    if (method != "GET") request.body = body.value_or(std::string_view(""));
    request.connect_limit = std::chrono::milliseconds(15000);
    request.time_limit = time_limit;
    request.body_cap = kReplyCap;
    // Looked at every 50 ms at the latest, so a raised flag stops the request quickly.
    request.stop = [&cancel] { return cancel.load(); };
    request.tick = std::chrono::milliseconds(50);
    http::Response response = http::perform(request);

    Outcome outcome;
    switch (response.ending) {
        case http::Ending::Stopped: outcome.phase = Phase::Cancelled; return outcome;
        case http::Ending::Done:
            outcome.phase = Phase::Answered;
            outcome.answer.status = response.status;
            outcome.answer.body = std::move(response.body);
            outcome.answer.retry_after = std::move(response.retry_after);
            return outcome;
        default: break;
    }
    if (response.body_cut) {
        outcome.phase = Phase::TooLarge;
        return outcome;
    }
    const bool connect_phase = response.ending == http::Ending::CouldNotConnect ||
                               response.ending == http::Ending::CouldNotResolve ||
                               (response.ending == http::Ending::TimedOut && !response.connected);
    outcome.phase = connect_phase ? Phase::ConnectFailed : Phase::TransportFailed;
    outcome.failure = response.ending == http::Ending::NoHandle ? "no transfer handle" : response.message;
    return outcome;
}

}  // namespace

bool wait_or_cancel(std::chrono::milliseconds delay, const std::atomic<bool>& cancel) {
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;) {
        if (cancel.load()) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(50)));
    }
}

std::optional<std::uint64_t> retry_after(std::string_view header) { return http::retry_after_seconds(header, 18); }

ApiError server_error(const Answer& answer) {
    std::string code = "http";
    if (auto parsed = json::parse(answer.body); parsed && parsed->is_object()) {
        if (const json::Value* error = parsed->find("error"); error != nullptr && error->is_string()) {
            const std::string& text = *error->as_string();
            const bool sound = !text.empty() && text.size() <= 40 && std::all_of(text.begin(), text.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || c == '_';
            });
            if (sound) code = text;
        }
    }
    return ApiError::server(std::move(code), answer.status);
}

bool is_product(std::string_view address) {
    auto parts = http::parse_url(trim(address));
    if (!parts || parts->host.empty()) return false;
    const std::string& host = parts->host;
    if (host == kProductionDomain) return true;
    const std::string suffix = fmt::format(".{}", kProductionDomain);
    return host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::chrono::milliseconds back_off(int attempt) {
    return std::chrono::milliseconds(500) * (1 << std::min(std::max(attempt - 1, 0), 4));
}

bool is_gallery_id(std::string_view id) {
    return id.size() == 26 &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '2' && c <= '7'); });
}

std::expected<Api, ApiError> Api::create(std::string_view address) {
    auto parts = http::parse_url(trim(address));
    if (!parts) return std::unexpected(ApiError::protocol("server address: " + parts.error()));
    const bool https = parts->scheme == "https" && !parts->host.empty();
    const bool local_http = parts->scheme == "http" && http::is_loopback_host(parts->host);
    if (!https && !local_http) return std::unexpected(ApiError::protocol("server address: https only"));
    Api api;
    api.origin_ = http::origin_of(*parts);
    std::string path = parts->path;
    while (!path.empty() && path.back() == '/') path.pop_back();
    api.base_ = api.origin_ + path;
    if (!parts->query.empty()) api.base_ = api.origin_ + parts->path + "?" + parts->query;
    while (!api.base_.empty() && api.base_.back() == '/') api.base_.pop_back();
    api.transport_ = std::make_shared<Transport>();
    return api;
}

std::expected<std::string, ApiError> Api::path_url(std::string_view path) const { return origin_ + std::string(path); }

std::expected<std::string, ApiError> Api::gallery_url(std::string_view id, std::string_view suffix) const {
    if (!is_gallery_id(id)) return std::unexpected(ApiError::protocol("gallery id"));
    return fmt::format("{}/v1/galleries/{}{}", origin_, id, suffix);
}

bool Api::upload_allowed(std::string_view url) const {
    auto parts = http::parse_url(url);
    if (!parts) return false;
    return http::origin_of(*parts) == origin_ && parts->path.rfind("/v1/upload/", 0) == 0 &&
           parts->path.find("/../") == std::string::npos;
}

std::expected<Answer, ApiError> Api::send(std::string_view method, const std::string& url, std::string_view token,
                                          std::optional<std::string_view> body, Retry retry,
                                          const std::atomic<bool>& cancel) const {
    return attempt_loop(method, url, token, body, "application/json", retry, cancel);
}

std::expected<void, ApiError> Api::upload(const std::string& url, std::string_view bytes,
                                          const std::atomic<bool>& cancel) const {
    if (!upload_allowed(url)) return std::unexpected(ApiError::protocol("upload address"));
    auto sent = attempt_loop("PUT", url, std::nullopt, bytes, "image/webp", Retry::Repeatable, cancel);
    if (!sent) return std::unexpected(sent.error());
    return {};
}

std::expected<Answer, ApiError> Api::attempt_loop(std::string_view method, const std::string& url,
                                                  std::optional<std::string_view> authorization,
                                                  std::optional<std::string_view> body, std::string_view content_type,
                                                  Retry retry, const std::atomic<bool>& cancel) const {
    int attempt = 0;
    for (;;) {
        if (cancel.load()) return std::unexpected(ApiError::cancelled());
        ++attempt;
        Outcome outcome =
            perform(transport_->share, method, url, authorization, body, content_type, time_limit_, retry, cancel);
        switch (outcome.phase) {
            case Phase::Cancelled: return std::unexpected(ApiError::cancelled());
            case Phase::TooLarge: return std::unexpected(ApiError::protocol("answer: larger than 1 MiB"));
            case Phase::ConnectFailed:
            case Phase::TransportFailed: {
                // A failed connect never reached the service, so it may be repeated whatever the class.
                const bool may_retry = outcome.phase == Phase::ConnectFailed || retry == Retry::Repeatable;
                if (may_retry && attempt <= 3) {
                    if (!waiter_(back_off(attempt), cancel)) return std::unexpected(ApiError::cancelled());
                    continue;
                }
                return std::unexpected(ApiError::network(outcome.failure));
            }
            case Phase::Answered: break;
        }
        const std::uint16_t status = outcome.answer.status;
        if (status >= 200 && status <= 299) return std::move(outcome.answer);
        const bool retryable =
            status == 429 || (retry == Retry::Repeatable &&
                              (status == 408 || status == 500 || status == 502 || status == 503 || status == 504));
        std::chrono::milliseconds delay = back_off(attempt);
        if (outcome.answer.retry_after)
            if (auto seconds = api::retry_after(*outcome.answer.retry_after))
                delay =
                    *seconds > 1000000 ? std::chrono::milliseconds::max() : std::chrono::milliseconds(*seconds * 1000);
        if (retryable && attempt <= 3 && delay <= std::chrono::seconds(30)) {
            if (!waiter_(delay, cancel)) return std::unexpected(ApiError::cancelled());
            continue;
        }
        return std::unexpected(server_error(outcome.answer));
    }
}

}  // namespace folio_harbor::gallery::api
