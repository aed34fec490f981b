/*
 * Learns from the user's marks in two ways. One turns verdicts into feature vectors, fits a small
 * logistic regression that estimates how likely a frame is to be rejected, and uses it to suggest
 * further frames. The other counts how the marks fell on flagged frames and gives one step per
 * family of reasons. Frames, verdicts and marks are matched by index, and the shortest list sets
 * how many are read. Training and prediction share features(), so the order of its values is also
 * the order of the model's weights.
 */
#include "culling_engine/learn.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace folio_harbor::culling_engine::learn {

namespace {

using decide::Reason;
using decide::RiskKind;
using scene::EyeState;

// NaN fails both comparisons and comes back as NaN, which raise() then passes over.
double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Folds a value into a maximum that starts at 0, passing over values that are not numbers.
void raise(double& most, double v) {
    if (v > most) most = v;
}

bool has_risk(const Verdict& v, RiskKind kind) {
    return std::any_of(v.risks.begin(), v.risks.end(), [&](const decide::Risk& r) { return r.kind == kind; });
}

bool has_reason(const Verdict& v, Reason reason) {
    return std::find(v.reasons.begin(), v.reasons.end(), reason) != v.reasons.end();
}

double time_of(const FrameSignals& f) {
    // The modification time is in milliseconds and is brought to seconds like the capture time.
    return f.capture_time ? *f.capture_time : static_cast<double>(f.modified_ms) / 1000.0;
}

double dot(const std::array<double, kFeatures>& w, const Features& x) {
    double z = 0;
    for (std::size_t k = 0; k < kFeatures; ++k) z += w[k] * static_cast<double>(x[k]);
    return z;
}

double sigmoid(double z) { return 1.0 / (1.0 + std::exp(-z)); }

}  // namespace

Features features(const Verdict& v) {
    double closure = 0, softness = 0, drop = 0;
    bool closed = false, any_judged = false;
    for (const auto& f : v.faces) {
        if (!f.judged) continue;
        any_judged = true;
        if (f.eye_ratio) raise(closure, clamp01(1.0 - *f.eye_ratio));
        if (f.sharp_ratio) raise(softness, clamp01(1.0 - *f.sharp_ratio));
        if (f.quality_ratio) raise(drop, clamp01(1.0 - *f.quality_ratio));
        if (f.eyes == EyeState::closed) closed = true;
    }
    // Weights refer to these values by position: reordering them or changing their meaning makes a
    // model fitted earlier give wrong probabilities.
    const double values[kFeatures] = {
        closure,
        has_risk(v, RiskKind::eyes_half) ? 1.0 : 0.0,
        softness,
        has_risk(v, RiskKind::mouth) ? 1.0 : 0.0,
        drop,
        v.series_size >= 2 && !v.series_best ? 1.0 : 0.0,
        closed ? 1.0 : 0.0,
        any_judged ? 0.0 : 1.0,
    };
    Features out{};
    for (std::size_t k = 0; k < kFeatures; ++k) out[k] = static_cast<float>(values[k]);
    return out;
}

// An unmarked frame counts as accepted when its time lies between the earliest and latest marked
// frames. With marks at 100 s and 160 s, an unmarked frame at 130 s is an example and one at 200 s
// is left out.
std::vector<Example> examples(std::span<const FrameSignals> frames, std::span<const Verdict> verdicts,
                              std::span<const Mark> marks) {
    const std::size_t n = std::min({frames.size(), verdicts.size(), marks.size()});
    // Starting from an inverted range means that without a usable marked time no unmarked frame
    // falls inside it.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        if (!marks[i]) continue;
        const double t = time_of(frames[i]);
        if (std::isnan(t)) continue;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    std::vector<Example> out;
    for (std::size_t i = 0; i < n; ++i) {
        if (marks[i]) {
            // Only a reject mark is a positive example; the other levels count as not rejected.
            out.push_back({features(verdicts[i]), *marks[i] == Level::reject});
        } else {
            const double t = time_of(frames[i]);
            if (lo <= t && t <= hi) out.push_back({features(verdicts[i]), false});
        }
    }
    return out;
}

// Takes unmarked frames from the reviewed flags instead of a time range. A marked frame is used
// whatever its flag says.
std::vector<Example> examples_reviewed(std::span<const Verdict> verdicts, std::span<const Mark> marks,
                                       const std::vector<bool>& reviewed) {
    const std::size_t n = std::min({verdicts.size(), marks.size(), reviewed.size()});
    std::vector<Example> out;
    for (std::size_t i = 0; i < n; ++i) {
        if (marks[i])
            out.push_back({features(verdicts[i]), *marks[i] == Level::reject});
        else if (reviewed[i])
            out.push_back({features(verdicts[i]), false});
    }
    return out;
}

double Model::probability(const Features& x) const { return sigmoid(dot(weights, x) + bias); }

// Logistic regression by 400 gradient steps over all examples, with no randomness. Gives none when
// either class has fewer than the required examples.
std::optional<Model> Model::fit(std::span<const Example> examples, const Thresholds& t) {
    const std::size_t n = examples.size();
    std::size_t positives = 0;
    for (const auto& e : examples) positives += e.rejected ? 1 : 0;
    const std::size_t negatives = n - positives;
    if (n == 0 && t.min_class_examples > 0) return std::nullopt;
    if (std::min(positives, negatives) < t.min_class_examples) return std::nullopt;

    // The features widened once, so each step reads doubles.
    std::vector<std::array<double, kFeatures>> x(n);
    std::vector<double> y(n), weight(n);
    // Each class gets half of the total weight, so the rarer one is not drowned out. With 2
    // rejected and 8 accepted examples, each rejected one weighs 0.25 and each accepted one
    // 0.0625. The zero case avoids dividing by an empty class.
    const double cp = positives == 0 ? 0.0 : 0.5 / static_cast<double>(positives);
    const double cn = negatives == 0 ? 0.0 : 0.5 / static_cast<double>(negatives);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < kFeatures; ++k) x[i][k] = static_cast<double>(examples[i].features[k]);
        y[i] = examples[i].rejected ? 1.0 : 0.0;
        weight[i] = examples[i].rejected ? cp : cn;
    }
    Model m;
    // Four interleaved sets of gradient sums, so consecutive examples do not wait on each
    // other's additions; the sets are added up at the end of each step.
    constexpr std::size_t kSets = 4;
    for (int step = 0; step < 400; ++step) {
        double g[kSets][kFeatures] = {};
        double gb[kSets] = {};
        for (std::size_t i = 0; i < n; ++i) {
            const auto& xi = x[i];
            double z = m.bias;
            for (std::size_t k = 0; k < kFeatures; ++k) z += m.weights[k] * xi[k];
            // Predicted probability minus the label, times the example's weight: the gradient of
            // the log loss with respect to z.
            const double e = (sigmoid(z) - y[i]) * weight[i];
            double* gs = g[i % kSets];
            for (std::size_t k = 0; k < kFeatures; ++k) gs[k] += e * xi[k];
            gb[i % kSets] += e;
        }
        // Weights and bias change only after the whole pass, so all examples of a step see the
        // same model. The sums name four sets, so they must change together with kSets.
        m.bias -= (gb[0] + gb[1]) + (gb[2] + gb[3]);
        // The 0.01 term pulls weights towards zero, which keeps them bounded when the classes
        // separate perfectly. The bias is not shrunk.
        for (std::size_t k = 0; k < kFeatures; ++k)
            m.weights[k] -= 0.01 * m.weights[k] + ((g[0][k] + g[1][k]) + (g[2][k] + g[3][k]));
    }
    return m;
}

std::vector<bool> candidates(std::span<const Verdict> verdicts, std::span<const Mark> marks,
                             const std::optional<Model>& model, const Thresholds& t) {
    const std::size_t n = std::min(verdicts.size(), marks.size());
    std::vector<bool> out(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        const Verdict& v = verdicts[i];
        // A frame the user has marked, or one the verdict already rejects, is not suggested.
        if (marks[i] || v.level == Level::reject) continue;
        // Tested before the model, so a low probability cannot hold back a frame with this reason.
        if (has_reason(v, Reason::eyes_closed)) {
            out[i] = true;
        } else if (model) {
            // The model can only choose among frames that carry a risk; a high probability alone
            // is not enough.
            out[i] = !v.risks.empty() && model->probability(features(v)) >= t.suggest_probability;
        } else {
            // Without a model, a frame is suggested only if its series has a better one and it
            // shows half-closed eyes.
            out[i] = !v.risks.empty() && v.series_size >= 2 && !v.series_best && has_risk(v, RiskKind::eyes_half);
        }
    }
    return out;
}

Learned vote(std::span<const Verdict> verdicts, std::span<const Mark> marks, const Thresholds& t) {
    static constexpr Reason kBlur[] = {Reason::blur, Reason::soft_face, Reason::soft_frame};
    static constexpr Reason kEyes[] = {Reason::eyes_closed, Reason::eyes_closed_context, Reason::eyes_half_closed};
    static constexpr Reason kExposure[] = {Reason::blown, Reason::face_dark};
    const std::span<const Reason> families[3] = {kBlur, kEyes, kExposure};
    std::size_t kept[3] = {0, 0, 0}, rejected[3] = {0, 0, 0};
    const std::size_t n = std::min(verdicts.size(), marks.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Verdict& v = verdicts[i];
        // A review mark takes no side, so it is not a vote.
        if (!marks[i] || *marks[i] == Level::review || v.level == Level::reject) continue;
        // A frame votes at most once per family, however many of its reasons it has, but may vote
        // in several families.
        for (std::size_t f = 0; f < 3; ++f) {
            const bool flagged =
                std::any_of(families[f].begin(), families[f].end(), [&](Reason r) { return has_reason(v, r); });
            if (!flagged) continue;
            if (*marks[i] == Level::keep)
                ++kept[f];
            else
                ++rejected[f];
        }
    }
    std::int8_t steps[3] = {0, 0, 0};
    for (std::size_t f = 0; f < 3; ++f) {
        const std::size_t total = kept[f] + rejected[f];
        // Too few votes leave the step at 0.
        if (total < t.min_votes) continue;
        // With a share of 0.75 and 8 votes, 6 are needed: 6 kept give 1, 6 rejected give -1, and 5
        // against 3 leave 0.
        const double share = t.vote_share * static_cast<double>(total);
        if (static_cast<double>(kept[f]) >= share)
            steps[f] = 1;
        else if (static_cast<double>(rejected[f]) >= share)
            steps[f] = -1;
    }
    Learned out{};
    out.blur = steps[0];
    out.eyes = steps[1];
    out.exposure = steps[2];
    return out;
}

// Reads the pair that json_write() writes, features first. On failure the output is left
// untouched.
bool json_read(json::Reader& r, Example& out) {
    std::pair<Features, bool> pair;
    if (!json::read_json(r, pair)) return false;
    out.features = pair.first;
    out.rejected = pair.second;
    return true;
}

void json_write(json::Writer& w, const Example& v) {
    json::write_json(w, std::pair<Features, bool>(v.features, v.rejected));
}

const json::Fields<Model>& json_record(json::Tag<Model>) {
    static const json::Fields<Model> fields{
        "Model",
        json::field("weights", &Model::weights),
        json::field("bias", &Model::bias),
    };
    return fields;
}

}  // namespace folio_harbor::culling_engine::learn
