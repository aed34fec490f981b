#pragma once

// The culling-data package of one finished shoot: its frames by coarse, bucketed and rounded
// measurements, the engine's verdict, the photographer's mark and the decision log as timed
// events, split into self-contained JSON parts. Frames and the shoot are named only by keyed
// hashes under the installation's salt: no file name, path, date or session key is written.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "culling_engine/thresholds.hpp"
#include "culling_session/files.hpp"

namespace folio_harbor::culling_session::t1_package {

inline constexpr std::size_t kMaxFaces = 6;
inline constexpr std::size_t kMaxFrameEvents = 4000;
inline constexpr std::size_t kPartFrames = 500;
inline constexpr std::size_t kPartWeight = 500000;
inline constexpr std::size_t kPartEvents = 4000;
inline constexpr std::size_t kMaxParts = 40;

struct LogLine {
    std::int64_t at_ms = 0;
    std::string action;
    std::optional<std::int64_t> value;
    std::optional<std::string> view;
    std::string frame;
    bool candidate = false;
};

// One line of the decision log (object or array form); none when it does not parse.
[[nodiscard]] std::optional<LogLine> parse_line(std::string_view line);

struct Shoot {
    MarksFile marks;
    std::string key;
    std::vector<FrameSignals> signals;
    std::vector<LogLine> log;
    culling_engine::thresholds::Learned learned;

    // Never fails: whatever is missing or damaged reads as its default.
    [[nodiscard]] static Shoot read(const std::filesystem::path& culling, const std::string& key);
};

// The parts; empty when the shoot would need more than 40. Pure.
[[nodiscard]] std::vector<std::string> build(const Shoot& shoot, std::string_view salt, bool full);

[[nodiscard]] std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::span<const std::string_view> pieces);
[[nodiscard]] std::string hex(std::span<const std::uint8_t> bytes, std::size_t n);
// SHA-256 over every part as its length (8 bytes, little-endian) and its bytes.
[[nodiscard]] std::string digest(const std::vector<std::string>& parts);
[[nodiscard]] std::string shoot_id(std::string_view salt, std::string_view key);
[[nodiscard]] std::string frame_id(std::string_view salt, std::string_view shoot_key, std::string_view frame_key);

// The rounding rules of the package's numbers: none for a value that is not finite.
[[nodiscard]] std::optional<double> rule_r(std::optional<double> v, double bound, double step);
[[nodiscard]] std::optional<double> rule_s(std::optional<double> v);
[[nodiscard]] std::optional<std::uint64_t> rule_w(std::optional<double> v);

}  // namespace folio_harbor::culling_session::t1_package
