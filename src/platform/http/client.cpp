/*
 * Takes addresses apart with libcurl's URL parser and runs single HTTP exchanges on easy handles.
 * perform fills a handle from the Request; while the transfer runs, libcurl calls on_header and
 * on_body, which reach the same Exchange and write into the Response that perform returns. A
 * request with a stop function goes through run_until_stopped, one without through
 * curl_easy_perform, and the resulting curl code becomes an Ending. A ConnectionShare, when the
 * request names one, lends its kept connections and lookups to the handle. Whatever touches
 * libcurl first has to pass ensure_curl.
 */
#include "platform/http/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace folio_harbor::platform::http {

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// The function-local static is built once, even when several threads make the first call together;
// later calls cost only the check.
void ensure_curl() { static const CurlGlobal global; }

// Changes only A to Z, whatever the locale, so the bytes of UTF-8 text stay as they are.
void lower_ascii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The text of one part of a parsed address, empty when it has none.
std::string part_of(CURLU* url, CURLUPart part) {
    std::string out;
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) == CURLUE_OK && value != nullptr) out = value;
    curl_free(value);
    return out;
}

// What both callbacks get as their user pointer. It owns nothing and lives on the stack of
// perform, so it must stay in place until the transfer is over.
struct Exchange {
    const Request* request = nullptr;
    CURL* easy = nullptr;
    Response* response = nullptr;
};

// Returning anything but n makes libcurl end the transfer with CURLE_WRITE_ERROR, which ending_of
// turns into WriteStopped. The head-only stop, a refusing sink and the cap all use this.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const size_t n = size * count;
    const Request& request = *exchange->request;
    Response& response = *exchange->response;
    if (request.head_only) return 0;  // the head is all the caller wants
    if (request.sink) {
        std::optional<std::uint64_t> length;
        // libcurl reports -1 when the answer declares no length; the sink then gets nullopt.
        curl_off_t declared = -1;
        if (curl_easy_getinfo(exchange->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &declared) == CURLE_OK &&
            declared >= 0)
            length = static_cast<std::uint64_t>(declared);
        return request.sink(std::string_view(data, n), length) ? n : 0;
    }
    // A piece that would pass the cap is dropped whole: with a cap of 10, 8 bytes held and a piece
    // of 4, 12 > 10, so the body stays at 8 and is marked cut.
    if (response.body.size() + n > request.body_cap) {
        response.body_cut = true;
        return 0;
    }
    response.body.append(data, n);
    return n;
}

// libcurl hands over one whole line per call, the status line and the closing blank line included.
// Each path returns n, so a header never stops the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    Response& response = *exchange->response;
    const size_t n = size * count;
    const std::string_view line(data, n);
    // Followed redirects and interim answers send several heads through here. Without the reset, a
    // value from an earlier head would pass for the final answer's, and First would even hold on
    // to it.
    if (line.rfind("HTTP/", 0) == 0) response.retry_after.reset();  // a new answer's head begins
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return n;
    // With Last the code falls through, and a later header overwrites the earlier one.
    if (exchange->request->retry_after == RetryAfterHeader::First && response.retry_after) return n;
    std::string name(line.substr(0, colon));
    lower_ascii(name);
    if (name == "retry-after") {
        // Only the line end is cut off: "Retry-After: 120\r\n" is kept as " 120", and
        // retry_after_seconds strips the blank.
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
        response.retry_after = std::string(value);
    }
    return n;
}

// Codes without a case of their own, such as TLS failures or too many redirects, become Other;
// perform still puts libcurl's description in the message.
Ending ending_of(CURLcode code) {
    switch (code) {
        case CURLE_OK: return Ending::Done;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY: return Ending::CouldNotResolve;
        case CURLE_COULDNT_CONNECT: return Ending::CouldNotConnect;
        case CURLE_OPERATION_TIMEDOUT: return Ending::TimedOut;
        case CURLE_WRITE_ERROR: return Ending::WriteStopped;
        case CURLE_PARTIAL_FILE: return Ending::PartialBody;
        case CURLE_RECV_ERROR: return Ending::ReceiveFailed;
        case CURLE_HTTP_RETURNED_ERROR: return Ending::HttpError;
        default: return Ending::Other;
    }
}

// Runs the transfer through a multi handle, asking `stop` before each round: the code it
// ended with, or nullopt when it was stopped.
std::optional<CURLcode> run_until_stopped(CURL* easy, const Request& request) {
    CURLM* multi = curl_multi_init();
    curl_multi_add_handle(multi, easy);
    std::optional<CURLcode> result;
    for (bool finished = false; !finished;) {
        // Asked before the first perform as well, so a stop that is already true ends the exchange
        // before anything is sent.
        if (request.stop()) break;
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            // The multi handle holds just this one transfer, so a DONE message is its own, and the
            // loop ends after it.
            result = message->data.result;
            finished = true;
        }
        // Returns early when a socket has something to do; the tick is only the longest wait, and
        // so bounds how late an idle transfer notices a stop.
        if (!finished) curl_multi_poll(multi, nullptr, 0, static_cast<int>(request.tick.count()), nullptr);
    }
    // The easy handle has to leave the multi handle before either is cleaned up; perform still
    // reads its figures afterwards and then frees it.
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
    return result;
}

}  // namespace

// The text needs a scheme in both modes: "example.com/x" is an error, not a guess at http. Any
// only adds schemes libcurl cannot transfer.
std::expected<UrlParts, std::string> parse_url(std::string_view text, Schemes schemes) {
    ensure_curl();
    CURLU* url = curl_url();
    const std::string owned(text);
    const CURLUcode set =
        curl_url_set(url, CURLUPART_URL, owned.c_str(), schemes == Schemes::Any ? CURLU_NON_SUPPORT_SCHEME : 0);
    if (set != CURLUE_OK) {
        std::string message = curl_url_strerror(set);
        curl_url_cleanup(url);
        return std::unexpected(std::move(message));
    }
    UrlParts parts;
    parts.scheme = part_of(url, CURLUPART_SCHEME);
    parts.host = part_of(url, CURLUPART_HOST);
    parts.port = part_of(url, CURLUPART_PORT);
    parts.path = part_of(url, CURLUPART_PATH);
    parts.query = part_of(url, CURLUPART_QUERY);
    curl_url_cleanup(url);
    // Scheme and host ignore case, so they are lowered for plain comparison; path and query keep
    // their case because there it can matter.
    lower_ascii(parts.scheme);
    lower_ascii(parts.host);
    return parts;
}

std::string origin_of(const UrlParts& parts) {
    std::string origin = parts.scheme + "://" + parts.host;
    if (!parts.port.empty()) origin += ":" + parts.port;
    return origin;
}

std::expected<std::string, std::string> resolve(std::string_view base, std::string_view reference) {
    ensure_curl();
    CURLU* url = curl_url();
    const std::string base_text(base);
    const std::string reference_text(reference);
    CURLUcode code = curl_url_set(url, CURLUPART_URL, base_text.c_str(), 0);
    if (code == CURLUE_OK) code = curl_url_set(url, CURLUPART_URL, reference_text.c_str(), 0);
    char* whole = nullptr;
    if (code == CURLUE_OK) code = curl_url_get(url, CURLUPART_URL, &whole, 0);
    std::expected<std::string, std::string> result = code == CURLUE_OK
                                                         ? std::expected<std::string, std::string>(std::string(whole))
                                                         : std::unexpected(std::string(curl_url_strerror(code)));
    curl_free(whole);
    curl_url_cleanup(url);
    return result;
}

// An exact comparison: the caller lowers the host first, and an IPv6 host keeps its brackets.
bool is_loopback_host(std::string_view host) { return host == "localhost" || host == "127.0.0.1" || host == "[::1]"; }

bool is_loopback_address(std::string_view address) {
    const bool plain = std::none_of(address.begin(), address.end(), [](char c) {
        // Where char is signed, a byte of UTF-8 text such as 0xC3 would be negative and count as a
        // control character; the cast prevents that.
        const auto b = static_cast<unsigned char>(c);
        return b <= 0x20 || b == 0x7F || c == '\\';
    });
    if (address.empty() || !plain) return false;
    ensure_curl();
    CURLU* url = curl_url();
    const std::string owned(address);
    bool sound = curl_url_set(url, CURLUPART_URL, owned.c_str(), 0) == CURLUE_OK;
    if (sound) {
        std::string scheme = part_of(url, CURLUPART_SCHEME);
        std::string host = part_of(url, CURLUPART_HOST);
        lower_ascii(scheme);
        lower_ascii(host);
        sound = (scheme == "http" || scheme == "https") && is_loopback_host(host) &&
                part_of(url, CURLUPART_USER).empty() && part_of(url, CURLUPART_PASSWORD).empty() &&
                part_of(url, CURLUPART_OPTIONS).empty() && part_of(url, CURLUPART_FRAGMENT).empty();
    }
    curl_url_cleanup(url);
    return sound;
}

std::optional<std::uint64_t> retry_after_seconds(std::string_view header, std::size_t max_digits) {
    for (const char c : header)
        if (!(c == '\t' || (c >= 32 && c <= 126))) return std::nullopt;
    while (!header.empty() && is_blank(header.front())) header.remove_prefix(1);
    while (!header.empty() && is_blank(header.back())) header.remove_suffix(1);
    // One plus only: " +120 " gives 120, while "++5" and "+ 5" fail at the digit check below.
    if (!header.empty() && header.front() == '+') header.remove_prefix(1);
    // Counted after trimming, with leading zeros included: for max_digits of 3, "0120" is refused.
    if (header.empty() || header.size() > max_digits) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : header) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned overflow would wrap silently. At
        // 1844674407370955161 a further 5 still fits and gives UINT64_MAX; a further 6 lowers the
        // bound to 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The locks libcurl asks for around shared data, one mutex per kind, so a name lookup does not
// wait for the connection pool. The access mode is ignored: readers lock exclusively too.
struct ConnectionShare::State {
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<State*>(self)->mutexes[static_cast<std::size_t>(data) % 8].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<State*>(self)->mutexes[static_cast<std::size_t>(data) % 8].unlock();
    }

    CURLSH* share = nullptr;
    std::mutex mutexes[8];
};

ConnectionShare::ConnectionShare() : state_(std::make_unique<State>()) {
    ensure_curl();
    CURLSH* share = curl_share_init();
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &State::lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &State::unlock);
    // libcurl keeps this raw pointer for its lock calls. State sits on the heap and the class
    // cannot be copied, so the address holds for the life of the share.
    curl_share_setopt(share, CURLSHOPT_USERDATA, state_.get());
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    state_->share = share;
}

// Runs before state_ is destroyed, because the cleanup may still take the mutexes. The share must
// outlive each perform that uses it.
ConnectionShare::~ConnectionShare() { curl_share_cleanup(state_->share); }

Response perform(const Request& request) {
    ensure_curl();
    Response response;
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        response.ending = Ending::NoHandle;
        return response;
    }
    Exchange exchange{&request, easy, &response};
    curl_slist* headers = nullptr;
    for (const std::string& header : request.headers) headers = curl_slist_append(headers, header.c_str());
    // A header name with nothing after the colon removes the header libcurl would add itself;
    // otherwise a larger body could wait for a "100 Continue" first.
    headers = curl_slist_append(headers, "Expect:");
    // A string_view need not end in a zero byte, which libcurl's string options require.
    const std::string agent(request.user_agent);
    const std::string method(request.method);

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    if (request.share != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, request.share->state().share);
    if (request.fresh_connection) {
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    }
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    if (request.follow_https_redirects) {
        // A redirect may lead to another host, but only over https.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    } else {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    }
    if (request.fail_on_error_status) curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    if (request.connect_limit)
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_limit->count()));
    // libcurl reads 0 as no limit, so a limit of 0 ms does not end the transfer at once.
    if (request.time_limit) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit->count()));
    // Keeps libcurl from using signals for its timeouts, which would not do with transfers on
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.body) {
        // libcurl keeps the pointer: the caller's body outlives the transfer. A null
        // pointer would make it read the body from standard input.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body->data() != nullptr ? request.body->data() : "");
        // POSTFIELDS has already made this a POST; CUSTOMREQUEST only replaces the method word on
        // the request line, and the body is still sent.
        if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    std::optional<CURLcode> result = request.stop ? run_until_stopped(easy, request) : curl_easy_perform(easy);
    if (result) {
        response.ending = ending_of(*result);
        // libcurl's own short description: it never carries the address.
        if (*result != CURLE_OK) response.message = curl_easy_strerror(*result);
    } else {
        response.ending = Ending::Stopped;
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<std::uint16_t>(status);
    // The connect time reads 0 on a reused connection, so bytes of a request sent count too: a
    // request that went out may have reached the service.
    curl_off_t connect_time = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connect_time);
    long request_bytes = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &request_bytes);
    // A reused connection with 180 request bytes sent counts as connected despite a connect time
    // of 0; a failed name lookup leaves both at 0 and does not.
    response.connected = connect_time != 0 || request_bytes > 0;
    curl_easy_cleanup(easy);
    // The handle refers to this list without copying it, so the list is freed only after the
    // handle.
    curl_slist_free_all(headers);
    return response;
}

}  // namespace folio_harbor::platform::http
