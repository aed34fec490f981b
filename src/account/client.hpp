#pragma once

// The account service's request function: one JSON request to a path of the service, short
// rate limits waited out inside the call, and the raw answer handed back. The texts of failed
// answers ("account.…") are formed here too.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_error.hpp"
#include "json/value.hpp"

namespace folio_harbor::account::client {

struct Answer {
    std::uint16_t status{};
    // Null for 204 and for a body that is not JSON.
    json::Value body;
    std::optional<std::uint64_t> retry_after;

    [[nodiscard]] bool success() const { return status >= 200 && status <= 299; }
    // Seconds to wait before sending the same request again (429 only).
    [[nodiscard]] std::optional<std::uint64_t> brake_wait() const;
    // The text of an answer that is not a success.
    [[nodiscard]] AccountError error() const;
};

// The service's error code: a string "error" member of 1 to 40 characters of a-z and "_";
// "http" otherwise.
[[nodiscard]] std::string error_code(const json::Value& body);
// "Retry-After" seconds: visible ASCII or tabs, trimmed, an optional "+", decimal digits.
[[nodiscard]] std::optional<std::uint64_t> retry_after(std::string_view header);
// A network error with the HTTP client's description.
[[nodiscard]] AccountError network(std::string_view description);

// Sleeps that many seconds; tests replace it.
using Sleeper = std::function<void(std::chrono::seconds)>;
void sleep_seconds(std::chrono::seconds seconds);

// The service client: the base address and the HTTP client behind it.
class Client {
public:
    // `base` is the service's address, checked by the caller.
    explicit Client(std::string base);

    [[nodiscard]] const std::string& base() const { return base_; }
    // The path resolved against the base, replacing any path of the base.
    [[nodiscard]] std::expected<std::string, AccountError> resolve(std::string_view path) const;

    struct Raw {
        std::uint16_t status{};
        std::string body;
        std::optional<std::string> retry_after;
    };
    // One exchange. `time_limit` bounds the whole request; with `head_only` the body is not read.
    [[nodiscard]] std::expected<Raw, AccountError> perform(std::string_view method, const std::string& url,
                                                           std::optional<std::string_view> body,
                                                           std::optional<std::string_view> token,
                                                           std::chrono::milliseconds time_limit,
                                                           bool head_only = false) const;

private:
    std::string base_;
};

// The request function: at most three sends when the service asks to slow down.
[[nodiscard]] std::expected<Answer, AccountError> call(const Client& client, std::string_view method,
                                                       std::string_view path, std::optional<json::Value> body,
                                                       std::optional<std::string_view> token,
                                                       const Sleeper& sleeper = sleep_seconds);

}  // namespace folio_harbor::account::client
