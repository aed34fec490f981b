/*
 * Waits on a loopback port for the browser to return from sign-in and takes the code or the
 * refusal from the request's address. bind_in opens the socket on a port chosen by the system, the
 * caller puts that port in the start address, and wait then accepts connections one at a time and
 * passes them to serve. A request that is not a valid callback gets a 404 and the waiting goes on.
 * The Listener owns its socket and closes it when destroyed.
 */
#include "account/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "i18n/i18n.hpp"
#include "text/quote.hpp"

namespace folio_harbor::account::loopback {
namespace {

// Tested before each read, so the buffer can pass it by less than one chunk: at 8191 bytes another
// read of up to 1024 is still made.
constexpr std::size_t kRequestCap = 8191;
constexpr std::string_view kCallback = "/corvane/callback?";

std::string system_text(int error) { return std::strerror(error); }

// Capital letters and the digits 0, 1, 8 and 9 are refused.
bool base32(char c) { return (c >= 'a' && c <= 'z') || (c >= '2' && c <= '7'); }

std::string escape(std::string_view text) { return text::escaped_for_markup(text); }

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string valid_utf8(std::string_view bytes) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // The high bits of the lead byte give the sequence length: 110 means 2, 1110 means 3,
        // 11110 means 4. A stray continuation byte gives 0 and counts as invalid.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        bool ok = n > 0 && i + n <= bytes.size();
        for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 2;
        if (ok) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so a valid character right after a bad byte is kept. A
            // sequence cut off after E2 82 becomes two replacement characters.
            ++i;
        }
    }
    return out;
}

// For IPv4 the whole 127 block counts, not just one address. Any other address family is refused.
bool loopback_peer(const sockaddr_storage& peer) {
    if (peer.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (peer.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
        return IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
    }
    return false;
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a connection closed by the browser into an error return; otherwise
        // SIGPIPE could end the whole process. A send may take only part of the bytes, so the loop
        // goes on with the rest.
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

// The length must match exactly: 23 characters of prefix plus 26 of code make 49. Another
// parameter after the code therefore fails the match instead of being ignored.
std::optional<std::string> parse_code(std::string_view target) {
    constexpr std::string_view prefix = "/corvane/callback?code=";
    if (target.size() != prefix.size() + 26 || target.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view code = target.substr(prefix.size());
    for (const char c : code)
        if (!base32(c)) return std::nullopt;
    return std::string(code);
}

// Only these three reasons are passed on, so no free text from the request reaches the caller. Any
// other reason reads as no callback at all, and the wait continues.
std::optional<std::string> parse_refusal(std::string_view target) {
    constexpr std::string_view prefix = "/corvane/callback?error=";
    if (target.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view reason = target.substr(prefix.size());
    if (reason == "beta_full" || reason == "daily_budget" || reason == "region_closed") return std::string(reason);
    return std::nullopt;
}

std::string page(std::string_view language, bool success) {
    std::string_view lang = i18n::language_from_code(language);
    // English is always the second block, so an English or unknown language gets Turkish as the
    // first one instead of the same text twice.
    if (lang.empty() || lang == "en") lang = "tr";
    const std::string_view title_key = success ? "signIn.returnPage.doneTitle" : "signIn.returnPage.refusedTitle";
    const std::string_view body_key = success ? "signIn.returnPage.doneBody" : "signIn.returnPage.refusedBody";
    auto block = [&](std::string_view code, std::string_view style) {
        return fmt::format("<h1 lang=\"{0}\"{1}>{2}</h1><p lang=\"{0}\">{3}</p>", code, style,
                           escape(i18n::text(code, title_key)), escape(i18n::text(code, body_key)));
    };
    // Doubled braces are fmt's spelling of a single brace in the style sheet. The texts are
    // already escaped in the blocks.
    return fmt::format(
        "<!DOCTYPE html><html lang=\"{}\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\"><title>Corvane</title><style>"
        "body{{font:16px -apple-system,system-ui,sans-serif;display:grid;place-items:center;min-height:90vh;"
        "margin:0;color:#1d1d1f;background:#f5f5f7}}main{{text-align:center;padding:24px}}"
        "h1{{font-size:22px;margin:0 0 8px}}p{{margin:4px 0;color:#515154}}"
        "</style></head><body><main>{}{}</main></body></html>",
        lang, block(lang, ""), block("en", " style=\"margin-top:24px\""));
}

// The policy blocks everything but inline styles, which the page needs, so a script or outside
// image added to it would not load. The callback address holds the code, hence no caching and no
// referrer. Content-Length counts bytes, and a failed send is not reported.
void reply(int connection, std::string_view status_line, std::string_view content_type, std::string_view body) {
    const std::string head = fmt::format(
        "HTTP/1.1 {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\n"
        "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"
        "Referrer-Policy: no-referrer\r\nConnection: close\r\n\r\n",
        status_line, content_type, body.size());
    if (send_all(connection, head)) (void)send_all(connection, body);
}

// On an early return the local Listener's destructor closes the socket; the error text is built
// from errno before that happens.
std::expected<Listener, AccountError> Listener::bind_in(std::string language) {
    Listener listener;
    listener.language_ = std::move(language);
    listener.fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener.fd_ < 0) return std::unexpected(AccountError{AccountError::Kind::Listener, system_text(errno)});
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    address.sin_port = 0;
    if (::bind(listener.fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.fd_, 16) != 0)
        return std::unexpected(AccountError{AccountError::Kind::Listener, system_text(errno)});
    const int flags = ::fcntl(listener.fd_, F_GETFL);
    // Without O_NONBLOCK, accept4 in wait would block until a connection came, and neither cancel
    // nor the deadline would be noticed.
    if (flags < 0 || ::fcntl(listener.fd_, F_SETFL, flags | O_NONBLOCK) != 0)
        return std::unexpected(AccountError{AccountError::Kind::Listener, system_text(errno)});
    socklen_t size = sizeof address;
    if (::getsockname(listener.fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return std::unexpected(AccountError{AccountError::Kind::Listener, system_text(errno)});
    listener.port_ = ntohs(address.sin_port);
    return listener;
}

// The source gives up its descriptor and holds -1, so only one object closes the socket.
Listener::Listener(Listener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(other.port_), language_(std::move(other.language_)) {}

Listener& Listener::operator=(Listener&& other) noexcept {
    if (this != &other) {
        // The socket held so far must be closed first, or its descriptor would leak.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        port_ = other.port_;
        language_ = std::move(other.language_);
    }
    return *this;
}

Listener::~Listener() {
    if (fd_ >= 0) ::close(fd_);
}

// Reads one request and answers it. Only a valid code or a known refusal sets the outcome; a stray
// request, such as one for an icon, leaves it empty and the wait goes on.
void Listener::serve(int connection, std::optional<Outcome>& done) {
    const int flags = ::fcntl(connection, F_GETFL);
    // The receive timeout below needs a blocking socket; a non-blocking one would give up at once
    // when no bytes are there yet.
    if (flags >= 0) (void)::fcntl(connection, F_SETFL, flags & ~O_NONBLOCK);
    // Two seconds for the whole request, so a client dripping bytes cannot hold the listener.
    const auto until = Clock::now() + std::chrono::seconds(2);
    std::string received;
    char chunk[1024];
    while (received.find("\r\n\r\n") == std::string::npos && received.size() <= kRequestCap) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(until - Clock::now()).count();
        // Must come before the timeout is set, because a zero timeval means no timeout and recv
        // could wait forever.
        if (left <= 0) break;
        // Each read gets only what remains of the two seconds: 1,500,000 microseconds become 1
        // second and 500,000 microseconds.
        timeval limit{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
        (void)::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        // End of stream, timeout and errors all end the reading, but what has arrived is still
        // parsed.
        if (got <= 0) break;
        received.append(chunk, static_cast<std::size_t>(got));
    }
    // The views below point into this string, so it must live until the end of the method.
    const std::string text = valid_utf8(received);
    std::string_view line = std::string_view(text).substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // For "GET /x HTTP/1.1" this gives method GET, target /x and version HTTP/1.1. Without a space
    // the whole line is the method, and the target and version stay empty.
    const auto first = line.find(' ');
    const std::string_view method = line.substr(0, first);
    std::string_view target, version;
    if (first != std::string_view::npos) {
        const std::string_view rest = line.substr(first + 1);
        const auto second = rest.find(' ');
        target = rest.substr(0, second);
        if (second != std::string_view::npos) {
            const std::string_view after = rest.substr(second + 1);
            version = after.substr(0, after.find(' '));
        }
    }
    if (method == "GET" && version.rfind("HTTP/1.", 0) == 0) {
        if (auto code = parse_code(target)) {
            // The page is sent before the outcome is set, since the connection is closed once this
            // returns. If sending fails, the code still counts.
            reply(connection, "200 OK", "text/html; charset=utf-8", page(language_, true));
            done = Code{std::move(*code)};
            return;
        }
        if (auto reason = parse_refusal(target)) {
            reply(connection, "200 OK", "text/html; charset=utf-8", page(language_, false));
            done = Refused{std::move(*reason)};
            return;
        }
    }
    reply(connection, "404 Not Found", "text/plain; charset=utf-8", "Not found");
}

// Cancel is looked at before the deadline, so it wins when both apply. Neither is looked at while
// serve runs. The given clock governs the deadline only; serve keeps its two seconds by the real
// clock.
Outcome Listener::wait(const std::atomic<bool>& cancel, Clock::time_point deadline, const Now& now) {
    for (;;) {
        if (cancel.load()) return Cancelled{};
        if (now() >= deadline) return TimedOut{};
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int connection = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
        if (connection < 0) {
            // These errors mean that no connection is ready, a signal came, or a client left
            // before it was accepted, so the loop goes on. Any other error ends the wait.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
                // Idle: wake for the next connection at once, and look at the flag every 50 ms.
                pollfd waiting{fd_, POLLIN, 0};
                (void)::poll(&waiting, 1, 50);
                continue;
            }
            return IoFailure{system_text(errno)};
        }
        std::optional<Outcome> done;
        // A peer that is not on loopback is closed without an answer.
        if (loopback_peer(peer)) serve(connection, done);
        ::close(connection);
        if (done) return std::move(*done);
    }
}

}  // namespace folio_harbor::account::loopback
