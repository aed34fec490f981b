#pragma once

// The HTTP plumbing the service clients share: addresses taken apart by libcurl's URL
// parser, the loopback rule, the Retry-After number, and one exchange on an easy handle
// (headers, method and body, time limits, a body read up to a cap or handed to a sink,
// optionally stopped from outside). What a status or a failure means is left to each
// client. libcurl itself stays behind this module.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folio_harbor::platform::http {

struct UrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case
    std::string port;
    std::string path;
    std::string query;
};

// Which schemes the parser takes: any well-formed one, or only those libcurl speaks.
enum class Schemes { Any, Supported };

// An absolute address in its parts, or the parser's own short message.
[[nodiscard]] std::expected<UrlParts, std::string> parse_url(std::string_view text, Schemes schemes = Schemes::Any);
// "scheme://host[:port]".
[[nodiscard]] std::string origin_of(const UrlParts& parts);
// `reference` resolved against `base` and written out whole, or the parser's own message.
[[nodiscard]] std::expected<std::string, std::string> resolve(std::string_view base, std::string_view reference);
// localhost, 127.0.0.1 or [::1] (as the parser writes hosts).
[[nodiscard]] bool is_loopback_host(std::string_view host);
// Whether an address may replace a service address: http or https whose host, as the URL
// parser reads it, is loopback, with no user name or password (which would hide the real
// host from a reader: "http://localhost:1@203.0.113.9/"), no fragment, and no blank,
// control character or backslash (which other parsers read differently).
[[nodiscard]] bool is_loopback_address(std::string_view address);

// The seconds of a Retry-After header given as a number: printable ASCII (and tabs), blanks
// around it, an optional "+", then digits (at most `max_digits` of them) whose value fits
// 64 bits; nullopt for anything else (a date among it).
[[nodiscard]] std::optional<std::uint64_t> retry_after_seconds(std::string_view header,
                                                               std::size_t max_digits = SIZE_MAX);

// Connections and name lookups kept between the requests of one client, on any thread.
class ConnectionShare {
public:
    ConnectionShare();
    ~ConnectionShare();
    ConnectionShare(const ConnectionShare&) = delete;
    ConnectionShare& operator=(const ConnectionShare&) = delete;

    struct State;
    [[nodiscard]] State& state() const { return *state_; }

private:
    std::unique_ptr<State> state_;
};

// Which of several Retry-After headers of one answer counts.
enum class RetryAfterHeader { First, Last };

// Hands a piece of the body on: false stops the transfer (a write failure). The answer's
// declared length is given when known.
using BodySink = std::function<bool(std::string_view piece, std::optional<std::uint64_t> length)>;

struct Request {
    std::string_view method = "GET";
    std::string url;
    std::string_view user_agent;
    // Whole header lines ("Name: value"); "Expect:" is always added after them.
    std::vector<std::string> headers;
    // Sent for any method but GET; without it other methods send no body.
    std::optional<std::string_view> body;
    std::optional<std::chrono::milliseconds> connect_limit;
    std::optional<std::chrono::milliseconds> time_limit;
    // The body is kept up to this many bytes; one more stops the transfer as cut.
    std::size_t body_cap = std::size_t{1} << 20;
    // With a sink the body goes there instead, and the cap does not apply.
    BodySink sink;
    // Only the head is wanted: the transfer stops at the first byte of the body.
    bool head_only = false;
    RetryAfterHeader retry_after = RetryAfterHeader::Last;
    // Redirects followed (up to five, each to https only); answers of 400 and up fail.
    bool follow_https_redirects = false;
    bool fail_on_error_status = false;
    const ConnectionShare* share = nullptr;
    // A connection of its own, closed afterwards. libcurl resends a request by itself when a
    // kept connection closes before any answer, which a request that must not be repeated
    // (the service may have acted on it) can never allow.
    bool fresh_connection = false;
    // Asked before each round of at most `tick`: true ends the transfer as stopped.
    std::function<bool()> stop;
    std::chrono::milliseconds tick{50};
};

// How a transfer ended.
enum class Ending {
    Done,
    Stopped,          // `stop` said so
    NoHandle,         // libcurl could not start a transfer
    CouldNotResolve,  // the host or the proxy
    CouldNotConnect,
    TimedOut,
    WriteStopped,  // the body was cut at the cap, the sink refused it, or only the head was read
    PartialBody,
    ReceiveFailed,
    HttpError,  // an error status with fail_on_error_status
    Other,
};

struct Response {
    Ending ending = Ending::Other;
    // libcurl's short description of the ending; it never carries the address.
    std::string message;
    std::uint16_t status = 0;  // 0 when no status line came
    std::string body;
    bool body_cut = false;
    std::optional<std::string> retry_after;  // the raw header
    bool connected = false;                  // a connection was made
};

[[nodiscard]] Response perform(const Request& request);

}  // namespace folio_harbor::platform::http
