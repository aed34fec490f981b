#pragma once

// What culling-data sharing remembers between runs: "state.json" in the t1 folder of the data
// folder, and the two secrets made at consent (the credential and the hashing key), which live
// in the keychain items "t1-token" and "t1-salt" and never in the file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keychain/keychain_provider.hpp"
#include "t1/t1_error.hpp"

namespace folio_harbor::t1 {

enum class Profile : std::uint8_t { lean, full };
enum class Phase : std::uint8_t { Off, Open, Ended };

[[nodiscard]] std::string_view profile_name(Profile profile);
[[nodiscard]] Profile raised(std::optional<Profile> current, Profile to);

struct ServerStatus {
    bool enabled = false;
    Profile profile = Profile::lean;
    friend bool operator==(const ServerStatus&, const ServerStatus&) = default;
};

struct Consent {
    std::int64_t at_ms = 0;
    std::string text = "t1-1";
    Profile profile = Profile::lean;
    friend bool operator==(const Consent&, const Consent&) = default;
};

struct Sent {
    std::string digest;
    std::uint64_t parts = 0;
    std::int64_t at_ms = 0;
    friend bool operator==(const Sent&, const Sent&) = default;
};

struct LastRun {
    std::int64_t at_ms = 0;
    std::uint64_t shoots = 0;
    friend bool operator==(const LastRun&, const LastRun&) = default;
};

struct State {
    std::uint32_t version = 0;
    std::optional<ServerStatus> status;
    std::optional<std::string> checked_day;
    std::optional<Consent> consent;
    std::optional<Profile> asked;
    std::int64_t since_ms = 0;
    // Kept in the keychain; in memory only.
    std::optional<std::string> token;
    std::optional<std::string> salt;
    std::map<std::string, Sent> sent;
    std::optional<LastRun> last;
    bool unreachable = false;
    bool delete_pending = false;
    bool deleted = false;
    friend bool operator==(const State&, const State&) = default;
};

inline constexpr std::string_view kTokenItem = "t1-token";
inline constexpr std::string_view kSaltItem = "t1-salt";
inline constexpr std::string_view kStateFile = "state.json";
inline constexpr std::size_t kStateCap = 1u << 20;

using platform::keychain::KeychainProvider;

// The file's fields (no token or salt) as compact JSON in their fixed order.
[[nodiscard]] std::string write_state(const State& state);
// The file's text parsed; none when it is damaged, of another version or not a record.
// A token or salt found in the text (an older file) is read too.
[[nodiscard]] std::optional<State> parse_state(std::string_view text);

// The state of the folder with the token and salt from the keychain. Never fails: a missing,
// damaged, foreign-version or oversized file reads as the default. A file that still holds a
// token or salt has them moved into the keychain and is then saved without them.
[[nodiscard]] State load(const std::filesystem::path& dir, KeychainProvider& keychain);
// Puts the token and salt into the keychain (removing them when absent), then writes the file
// (folder 0700, file 0600 from its creation). A keychain failure writes
// nothing; other failures are io errors.
[[nodiscard]] std::expected<void, T1Error> save(const std::filesystem::path& dir, const State& state,
                                                KeychainProvider& keychain);
// Consent to the service's current profile, in memory only; the caller saves.
[[nodiscard]] std::expected<void, T1Error> agree(State& state, Phase phase, std::int64_t now_ms);
// 64 lower-case hexadecimal digits of 32 secure random bytes.
[[nodiscard]] std::expected<std::string, T1Error> random_hex();

}  // namespace folio_harbor::t1
