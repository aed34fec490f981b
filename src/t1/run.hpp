#pragma once

// The operations behind the sharing commands: which shoots wait to be shared, the preview of
// exactly what would be sent, the answer to the sharing question, the switch, the deletion at
// the service, the day text of the daily status check, and the upload run (upload.cpp).

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "t1/state.hpp"

namespace folio_harbor::t1 {

// What the upload's eligibility rule needs of a shoot, read from its session files.
struct ShootFacts {
    std::int64_t opened_ms = 0;            // 0 when the marks file has none
    std::optional<std::int64_t> first_ms;  // the first parsed log line's time
    std::optional<std::int64_t> last_ms;   // the largest time of the parsed log lines
    std::size_t reviewed = 0;
};

// One shoot read from the culling folder, ready to be built into its package.
class ReadShoot {
public:
    virtual ~ReadShoot() = default;
    [[nodiscard]] virtual ShootFacts facts() const = 0;
    // The package's parts (none when it would need more than 40), keyed with the salt's bytes.
    [[nodiscard]] virtual std::vector<std::string> build(std::string_view salt, bool full) const = 0;
};

// The culling session's side: reads a shoot (never fails) and makes ids and digests.
class ShootSource {
public:
    virtual ~ShootSource() = default;
    [[nodiscard]] virtual std::unique_ptr<ReadShoot> read(const std::filesystem::path& culling,
                                                          const std::string& key) const = 0;
    // 24 hexadecimal digits naming the shoot at the service.
    [[nodiscard]] virtual std::string shoot_id(std::string_view salt, const std::string& key) const = 0;
    [[nodiscard]] virtual std::string digest(const std::vector<std::string>& parts) const = 0;
};

// Sleeps the delay unless the flag is raised; false when it was.
using Sleeper = std::function<bool(std::chrono::milliseconds delay, const std::atomic<int>& revoked)>;
bool sleep_unless_revoked(std::chrono::milliseconds delay, const std::atomic<int>& revoked);

struct RunContext {
    std::filesystem::path dir;
    std::filesystem::path culling;
    std::vector<std::chrono::milliseconds> waits{std::chrono::seconds(2), std::chrono::seconds(8),
                                                 std::chrono::seconds(30)};
    std::optional<std::string> base;
    std::int64_t now = 0;
    Phase phase = Phase::Open;
    KeychainProvider* keychain = nullptr;
    const ShootSource* source = nullptr;
    // Raised (above 0) while a withdrawal waits for the lock; the upload stops before its next part.
    const std::atomic<int>* revoked = nullptr;
    Sleeper sleeper = sleep_unless_revoked;
};

namespace run {

inline constexpr std::int64_t kPendingWindowMs = 5'184'000'000;  // 60 days
inline constexpr std::size_t kPendingMax = 20;

struct Preview {
    std::optional<std::string> json;
    std::size_t parts = 0;
    bool full = false;
};

// Keys of the decision logs changed at or after `since` and within 60 days of `now`, newest
// first (equal times: larger key first), at most 20. Reads names and times only.
[[nodiscard]] std::vector<std::string> pending(const std::filesystem::path& culling, std::int64_t since,
                                               std::int64_t now);
// Part 0 of the newest pending shoot's package, with a throw-away salt before consent.
[[nodiscard]] std::expected<Preview, T1Error> preview(const std::filesystem::path& culling, const State& state,
                                                      std::int64_t now, const ShootSource& source);
[[nodiscard]] std::expected<State, T1Error> answer(const RunContext& context, bool share);
[[nodiscard]] std::expected<State, T1Error> set_sharing(const RunContext& context, bool on);
// Deletes everything sent at the service (up to 50 requests); never fails: a deletion that
// does not go through is left pending.
[[nodiscard]] State delete_sent(const RunContext& context, bool also_off);
// The UTC calendar date "YYYY-MM-DD" of a time in milliseconds; "" when it cannot be written.
[[nodiscard]] std::string day(std::int64_t ms);
// The upload run: a pending deletion first, then every eligible finished shoot part by part.
[[nodiscard]] State tick(const RunContext& context);

// The profile the package is built with for sending.
[[nodiscard]] bool send_full(const State& state);

}  // namespace run
}  // namespace folio_harbor::t1
