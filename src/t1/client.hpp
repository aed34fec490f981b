#pragma once

// The only way to the culling-data service: https (plain http only to a loopback host), the
// User-Agent "Corvane", one 10 s limit per request, no redirects, replies capped at 64 KiB
// before the strict parse. No address, token or body appears in an error text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "t1/t1_error.hpp"

namespace folio_harbor::t1::client {

inline constexpr std::size_t kReplyCap = 64u * 1024;

struct Reply {
    std::uint16_t status = 0;
    std::string body;
    bool body_cut = false;                   // the body was larger than the cap or broke off
    std::optional<std::string> retry_after;  // the first Retry-After header, raw
};

struct ServiceFailure {
    std::uint16_t status = 0;
    std::string code;
    std::optional<std::uint64_t> retry_after;
    friend bool operator==(const ServiceFailure&, const ServiceFailure&) = default;
};

// Why a request failed: no reply at all, the service refused, or its 2xx body was unusable.
struct NoReply {
    std::string text;
};
struct BadBody {};
struct BadAddress {};
using Failure = std::variant<NoReply, ServiceFailure, BadBody, BadAddress>;

struct StatusBody {
    bool enabled = false;
    std::optional<std::string> profile;
    [[nodiscard]] bool full() const { return profile && *profile == "full"; }
};

struct DeleteBody {
    std::uint64_t deleted = 0;
    bool more = false;
};

// Whole seconds of a Retry-After header; dates, fractions, signs other than a leading "+" and
// overflows give none.
[[nodiscard]] std::optional<std::uint64_t> retry_after(std::string_view header);
// The reply when it is 2xx, else the service's failure (its code only when it is 1-40 bytes of
// a-z, 0-9 and "_").
[[nodiscard]] std::expected<Reply, ServiceFailure> ok(Reply reply);

[[nodiscard]] std::expected<StatusBody, std::string> parse_status(std::string_view body);
[[nodiscard]] std::expected<DeleteBody, std::string> parse_delete(std::string_view body);

class Client {
public:
    // Fails with an address error.
    [[nodiscard]] static std::expected<Client, T1Error> make(std::string_view base);

    [[nodiscard]] std::expected<StatusBody, Failure> status() const;
    [[nodiscard]] std::expected<DeleteBody, Failure> remove(std::string_view token) const;
    // One PUT of a package part; the reply judged by `ok`.
    [[nodiscard]] std::expected<void, Failure> put(std::string_view path, std::string_view token,
                                                   std::string_view body) const;

    // scheme://host[:port]
    [[nodiscard]] const std::string& origin() const { return origin_; }

    // The raw exchange; no reply gives NoReply.
    [[nodiscard]] std::expected<Reply, NoReply> send(std::string_view method, std::string_view path,
                                                     std::optional<std::string_view> authorization,
                                                     std::optional<std::string_view> body) const;

private:
    std::string origin_;
};

}  // namespace folio_harbor::t1::client
