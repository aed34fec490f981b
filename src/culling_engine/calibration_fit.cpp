#include "culling_engine/calibration_fit.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "culling_engine/thresholds.hpp"

namespace folio_harbor::culling_engine::calibration {

namespace {

using thresholds::Strictness;
using thresholds::Thresholds;

// The measured value the knots map to `y` (the first where they reach it); the last knot's
// beyond their top.
double reading(std::span<const Knot> knots, double y) {
    if (knots.empty()) return y;
    if (y <= knots.front().second) return knots.front().first;
    for (std::size_t i = 1; i < knots.size(); ++i) {
        const auto& [x0, y0] = knots[i - 1];
        const auto& [x1, y1] = knots[i];
        if (y <= y1) return y1 > y0 ? x0 + (y - y0) * (x1 - x0) / (y1 - y0) : x0;
    }
    return knots.back().first;
}

// The upper edge of `below` and the lower edge of `above` (their largest and least samples,
// so that every sample of a class is on its side of the bounds between); where they overlap,
// both at the middle of the overlap, `gap` apart; an empty class at the prior's reading of
// its edge.
std::pair<double, double> edges(std::span<const double> below, std::span<const double> above, double prior_below,
                                double prior_above, double gap) {
    double lo = quantile(below, 1.0).value_or(prior_below);
    double hi = quantile(above, 0.0).value_or(prior_above);
    if (!(hi - lo >= gap)) {
        const double mid = (lo + hi) / 2;
        lo = mid - gap / 2;
        hi = mid + gap / 2;
    }
    return {lo, hi};
}

// The prior's knots above the fitted ones (the part no bound reads), after them.
void add_tail(std::vector<Knot>& knots, std::span<const Knot> prior) {
    for (const Knot& k : prior)
        if (k.first > knots.back().first && k.second > knots.back().second) knots.push_back(k);
}

}  // namespace

std::optional<double> quantile(std::span<const double> samples, double q) {
    std::vector<double> v;
    for (double s : samples)
        if (std::isfinite(s)) v.push_back(s);
    if (v.empty() || !std::isfinite(q)) return std::nullopt;
    std::sort(v.begin(), v.end());
    const double at = std::clamp(q, 0.0, 1.0) * double(v.size() - 1);
    const auto i = std::size_t(at);
    if (i + 1 >= v.size()) return v.back();
    return v[i] + (at - double(i)) * (v[i + 1] - v[i]);
}

std::vector<Knot> made_monotone(std::vector<Knot> knots, double gap) {
    std::vector<Knot> out;
    for (const Knot& k : knots) {
        if (!std::isfinite(k.first) || !std::isfinite(k.second)) continue;
        if (out.empty()) {
            out.push_back(k);
            continue;
        }
        out.push_back({std::max(k.first, out.back().first + gap), std::max(k.second, out.back().second)});
    }
    if (out.size() < 2) return {{0.0, 0.0}, {1.0, 1.0}};
    return out;
}

const Mappings& hand_set() {
    // Set by hand on the three-person set (figures in calibration.cpp), before any fit.
    static const Mappings m{
        .opening = {{0.0, 0.0},
                    {0.17, 0.06},
                    {0.20, 0.08},
                    {0.21, 0.085},
                    {0.24, 0.10},
                    {0.29, 0.12},
                    {0.35, 0.2},
                    {0.5, 0.4},
                    {1.0, 1.0}},
        .lid_kept = {{0.80, 1.0}, {0.90, 0.75}, {1.10, 0.65}, {2.00, 0.65}},
        .lowered_opening = 0.07,
        .sharpness = {{0.0, 0.0},
                      {0.3, 0.02},
                      {0.6, 0.05},
                      {0.7, 0.058},
                      {0.8, 0.075},
                      {0.9, 0.10},
                      {1.0, 0.13},
                      {2.0, 0.5},
                      {4.0, 1.5}},
        .face_luma = {{0.0, 0.0}, {65.0, 40.0}, {120.0, 105.0}, {255.0, 255.0}},
    };
    return m;
}

Mappings fit(const LabelledMeasures& s, const Mappings& prior) {
    const Thresholds strict = Thresholds::make(Strictness::strict, thresholds::kDefaultSeriesDist);
    const Thresholds balanced = Thresholds::make(Strictness::balanced, thresholds::kDefaultSeriesDist);
    const Thresholds lenient = Thresholds::make(Strictness::lenient, thresholds::kDefaultSeriesDist);
    Mappings m;

    // Eye opening: every closed lid at or under the lenient closed bound (the lowest), the
    // narrowest open eyes just over the strict bounds (no preset reads an open eye closed from
    // its outline), and the usual open eyes (the lower quartile) a little above them.
    {
        const double closed_y = lenient.eyes_closed_opening;
        const double narrow_y = std::max(strict.eyes_half_opening, strict.eyes_closed_opening) + 0.005;
        const double usual_y = narrow_y + 0.02;
        const auto [c, o] =
            edges(s.closed, s.open, reading(prior.opening, closed_y), reading(prior.opening, narrow_y), 0.005);
        const double usual = std::max(quantile(s.open, 0.25).value_or(reading(prior.opening, usual_y)), o + 0.005);
        m.opening = {{0.0, 0.0}, {c, closed_y}, {o, narrow_y}, {usual, usual_y}};
        // Over the usual open eye, openings in proportion (a line through 0): the scene reads an
        // eye against its person's usual one by their ratio, and a line with an offset there
        // would widen the outline's scatter between one person's open eyes (2.5 times at a
        // wide eye's 0.33, reading open eyes half-closed).
        if (usual < 1.0) m.opening.push_back({1.0, usual_y / usual});
        m.opening = made_monotone(m.opening, 1e-4);
    }

    // Lid brightness: the whole opening kept up to just over the brightest open lid (an open
    // eye is never narrowed by it; lowered lids as dark are left to the opening), the prior's
    // shares a step above that and from the lowered lids' median on.
    {
        const auto& p = prior.lid_kept;
        const double kept1 = p.size() > 1 ? p[1].second : 0.75;
        const double kept2 = p.size() > 2 ? p[2].second : kept1;
        const double step = p.size() > 1 ? p[1].first - p[0].first : 0.1;
        const double start = quantile(s.open_lids, 1.0).value_or(p.front().first - 0.02) + 0.02;
        const double median = quantile(s.lowered_lids, 0.5).value_or(p.size() > 2 ? p[2].first : start + 2 * step);
        // The share falls as the lid's skin shows: the measured values rise, the shares never.
        m.lid_kept = {{start, 1.0}};
        for (const Knot& k : std::initializer_list<Knot>{
                 {start + step, kept1}, {median, kept2}, {std::max(median, start) + 0.9, kept2}})
            if (std::isfinite(k.first))
                m.lid_kept.push_back({std::max(k.first, m.lid_kept.back().first + 0.01),
                                      std::clamp(k.second, 0.0, m.lid_kept.back().second)});
        if (!std::isfinite(start)) m.lid_kept = prior.lid_kept;
        // A lowered lid reads between the balanced closed and half-open bounds.
        m.lowered_opening = (balanced.eyes_closed_opening + balanced.eyes_half_opening) / 2;
    }

    // Eye sharpness: strong blur far under every blur bound (so that a sharp frame of its scene
    // makes it a reject), the blur to be shown just under the balanced blur bound, the
    // least sharp untouched eyes over the balanced soft-face bound and the usual ones (lower
    // quartile) over the strict one.
    {
        const double strong_y = lenient.blur_sharpness * 0.4;
        const double mild_y = balanced.blur_sharpness - 0.002;
        // A blurred frame is also read against the sharpest of its scene (relative_sharpness):
        // the least sharp eye far enough above the blur to be shown that the balanced ratio
        // holds between them with a margin.
        const double sharp_y = std::max((balanced.soft_face_sharpness + strict.soft_face_sharpness) / 2,
                                        mild_y / balanced.relative_sharpness * 1.15);
        const double usual_y = std::max(strict.soft_face_sharpness, sharp_y) + 0.01;
        const double strong = quantile(s.strong_blur, 1.0).value_or(reading(prior.sharpness, strong_y));
        const auto [mild, sharp] =
            edges(s.mild_blur, s.sharp, reading(prior.sharpness, mild_y), reading(prior.sharpness, sharp_y), 0.02);
        const double usual =
            std::max(quantile(s.sharp, 0.25).value_or(reading(prior.sharpness, usual_y)), sharp + 0.01);
        m.sharpness = {{0.0, 0.0}, {strong, strong_y}, {mild, mild_y}, {sharp, sharp_y}, {usual, usual_y}};
        add_tail(m.sharpness, prior.sharpness);
        m.sharpness = made_monotone(m.sharpness, 1e-3);
    }

    // Face luma: the dark-face bound between faces 3 EV and 1 EV under, the well-exposed faces
    // kept where the prior puts its highlight knot; the rest left as measured.
    {
        const double dark_y = balanced.dark_face_luma;
        const auto& p = prior.face_luma;
        const double lit_y = p.size() > 2 ? p[p.size() - 2].second : 105.0;
        const auto [dark, under] = edges(s.dark, s.under, reading(p, dark_y) - 5, reading(p, dark_y) + 5, 1.0);
        const double lit = std::max(quantile(s.lit, 0.0).value_or(reading(p, lit_y)), under + 1);
        m.face_luma = made_monotone({{0.0, 0.0}, {(dark + under) / 2, dark_y}, {lit, lit_y}, {255.0, 255.0}}, 0.5);
    }
    return m;
}

}  // namespace folio_harbor::culling_engine::calibration
