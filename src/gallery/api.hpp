#pragma once

// The client of the gallery service: JSON requests with the session token as bearer
// credential, retried with back-off and Retry-After, stoppable through a cancel flag within
// about 50 ms; and the uploads of web copies to their pre-signed addresses. Addresses never
// appear in an error text (pre-signed addresses are credentials).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folio_harbor::gallery::api {

struct ApiError {
    enum class Kind { Network, Server, Protocol, Keychain, Cancelled };
    Kind kind = Kind::Protocol;
    std::string text;        // Network, Protocol, Keychain; the code for Server
    std::uint16_t status{};  // Server

    [[nodiscard]] static ApiError network(std::string text) { return {Kind::Network, std::move(text), 0}; }
    [[nodiscard]] static ApiError server(std::string code, std::uint16_t status) {
        return {Kind::Server, std::move(code), status};
    }
    [[nodiscard]] static ApiError protocol(std::string text) { return {Kind::Protocol, std::move(text), 0}; }
    [[nodiscard]] static ApiError keychain(std::string text) { return {Kind::Keychain, std::move(text), 0}; }
    [[nodiscard]] static ApiError cancelled() { return {Kind::Cancelled, {}, 0}; }

    friend bool operator==(const ApiError&, const ApiError&) = default;
};

enum class Retry { Repeatable, NonRepeatable };

// A flag nothing ever raises.
extern const std::atomic<bool> NEVER;

struct Answer {
    std::uint16_t status{};
    std::string body;
    std::optional<std::string> retry_after;  // the raw header
};

// Waits `delay` unless `cancel` is raised first (looked at every 50 ms); false when cancelled.
using Waiter = std::function<bool(std::chrono::milliseconds delay, const std::atomic<bool>& cancel)>;
bool wait_or_cancel(std::chrono::milliseconds delay, const std::atomic<bool>& cancel);

// Whole seconds of a Retry-After header; the date form and anything else give none.
[[nodiscard]] std::optional<std::uint64_t> retry_after(std::string_view header);
// The service's error code of a failed answer ("http" when it gave no usable one).
[[nodiscard]] ApiError server_error(const Answer& answer);
// Whether the address is on the vendor's production domain.
[[nodiscard]] bool is_product(std::string_view address);
// The back-off after attempt n (1-based): 500 ms, 1 s, 2 s, ...
[[nodiscard]] std::chrono::milliseconds back_off(int attempt);

class Api {
public:
    [[nodiscard]] static std::expected<Api, ApiError> create(std::string_view address);

    // The base as written out by the URL parser, trailing "/" removed.
    [[nodiscard]] const std::string& base() const { return base_; }
    // "/v1/galleries/<id><suffix>" on the base's origin; the id is checked first.
    [[nodiscard]] std::expected<std::string, ApiError> gallery_url(std::string_view id, std::string_view suffix) const;
    // A path on the base's origin ("/v1/usage").
    [[nodiscard]] std::expected<std::string, ApiError> path_url(std::string_view path) const;

    // One request with retries. `body` is compact JSON or none.
    [[nodiscard]] std::expected<Answer, ApiError> send(std::string_view method, const std::string& url,
                                                       std::string_view token, std::optional<std::string_view> body,
                                                       Retry retry, const std::atomic<bool>& cancel) const;

    // A PUT of a web copy to a pre-signed address: no Authorization; refused unless the address
    // is on the base's origin under /v1/upload/. Repeatable.
    [[nodiscard]] std::expected<void, ApiError> upload(const std::string& url, std::string_view bytes,
                                                       const std::atomic<bool>& cancel) const;
    // Whether an upload address is one this client may contact.
    [[nodiscard]] bool upload_allowed(std::string_view url) const;

    // Tests replace the waits of the back-off.
    void set_waiter(Waiter waiter) { waiter_ = std::move(waiter); }
    // The whole-request limit, 120 s; tests shorten it.
    void set_time_limit(std::chrono::milliseconds limit) { time_limit_ = limit; }

    struct Transport;

private:
    Api() = default;
    std::expected<Answer, ApiError> attempt_loop(std::string_view method, const std::string& url,
                                                 std::optional<std::string_view> authorization,
                                                 std::optional<std::string_view> body, std::string_view content_type,
                                                 Retry retry, const std::atomic<bool>& cancel) const;

    std::string base_;
    std::string origin_;  // scheme://host[:port], lower-case host
    std::shared_ptr<Transport> transport_;
    Waiter waiter_ = wait_or_cancel;
    std::chrono::milliseconds time_limit_{120000};
};

// Checks a gallery id: 26 characters of a-z and 2-7.
[[nodiscard]] bool is_gallery_id(std::string_view id);

}  // namespace folio_harbor::gallery::api
