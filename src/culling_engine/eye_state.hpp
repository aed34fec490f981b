#pragma once

// The state of one eye read from its own pixels: a small learned model over the eye's
// cut-out (levelled along the eyes' line, 1.6 eye widths across and one down, the eye in its
// middle) that says how likely the eye is open, lowered (a lid over part of the iris) or
// closed. It reads what lies across the aperture (an iris's dark disc, the white beside it,
// a lid's skin running through, a lash line or separate lashes) from gradient-orientation
// cells and the grey pattern of the cut-out, each normalised against the cut-out itself, so
// the reading does not depend on the light, the person's skin or the lids' make-up.
//
// The model's weights are a resource carried in the program (resources/culling/
// eye_state_model.txt), trained by bench/cull_quality/eye_state_train.py on eyes rendered by
// bench/cull_quality/eye_state_render.py; both say what they were made from.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "culling_engine/pixels.hpp"

namespace folio_harbor::culling_engine::eye_state {

// The cut-out the features are read at: wider or narrower ones are resampled to it.
inline constexpr std::size_t kCutWidth = 64;
inline constexpr std::size_t kCutHeight = 40;

// The features of one cut-out, in the order the model's weights expect.
inline constexpr std::size_t kCellColumns = 8, kCellRows = 5, kBins = 9;
inline constexpr std::size_t kPatternColumns = 16, kPatternRows = 10;
inline constexpr std::size_t kFeatures =
    kCellColumns * kCellRows * kBins + kPatternColumns * kPatternRows + kCutHeight / 2 + kCutHeight / 2;

// None for a cut-out under 16 x 10 or one too flat to read (its grey values spread less
// than two levels).
[[nodiscard]] std::optional<std::array<float, kFeatures>> features(const pixels::GrayPlane& cutout);

// How likely the eye is open, lowered or closed (the three sum to 1).
struct State {
    double open = 0;
    double lowered = 0;
    double closed = 0;
    friend bool operator==(const State&, const State&) = default;
};

// A model: feature scaling, one hidden layer (none for a linear model) and three outputs.
class Model {
public:
    // The text form the trainer writes; an error names what is wrong with it.
    [[nodiscard]] static std::expected<Model, std::string> parse(std::string_view text);
    [[nodiscard]] State predict(const std::array<float, kFeatures>& x) const;
    [[nodiscard]] std::size_t hidden() const { return hidden_; }

private:
    std::vector<float> mean_, scale_;  // per feature
    std::size_t hidden_ = 0;
    std::vector<float> w1_, b1_;  // hidden x features, hidden
    std::vector<float> w2_, b2_;  // 3 x (hidden or features), 3
};

// The model the program carries.
[[nodiscard]] const Model& shipped();

// The shipped model's reading of a cut-out; none where features() gives none.
[[nodiscard]] std::optional<State> read(const pixels::GrayPlane& cutout);

}  // namespace folio_harbor::culling_engine::eye_state
