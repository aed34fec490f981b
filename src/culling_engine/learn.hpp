#pragma once

// Learning from the photographer's marks: eight features read from a verdict, the examples
// of a session, a small logistic model of the chance that a frame is rejected and the frames
// it suggests, and the threshold steps voted from how flagged frames were marked. Pure
// functions; every list returned is new.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "culling_engine/decide.hpp"
#include "culling_engine/signals.hpp"
#include "culling_engine/thresholds.hpp"
#include "json/record.hpp"

namespace folio_harbor::culling_engine::learn {

using decide::Level;
using decide::Verdict;
using signals::FrameSignals;
using thresholds::Learned;
using thresholds::Thresholds;

inline constexpr std::size_t kFeatures = 8;
using Features = std::array<float, kFeatures>;

// A frame's features and whether the photographer rejected it. JSON: [[8 numbers], bool].
struct Example {
    Features features{};
    bool rejected = false;
    friend bool operator==(const Example&, const Example&) = default;
};

// The photographer's mark of a frame, if any.
using Mark = std::optional<Level>;

// Eye closure, half-closed eyes, softness, mouth, quality drop, not the best of its series,
// closed eyes, no judged face; each 0 to 1.
Features features(const Verdict& verdict);

// The examples of a session: marked frames, and unmarked frames timed between the first and
// the last marked one (seen and not rejected). Works over the shortest of the three lists.
std::vector<Example> examples(std::span<const FrameSignals> frames, std::span<const Verdict> verdicts,
                              std::span<const Mark> marks);

// The examples when the frames the photographer has looked at are known: marked frames and
// unmarked reviewed ones. Works over the shortest of the three lists.
std::vector<Example> examples_reviewed(std::span<const Verdict> verdicts, std::span<const Mark> marks,
                                       const std::vector<bool>& reviewed);

struct Model {
    std::array<double, kFeatures> weights{};
    double bias = 0;

    // The reject probability of a feature vector.
    double probability(const Features& x) const;
    // Fitted on the examples; absent with fewer than `min_class_examples` of either class.
    static std::optional<Model> fit(std::span<const Example> examples, const Thresholds& t);

    friend bool operator==(const Model&, const Model&) = default;
};

// Whether each frame is suggested for a look, over the first min(verdicts, marks) frames.
std::vector<bool> candidates(std::span<const Verdict> verdicts, std::span<const Mark> marks,
                             const std::optional<Model>& model, const Thresholds& t);

// The blur, eyes and exposure steps (-1, 0 or +1) voted from the marks of flagged frames,
// over the first min(verdicts, marks) frames.
Learned vote(std::span<const Verdict> verdicts, std::span<const Mark> marks, const Thresholds& t);

bool json_read(json::Reader& r, Example& out);
void json_write(json::Writer& w, const Example& v);
const json::Fields<Model>& json_record(json::Tag<Model>);

}  // namespace folio_harbor::culling_engine::learn
