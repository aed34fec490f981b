#pragma once

// Eye hints: whether a face whose eyes read half or closed is more likely caught mid-blink
// (the same person has open eyes in the rest of the series) or looking down. Advice for the
// interface; a verdict does not change with it. Pure functions; every list returned is new.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "culling_engine/decide.hpp"
#include "culling_engine/signals.hpp"
#include "culling_engine/thresholds.hpp"
#include "json/record.hpp"

namespace folio_harbor::culling_engine::hints {

using decide::Verdict;
using signals::FrameSignals;
using thresholds::Thresholds;

enum class HintKind : std::uint8_t { eyes_down, blink };

// One face of one frame: its index in the frame's faces.
struct Hint {
    std::size_t face = 0;
    HintKind kind = HintKind::eyes_down;
    friend bool operator==(const Hint&, const Hint&) = default;
};

// One list per frame of `frames`, each in the order of the frame's faces. A frame without a
// verdict (the verdict list is shorter) gets no hints and is not compared with.
std::vector<std::vector<Hint>> eye_hints(std::span<const FrameSignals> frames, std::span<const Verdict> verdicts,
                                         const Thresholds& t);

const json::EnumNames<HintKind>& json_enum(json::Tag<HintKind>);
const json::Fields<Hint>& json_record(json::Tag<Hint>);

}  // namespace folio_harbor::culling_engine::hints
