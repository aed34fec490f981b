#include "gallery/api.hpp"

#include <algorithm>
#include <mutex>
#include <random>
#include <thread>

#include <curl/curl.h>
#include <fmt/format.h>

#include "json/parse.hpp"

namespace folio_harbor::gallery::api {

const std::atomic<bool> NEVER{false};

namespace {

constexpr std::size_t kReplyCap = 1u << 20;
constexpr std::string_view kUserAgent = "Corvane/0.9.3";
constexpr std::string_view kProductionDomain = "corvane.app";

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensure_curl() { static const CurlGlobal global; }

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() &&
           (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A parsed URL: scheme, host (lower case), port and path. The parser's message on failure.
struct Parts {
    std::string scheme, host, port, path, query;
};

std::expected<Parts, std::string> parse_url(std::string_view text) {
    ensure_curl();
    CURLU* url = curl_url();
    const std::string owned(text);
    const CURLUcode set = curl_url_set(url, CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (set != CURLUE_OK) {
        std::string message = curl_url_strerror(set);
        curl_url_cleanup(url);
        return std::unexpected(message);
    }
    Parts parts;
    auto take = [&](CURLUPart part, std::string& out) {
        char* value = nullptr;
        if (curl_url_get(url, part, &value, 0) == CURLUE_OK && value != nullptr) out = value;
        curl_free(value);
    };
    take(CURLUPART_SCHEME, parts.scheme);
    take(CURLUPART_HOST, parts.host);
    take(CURLUPART_PORT, parts.port);
    take(CURLUPART_PATH, parts.path);
    take(CURLUPART_QUERY, parts.query);
    curl_url_cleanup(url);
    parts.scheme = lower(parts.scheme);
    parts.host = lower(parts.host);
    return parts;
}

bool loopback(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

std::string origin_of(const Parts& parts) {
    std::string origin = parts.scheme + "://" + parts.host;
    if (!parts.port.empty()) origin += ":" + parts.port;
    return origin;
}

}  // namespace

// One connection pool shared by the requests of an Api.
struct Api::Transport {
    Transport() {
        ensure_curl();
        share = curl_share_init();
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Transport::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Transport::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    ~Transport() { curl_share_cleanup(share); }
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<Transport*>(self)->mutexes[static_cast<std::size_t>(data) % 8].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<Transport*>(self)->mutexes[static_cast<std::size_t>(data) % 8].unlock();
    }

    CURLSH* share = nullptr;
    std::mutex mutexes[8];
};

namespace {

struct Exchange {
    std::string body;
    bool too_large = false;
    std::optional<std::string> retry_after;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const size_t n = size * count;
    if (exchange->body.size() + n > kReplyCap) {
        exchange->too_large = true;
        return 0;
    }
    exchange->body.append(data, n);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && lower(line.substr(0, colon)) == "retry-after") {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
        exchange->retry_after = std::string(value);
    }
    if (line.rfind("HTTP/", 0) == 0) exchange->retry_after.reset();  // a new answer's headers begin
    return n;
}

enum class Phase { Answered, ConnectFailed, TransportFailed, Cancelled, TooLarge };

struct Outcome {
    Phase phase = Phase::TransportFailed;
    Answer answer;
    std::string failure;
};

Outcome perform(CURLSH* share, std::string_view method, const std::string& url,
                std::optional<std::string_view> authorization, std::optional<std::string_view> body,
                std::string_view content_type, const std::atomic<bool>& cancel) {
    Outcome outcome;
    Exchange exchange;
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    std::string auth_header;
    if (authorization) {
        auth_header = fmt::format("Authorization: Bearer {}", *authorization);
        headers = curl_slist_append(headers, auth_header.c_str());
    }
    const std::string type_header = fmt::format("Content-Type: {}", content_type);
    if (body) headers = curl_slist_append(headers, type_header.c_str());
    headers = curl_slist_append(headers, "Expect:");
    const std::string method_text(method);

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(kUserAgent).c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 15000L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 120000L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        const std::string_view payload = body.value_or(std::string_view{});
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, payload.data() != nullptr ? payload.data() : "");
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method_text.c_str());
    }

    CURLM* multi = curl_multi_init();
    curl_multi_add_handle(multi, easy);
    CURLcode result = CURLE_OK;
    bool finished = false;
    // Looked at every 50 ms at the latest, so a raised flag stops the request quickly.
    while (!finished) {
        if (cancel.load()) {
            outcome.phase = Phase::Cancelled;
            break;
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                finished = true;
            }
        }
        if (!finished) curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    if (finished) {
        if (result == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            outcome.phase = Phase::Answered;
            outcome.answer.status = static_cast<std::uint16_t>(status);
            outcome.answer.body = std::move(exchange.body);
            outcome.answer.retry_after = std::move(exchange.retry_after);
        } else if (exchange.too_large) {
            outcome.phase = Phase::TooLarge;
        } else {
            curl_off_t connected = 0;
            curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
            const bool connect_phase = result == CURLE_COULDNT_CONNECT || result == CURLE_COULDNT_RESOLVE_HOST ||
                                       result == CURLE_COULDNT_RESOLVE_PROXY ||
                                       (result == CURLE_OPERATION_TIMEDOUT && connected == 0);
            outcome.phase = connect_phase ? Phase::ConnectFailed : Phase::TransportFailed;
            // curl's own short description: it never carries the address.
            outcome.failure = curl_easy_strerror(result);
        }
    }
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    return outcome;
}

}  // namespace

std::string ApiError::display() const {
    switch (kind) {
        case Kind::Network: return "gallery.network: " + text;
        case Kind::Server: return fmt::format("gallery.server.{}: HTTP {}", text, status);
        case Kind::Protocol: return "gallery.protocol: " + text;
        case Kind::Keychain: return "gallery.keychain: " + text;
        case Kind::Cancelled: return "gallery.cancelled: stopped";
    }
    return {};
}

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

std::optional<std::uint64_t> retry_after(std::string_view header) {
    for (const char c : header)
        if (!(c == '\t' || (c >= 32 && c <= 126))) return std::nullopt;
    std::string_view text = trim(header);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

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
    auto parts = parse_url(trim(address));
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
    auto parts = parse_url(trim(address));
    if (!parts) return std::unexpected(ApiError::protocol("server address: " + parts.error()));
    const bool https = parts->scheme == "https" && !parts->host.empty();
    const bool local_http = parts->scheme == "http" && loopback(parts->host);
    if (!https && !local_http) return std::unexpected(ApiError::protocol("server address: https only"));
    Api api;
    api.origin_ = origin_of(*parts);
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
    auto parts = parse_url(url);
    if (!parts) return false;
    return origin_of(*parts) == origin_ && parts->path.rfind("/v1/upload/", 0) == 0 &&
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
        Outcome outcome = perform(transport_->share, method, url, authorization, body, content_type, cancel);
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
