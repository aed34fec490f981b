#pragma once

// The one-shot HTTP listener on 127.0.0.1 that the browser returns to after signing in. It
// accepts GET /corvane/callback with a one-time code or the service's refusal, answers with a
// short bilingual page, and gives every other request "404 Not Found". Peers that are not on
// the loopback interface are closed unread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "account/account_error.hpp"

namespace folio_harbor::account::loopback {

using Clock = std::chrono::steady_clock;
using Now = std::function<Clock::time_point()>;

struct Code {
    std::string code;
};
struct Cancelled {};
struct TimedOut {};
struct Refused {
    std::string reason;
};
struct IoFailure {
    std::string description;
};
using Outcome = std::variant<Code, Cancelled, TimedOut, Refused, IoFailure>;

class Listener {
public:
    // Binds 127.0.0.1 on a port the system chooses; "account.listener: …" on failure.
    [[nodiscard]] static std::expected<Listener, AccountError> bind_in(std::string language);

    Listener(Listener&& other) noexcept;
    Listener& operator=(Listener&& other) noexcept;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    ~Listener();

    [[nodiscard]] std::uint16_t port() const { return port_; }
    // Serves connections one at a time until a valid callback, the cancel flag or the deadline.
    [[nodiscard]] Outcome wait(const std::atomic<bool>& cancel, Clock::time_point deadline,
                               const Now& now = Clock::now);

private:
    Listener() = default;
    void serve(int connection, std::optional<Outcome>& done);

    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::string language_;
};

// "/corvane/callback?code=" and exactly 26 characters of a-z and 2-7.
[[nodiscard]] std::optional<std::string> parse_code(std::string_view target);
// "/corvane/callback?error=" and one of beta_full, daily_budget, region_closed.
[[nodiscard]] std::optional<std::string> parse_refusal(std::string_view target);
// The return page: the texts in the page language (Turkish for English), then in English.
[[nodiscard]] std::string page(std::string_view language, bool success);
// Sends one whole response; a failed send only stops it.
void reply(int connection, std::string_view status_line, std::string_view content_type, std::string_view body);

}  // namespace folio_harbor::account::loopback
