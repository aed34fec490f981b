#include "t1/client.hpp"

#include <algorithm>

#include <curl/curl.h>
#include <fmt/format.h>

#include "json/parse.hpp"

namespace folio_harbor::t1::client {

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};
void ensure_curl() { static const CurlGlobal global; }

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

struct UrlParts {
    std::string scheme, host, port;
};

std::expected<UrlParts, std::string> parse_url(std::string_view text) {
    ensure_curl();
    CURLU* url = curl_url();
    const std::string owned(text);
    const CURLUcode set = curl_url_set(url, CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (set != CURLUE_OK) {
        std::string message = curl_url_strerror(set);
        curl_url_cleanup(url);
        return std::unexpected(message);
    }
    UrlParts parts;
    auto take = [&](CURLUPart part, std::string& out) {
        char* value = nullptr;
        if (curl_url_get(url, part, &value, 0) == CURLUE_OK && value != nullptr) out = value;
        curl_free(value);
    };
    take(CURLUPART_SCHEME, parts.scheme);
    take(CURLUPART_HOST, parts.host);
    take(CURLUPART_PORT, parts.port);
    curl_url_cleanup(url);
    parts.scheme = lower(parts.scheme);
    parts.host = lower(parts.host);
    return parts;
}

bool loopback_host(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

struct Exchange {
    Reply reply;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const size_t n = size * count;
    if (exchange->reply.body.size() + n > kReplyCap) {
        exchange->reply.body_cut = true;
        return 0;
    }
    exchange->reply.body.append(data, n);
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const size_t n = size * count;
    const std::string_view line(data, n);
    if (line.rfind("HTTP/", 0) == 0) exchange->reply.retry_after.reset();
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && !exchange->reply.retry_after &&
        lower(line.substr(0, colon)) == "retry-after") {
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
        exchange->reply.retry_after = std::string(value);
    }
    return n;
}

template <class T, class F>
std::expected<T, std::string> read_body(std::string_view body, F&& each) {
    auto parsed = json::parse_refusing_duplicate_keys(body);
    if (!parsed) return std::unexpected(std::string("body"));
    T out{};
    if (!each(*parsed, out)) return std::unexpected(std::string("body"));
    return out;
}

}  // namespace

bool is_loopback(std::string_view address) {
    auto parts = parse_url(trim(address));
    return parts && loopback_host(parts->host);
}

std::optional<std::uint64_t> retry_after(std::string_view header) {
    for (const char c : header)
        if (!(c == '\t' || (c >= 32 && c <= 126))) return std::nullopt;
    std::string_view text = trim(header);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::expected<Reply, ServiceFailure> ok(Reply reply) {
    if (reply.status >= 200 && reply.status <= 299) return reply;
    ServiceFailure failure;
    failure.status = reply.status;
    if (reply.retry_after) failure.retry_after = retry_after(*reply.retry_after);
    if (!reply.body_cut)
        if (auto parsed = json::parse_refusing_duplicate_keys(reply.body)) {
            const json::Value* error = nullptr;
            if (parsed->is_object())
                error = parsed->find("error");
            else if (const auto* a = parsed->as_array(); a != nullptr && a->size() == 1)
                error = &(*a)[0];
            if (error != nullptr && error->is_string()) {
                const std::string& code = *error->as_string();
                const bool sound = code.size() <= 40 && std::all_of(code.begin(), code.end(), [](char c) {
                                       return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                                   });
                if (sound) failure.code = code;
            }
        }
    return std::unexpected(failure);
}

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
        if (profile != nullptr && !profile->is_null()) {
            if (!profile->is_string()) return false;
            out.profile = *profile->as_string();
        }
        return true;
    });
}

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
        if (more != nullptr) {
            if (!more->is_bool()) return false;
            out.more = *more->as_bool();
        }
        return true;
    });
}

std::expected<Client, std::string> Client::make(std::string_view base) {
    auto parts = parse_url(trim(base));
    if (!parts) return std::unexpected("t1.address: " + parts.error());
    const bool https = parts->scheme == "https" && !parts->host.empty();
    const bool local_http = parts->scheme == "http" && loopback_host(parts->host);
    if (!https && !local_http) return std::unexpected(std::string("t1.address: https only"));
    Client client;
    client.origin_ = parts->scheme + "://" + parts->host;
    if (!parts->port.empty()) client.origin_ += ":" + parts->port;
    return client;
}

std::expected<Reply, NoReply> Client::send(std::string_view method, std::string_view path,
                                           std::optional<std::string_view> authorization,
                                           std::optional<std::string_view> body) const {
    ensure_curl();
    Exchange exchange;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return std::unexpected(NoReply{"no transfer handle"});
    curl_slist* headers = nullptr;
    std::string auth_header;
    if (authorization) {
        auth_header = fmt::format("authorization: T1 {}", *authorization);
        headers = curl_slist_append(headers, auth_header.c_str());
    }
    if (body) headers = curl_slist_append(headers, "content-type: application/json");
    headers = curl_slist_append(headers, "Expect:");
    const std::string url = origin_ + std::string(path);
    const std::string method_text(method);

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Corvane");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 10000L);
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
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method_text.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method_text.c_str());
    }
    const CURLcode result = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    exchange.reply.status = static_cast<std::uint16_t>(status);
    if (result == CURLE_OK) return std::move(exchange.reply);
    // A reply whose status line came but whose body was cut or too large is still a reply.
    if (status != 0 && (exchange.reply.body_cut || result == CURLE_WRITE_ERROR || result == CURLE_PARTIAL_FILE ||
                        result == CURLE_RECV_ERROR || result == CURLE_OPERATION_TIMEDOUT)) {
        exchange.reply.body_cut = true;
        return std::move(exchange.reply);
    }
    // curl's own short description: it never carries the address.
    return std::unexpected(NoReply{curl_easy_strerror(result)});
}

std::expected<StatusBody, Failure> Client::status() const {
    auto reply = send("GET", "/v1/t1/status", std::nullopt, std::nullopt);
    if (!reply) return std::unexpected(Failure(reply.error()));
    if (reply->status == 404) return StatusBody{false, std::nullopt};
    auto good = ok(std::move(*reply));
    if (!good) return std::unexpected(Failure(good.error()));
    if (good->body_cut) return std::unexpected(Failure(BadBody{}));
    auto body = parse_status(good->body);
    if (!body) return std::unexpected(Failure(BadBody{}));
    return *body;
}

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

std::expected<void, Failure> Client::put(std::string_view path, std::string_view token, std::string_view body) const {
    auto reply = send("PUT", path, token, body);
    if (!reply) return std::unexpected(Failure(reply.error()));
    auto good = ok(std::move(*reply));
    if (!good) return std::unexpected(Failure(good.error()));
    return {};
}

}  // namespace folio_harbor::t1::client
