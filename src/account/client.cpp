#include "account/client.hpp"

#include <algorithm>
#include <thread>

#include <curl/curl.h>
#include <fmt/format.h>

#include "json/parse.hpp"
#include "json/write.hpp"

namespace folio_harbor::account::client {
namespace {

constexpr std::size_t kAnswerCap = 1u << 20;
constexpr std::string_view kUserAgent = "Corvane/0.9.3";
constexpr auto kRequestLimit = std::chrono::seconds(60);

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

struct Exchange {
    std::string body;
    bool too_large = false;
    bool head_only = false;
    std::optional<std::string> retry_after;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const size_t n = size * count;
    if (exchange->head_only) return 0;  // the head is all the caller wants
    if (exchange->body.size() + n > kAnswerCap) {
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
    if (line.rfind("HTTP/", 0) == 0) exchange->retry_after.reset();  // a new answer's head begins
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && lower(line.substr(0, colon)) == "retry-after") {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
        exchange->retry_after = std::string(value);
    }
    return n;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string error_code(const json::Value& body) {
    if (const json::Value* error = body.find("error"); error != nullptr && error->is_string()) {
        const std::string& text = *error->as_string();
        const bool sound = !text.empty() && text.size() <= 40 && std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || c == '_';
        });
        if (sound) return text;
    }
    return "http";
}

std::optional<std::uint64_t> retry_after(std::string_view header) {
    for (const char c : header)
        if (!(c == '\t' || (c >= 32 && c <= 126))) return std::nullopt;
    while (!header.empty() && is_blank(header.front())) header.remove_prefix(1);
    while (!header.empty() && is_blank(header.back())) header.remove_suffix(1);
    if (!header.empty() && header.front() == '+') header.remove_prefix(1);
    if (header.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : header) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string network(std::string_view description) { return fmt::format("account.network: {}", description); }

void sleep_seconds(std::chrono::seconds seconds) { std::this_thread::sleep_for(seconds); }

std::optional<std::uint64_t> Answer::brake_wait() const {
    if (status != 429) return std::nullopt;
    const std::string code = error_code(body);
    if (code != "http" && code != "rate_limited") return std::nullopt;
    const std::uint64_t wait = retry_after.value_or(10);
    if (wait > 60) return std::nullopt;
    return wait;
}

std::string Answer::error() const {
    const std::string code = error_code(body);
    if (status == 401) {
        if (code == "reauth_required") return "account.reauth_required: sign in again";
        return "account.signed_out: the session ended";
    }
    if (status == 403 && code == "account_suspended") return "account.suspended: the account is suspended";
    return fmt::format("account.server.{}: HTTP {}", code, status);
}

Client::Client(std::string base) : base_(std::move(base)) {}

std::expected<std::string, std::string> Client::resolve(std::string_view path) const {
    ensure_curl();
    CURLU* url = curl_url();
    const std::string path_text(path);
    CURLUcode code = curl_url_set(url, CURLUPART_URL, base_.c_str(), 0);
    if (code == CURLUE_OK) code = curl_url_set(url, CURLUPART_URL, path_text.c_str(), 0);
    char* whole = nullptr;
    if (code == CURLUE_OK) code = curl_url_get(url, CURLUPART_URL, &whole, 0);
    std::expected<std::string, std::string> result =
        code == CURLUE_OK ? std::expected<std::string, std::string>(std::string(whole))
                          : std::unexpected(fmt::format("account.protocol: {}", curl_url_strerror(code)));
    curl_free(whole);
    curl_url_cleanup(url);
    return result;
}

std::expected<Client::Raw, std::string> Client::perform(std::string_view method, const std::string& url,
                                                        std::optional<std::string_view> body,
                                                        std::optional<std::string_view> token,
                                                        std::chrono::milliseconds time_limit, bool head_only) const {
    ensure_curl();
    Exchange exchange;
    exchange.head_only = head_only;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return std::unexpected(network("the HTTP client could not start"));
    curl_slist* headers = nullptr;
    std::string auth_header;
    if (token) {
        auth_header = fmt::format("Authorization: Bearer {}", *token);
        headers = curl_slist_append(headers, auth_header.c_str());
    }
    if (body) headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Expect:");
    const std::string method_text(method);
    const std::string agent(kUserAgent);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min<std::int64_t>(time_limit.count(), 15000)));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count()));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->data());
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method_text.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method_text.c_str());
        if (method == "POST" || method == "PATCH") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
        }
    }
    const CURLcode result = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    const bool head_read = head_only && result == CURLE_WRITE_ERROR && status != 0;
    if (result != CURLE_OK && !head_read) {
        if (exchange.too_large) return std::unexpected(std::string("account.protocol: answer larger than 1 MiB"));
        if (result == CURLE_OPERATION_TIMEDOUT) return std::unexpected(network("timeout"));
        // curl's own short description: it never carries the address.
        return std::unexpected(network(curl_easy_strerror(result)));
    }
    return Raw{static_cast<std::uint16_t>(status), std::move(exchange.body), std::move(exchange.retry_after)};
}

std::expected<Answer, std::string> call(const Client& client, std::string_view method, std::string_view path,
                                        std::optional<json::Value> body, std::optional<std::string_view> token,
                                        const Sleeper& sleeper) {
    auto url = client.resolve(path);
    if (!url) return std::unexpected(url.error());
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
        if (!wait || retries >= 2) return answer;
        ++retries;
        sleeper(std::chrono::seconds(*wait));
    }
}

}  // namespace folio_harbor::account::client
