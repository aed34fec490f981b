#pragma once

// The decision log of a session: one compact JSON line per event and frame, appended to
// "<key>.decisions.jsonl" and never rewritten. Each line carries the engine's verdict, the
// faces, the series and the capture-order neighbours of the frame at save time (null parts
// for a frame not measured yet), so the photographer's decisions can be learned from later.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "culling_engine/decide.hpp"
#include "culling_engine/hints.hpp"
#include "culling_session/files.hpp"

namespace folio_harbor::culling_session::decisions {

using culling_engine::decide::Verdict;
using culling_engine::hints::Hint;

struct EventFrame {
    std::string name;
    bool candidate = false;
};
const json::Fields<EventFrame>& json_record(json::Tag<EventFrame>);

struct DecisionEvent {
    std::int64_t at_ms = 0;
    std::string action;
    std::optional<std::int64_t> value;
    std::optional<std::string> view;
    std::vector<EventFrame> frames;
};
const json::Fields<DecisionEvent>& json_record(json::Tag<DecisionEvent>);

// SHA-256 over name, NUL, size, NUL, time (decimal), first 12 bytes as hex.
[[nodiscard]] std::string key_of(std::string_view name, std::uint64_t size, std::int64_t modified_ms);

// The log lines (without line feeds) of one save.
[[nodiscard]] std::vector<std::string> records(std::span<const DecisionEvent> events,
                                               std::span<const FrameSignals> frames, std::span<const Verdict> verdicts,
                                               std::span<const std::vector<Hint>> hints, const CullSettings& settings,
                                               const std::unordered_map<std::string, std::string>& unmeasured_keys);

// Appends the lines, each ending in a line feed, with one open; nothing for no lines.
[[nodiscard]] std::expected<void, std::string> append(const std::filesystem::path& log,
                                                      std::span<const std::string> lines);

// Deletes every "*.decisions.jsonl" in the folder; a folder that cannot be listed is success.
[[nodiscard]] std::expected<void, std::string> forget_all(const std::filesystem::path& folder);

}  // namespace folio_harbor::culling_session::decisions
