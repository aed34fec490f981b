#include "culling_engine/calibration_fit.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "culling_engine/thresholds.hpp"

namespace folio_harbor::culling_engine::calibration {
namespace {

using thresholds::Strictness;
using thresholds::Thresholds;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every mapping of `m` gives a finite value in its range for every finite input, never
// falls, and gives none for an absent or non-finite one.
void expect_valid(const Mappings& m, const std::string& name) {
    for (const auto* knots : {&m.opening, &m.lid_kept, &m.sharpness, &m.face_luma}) {
        ASSERT_GE(knots->size(), 2u) << name;
        for (std::size_t i = 1; i < knots->size(); ++i) {
            EXPECT_GT((*knots)[i].first, (*knots)[i - 1].first) << name;
            EXPECT_TRUE(std::isfinite((*knots)[i].first) && std::isfinite((*knots)[i].second)) << name;
        }
    }
    EXPECT_TRUE(std::isfinite(m.lowered_opening)) << name;
    struct Map {
        const char* what;
        std::optional<double> (*map)(const Mappings&, std::optional<double>);
        double lo, hi, top;
    };
    const Map maps[] = {
        {"opening", eye_opening, 0, 1, 1.5},
        {"sharpness", eye_sharpness, 0, kInf, 20},
        {"luma", face_luma, 0, 255, 300},
    };
    for (const Map& c : maps) {
        EXPECT_EQ(c.map(m, std::nullopt), std::nullopt) << name << ' ' << c.what;
        EXPECT_EQ(c.map(m, kNan), std::nullopt) << name << ' ' << c.what;
        EXPECT_EQ(c.map(m, kInf), std::nullopt) << name << ' ' << c.what;
        double last = -1;
        for (double x = -0.5; x <= c.top; x += c.top / 1500) {
            const auto y = c.map(m, x);
            ASSERT_TRUE(y && std::isfinite(*y)) << name << ' ' << c.what << " at " << x;
            EXPECT_GE(*y, c.lo) << name << ' ' << c.what << " at " << x;
            EXPECT_LE(*y, c.hi) << name << ' ' << c.what << " at " << x;
            EXPECT_GE(*y, last) << name << ' ' << c.what << " falls at " << x;
            last = *y;
        }
    }
    // With the lids' evidence: monotone in the opening for any lid, within 0..1.
    for (double lid : {0.0, 0.6, 0.85, 1.0, 1.3, 5.0}) {
        double last = -1;
        for (double x = 0; x <= 1; x += 0.002) {
            const auto y = eye_opening(m, x, lid);
            ASSERT_TRUE(y && std::isfinite(*y)) << name << " lid " << lid << " at " << x;
            EXPECT_LE(*y, 1.0) << name;
            EXPECT_GE(*y, last) << name << " lid " << lid << " falls at " << x;
            last = *y;
        }
    }
}

// A table of separable classes, as a labelled set measures them.
LabelledMeasures separable() {
    LabelledMeasures s;
    s.closed = {0.10, 0.12, 0.14, 0.15};
    s.open = {0.22, 0.26, 0.28, 0.30, 0.34};
    s.open_lids = {0.58, 0.66, 0.72};
    s.lowered_lids = {0.92, 1.0, 1.1, 1.3};
    s.sharp = {1.1, 1.2, 1.3, 1.5};
    s.mild_blur = {0.3, 0.45, 0.6};
    s.strong_blur = {0.01, 0.05, 0.1};
    s.dark = {45, 50, 55};
    s.under = {85, 95, 110};
    s.lit = {125, 140, 160};
    return s;
}

TEST(CalibrationFitTest, DegenerateMeasuresStillGiveValidMappings) {
    struct Case {
        const char* name;
        LabelledMeasures measures;
    };
    std::vector<Case> cases;
    cases.push_back({"no samples at all", {}});
    {
        LabelledMeasures s = separable();
        s.closed.clear();
        s.sharp.clear();
        s.lowered_lids.clear();
        s.under.clear();
        cases.push_back({"one class of each pair empty", s});
    }
    {
        LabelledMeasures s = separable();
        s.open.clear();
        s.mild_blur.clear();
        s.strong_blur.clear();
        s.open_lids.clear();
        s.dark.clear();
        s.lit.clear();
        cases.push_back({"the other class of each pair empty", s});
    }
    {
        LabelledMeasures s;
        s.closed = s.open = s.open_lids = s.lowered_lids = std::vector<double>(5, 0.2);
        s.sharp = s.mild_blur = s.strong_blur = std::vector<double>(5, 0.2);
        s.dark = s.under = s.lit = std::vector<double>(5, 0.2);
        cases.push_back({"every value equal", s});
    }
    {
        LabelledMeasures s = separable();
        for (auto* v : {&s.closed, &s.open, &s.open_lids, &s.lowered_lids, &s.sharp, &s.mild_blur, &s.strong_blur,
                        &s.dark, &s.under, &s.lit}) {
            v->push_back(kNan);
            v->insert(v->begin(), kInf);
            v->push_back(-kInf);
        }
        cases.push_back({"not-a-number and infinite samples among the rest", s});
    }
    {
        LabelledMeasures s = separable();
        s.closed = {kNan, kNan};
        s.sharp = {kNan};
        cases.push_back({"a class of only not-a-number samples", s});
    }
    {
        // The classes the wrong way round: closed lids wider than open eyes, blur sharper.
        LabelledMeasures s = separable();
        std::swap(s.closed, s.open);
        std::swap(s.sharp, s.strong_blur);
        std::swap(s.dark, s.lit);
        std::swap(s.open_lids, s.lowered_lids);
        cases.push_back({"classes the wrong way round", s});
    }
    {
        LabelledMeasures s = separable();
        for (auto* v : {&s.closed, &s.open, &s.sharp, &s.mild_blur, &s.dark, &s.lit}) *v = {1e12, -1e12};
        cases.push_back({"huge values", s});
    }
    for (const Case& c : cases) expect_valid(fit(c.measures), c.name);
    expect_valid(hand_set(), "hand-set knots");
    expect_valid(shipped(), "shipped knots");
    // No samples: the prior's reading of every bound.
    const Mappings none = fit({});
    for (double x : {0.1, 0.17, 0.21, 0.3}) EXPECT_NEAR(*eye_opening(none, x), *eye_opening(hand_set(), x), 0.01) << x;
    for (double x : {0.2, 0.7, 1.0}) EXPECT_NEAR(*eye_sharpness(none, x), *eye_sharpness(hand_set(), x), 0.01) << x;
}

TEST(CalibrationFitTest, TheBoundsFallBetweenSeparableClasses) {
    const LabelledMeasures s = separable();
    const Mappings m = fit(s);
    expect_valid(m, "separable");
    const Thresholds strict = Thresholds::make(Strictness::strict, thresholds::kDefaultSeriesDist);
    const Thresholds balanced = Thresholds::make(Strictness::balanced, thresholds::kDefaultSeriesDist);
    const Thresholds lenient = Thresholds::make(Strictness::lenient, thresholds::kDefaultSeriesDist);
    // Every closed lid closed on every preset, every open eye open on every preset, strict's
    // closed and half-open bounds alike.
    for (double x : s.closed) EXPECT_LE(*eye_opening(m, x), lenient.eyes_closed_opening) << x;
    for (double x : s.open) {
        EXPECT_GT(*eye_opening(m, x), strict.eyes_half_opening) << x;
        EXPECT_GT(*eye_opening(m, x), strict.eyes_closed_opening) << x;
    }
    // An open eye's shaded lid leaves its opening; a lit lid reads it as lowered (under the
    // balanced half-open bound), never closed.
    for (double lid : s.open_lids) EXPECT_EQ(eye_opening(m, 0.26, lid), eye_opening(m, 0.26)) << lid;
    for (double lid : {1.1, 1.3}) {
        const double y = *eye_opening(m, 0.26, lid);
        EXPECT_LT(y, balanced.eyes_half_opening) << lid;
        EXPECT_GT(y, lenient.eyes_half_opening) << lid;
    }
    // Blur to be shown under the balanced blur bound, strong blur under half the lenient one,
    // sharp eyes over the balanced soft-face bound.
    for (double x : s.mild_blur) EXPECT_LT(*eye_sharpness(m, x), balanced.blur_sharpness) << x;
    for (double x : s.strong_blur) EXPECT_LT(*eye_sharpness(m, x), lenient.blur_sharpness / 2) << x;
    for (double x : s.sharp) EXPECT_GT(*eye_sharpness(m, x), balanced.soft_face_sharpness) << x;
    // A frame is also read against the sharpest of its scene: the blur to be shown is under
    // the balanced share of the least sharp eye, strong blur under the lenient share.
    EXPECT_LT(*eye_sharpness(m, 0.6) / *eye_sharpness(m, 1.1), balanced.relative_sharpness);
    EXPECT_LT(*eye_sharpness(m, 0.1) / *eye_sharpness(m, 1.1), lenient.relative_sharpness);
    // Faces 3 EV under dark, 1 EV under not.
    for (double x : s.dark) EXPECT_LT(*face_luma(m, x), balanced.dark_face_luma) << x;
    for (double x : s.under) EXPECT_GT(*face_luma(m, x), balanced.dark_face_luma) << x;
    // Moved with the classes: the same table measured 20 % higher moves the bounds with it.
    LabelledMeasures wider = s;
    for (auto* v : {&wider.closed, &wider.open})
        for (double& x : *v) x *= 1.2;
    const Mappings w = fit(wider);
    for (double x : wider.closed) EXPECT_LE(*eye_opening(w, x), lenient.eyes_closed_opening) << x;
    for (double x : wider.open) EXPECT_GT(*eye_opening(w, x), strict.eyes_half_opening) << x;
    EXPECT_GT(*eye_opening(m, 0.17), *eye_opening(w, 0.17));
}

// The scene reads an open eye by its ratio to its person's usual opening: over the usual open
// eye, two openings keep the ratio they were measured in, shipped and fitted alike, so the
// outline's own scatter between one person's open eyes is not widened.
TEST(CalibrationFitTest, OpenEyesKeepTheRatioOfTheirOpenings) {
    const LabelledMeasures s = separable();
    const Mappings fitted = fit(s);
    // From 0.32 on: over the open eyes' lower quartile, shipped (0.2989) and fitted (0.26).
    for (const auto& [name, m] : {std::pair{"shipped", &shipped()}, std::pair{"fitted", &fitted}}) {
        for (const double a : {0.32, 0.36, 0.45, 0.6})
            for (const double b : {0.33, 0.5, 0.9}) {
                const double ratio = *eye_opening(*m, a) / *eye_opening(*m, b);
                EXPECT_NEAR(ratio, a / b, 2e-3 * a / b) << name << " " << a << " beside " << b;
            }
    }
}

TEST(CalibrationFitTest, QuantilesSkipWhatIsNotANumber) {
    const std::vector<double> v{3, kNan, 1, 2, kInf, 5, 4};
    EXPECT_EQ(quantile(v, 0), 1);
    EXPECT_EQ(quantile(v, 0.5), 3);
    EXPECT_EQ(quantile(v, 1), 5);
    EXPECT_EQ(quantile(v, 0.125), 1.5);
    EXPECT_EQ(quantile(std::vector<double>{kNan}, 0.5), std::nullopt);
    EXPECT_EQ(quantile(std::vector<double>{}, 0.5), std::nullopt);
    EXPECT_EQ(quantile(v, kNan), std::nullopt);
}

}  // namespace
}  // namespace folio_harbor::culling_engine::calibration
