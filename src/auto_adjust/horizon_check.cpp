/*
 * Measures how much of a sample's width is crossed by a straight edge at a given angle, and uses
 * that to confirm or reject a detected horizon. The decision runs from the detector's answer
 * through the confidence and edge test, then mirroring and rounding, to a kind that the JSON
 * writer turns into a reply. The edge test works in the sample's own orientation, so flips touch
 * only the resulting angle. Nothing is kept between calls.
 */
#include "auto_adjust/horizon_check.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <numbers>
#include <vector>

namespace folio_harbor::auto_adjust {

double line_evidence(const ToneSample& sample, double degrees) {
    const std::int64_t w = sample.width, h = sample.height;
    // The 3x3 gradient below needs a pixel on every side, so a smaller sample has no evidence.
    if (w < 3 || h < 3) return 0;
    std::vector<double> y(static_cast<std::size_t>(w * h));
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = 0.2126 * sample.pixels[i * 3] + 0.7152 * sample.pixels[i * 3 + 1] + 0.0722 * sample.pixels[i * 3 + 2];
    const double theta = degrees * std::numbers::pi / 180.0;
    const double s = std::sin(theta), c = std::cos(theta);
    const auto D = static_cast<std::int64_t>(std::ceil(std::abs(c) * double(h) + std::abs(s) * double(w)));
    const std::int64_t lines = 2 * D + 5;
    const std::size_t words = static_cast<std::size_t>((w + 63) / 64);
    // One bit per column for each parallel line, so several edge pixels of one column on the same
    // line count once.
    std::vector<std::uint64_t> marks(static_cast<std::size_t>(lines) * words, 0);
    constexpr double kCos5 = 0.9961946980917455;
    const auto at = [&](std::int64_t xx, std::int64_t yy) { return y[static_cast<std::size_t>(yy * w + xx)]; };
    for (std::int64_t yy = 1; yy + 1 < h; ++yy) {
        for (std::int64_t xx = 1; xx + 1 < w; ++xx) {
            const double gx = ((at(xx + 1, yy - 1) + 2 * at(xx + 1, yy) + at(xx + 1, yy + 1)) -
                               (at(xx - 1, yy - 1) + 2 * at(xx - 1, yy) + at(xx - 1, yy + 1))) /
                              8.0;
            const double gy = ((at(xx - 1, yy + 1) + 2 * at(xx, yy + 1) + at(xx + 1, yy + 1)) -
                               (at(xx - 1, yy - 1) + 2 * at(xx, yy - 1) + at(xx + 1, yy - 1))) /
                              8.0;
            const double L = std::sqrt(gx * gx + gy * gy);
            // Drops faint gradients and those more than 5 degrees off the line's normal (-s, c).
            // The absolute value accepts dark above light and light above dark alike.
            if (L < 2 || std::abs(gy * c - gx * s) / L < kCos5) continue;
            const auto line =
                D + 2 + static_cast<std::int64_t>(std::round((yy - double(h) / 2) * c - (xx - double(w) / 2) * s));
            if (line < 0 || line >= lines) continue;
            marks[static_cast<std::size_t>(line) * words + static_cast<std::size_t>(xx / 64)] |= std::uint64_t{1}
                                                                                                 << (xx % 64);
        }
    }
    std::int64_t best = 0;
    // Three neighbouring lines are joined by OR, so an edge that wavers by a pixel still counts,
    // and a column marked on two of them is counted once.
    for (std::int64_t line = 1; line + 1 < lines; ++line) {
        std::int64_t count = 0;
        for (std::size_t k = 0; k < words; ++k) {
            const std::uint64_t band = marks[static_cast<std::size_t>(line - 1) * words + k] |
                                       marks[static_cast<std::size_t>(line) * words + k] |
                                       marks[static_cast<std::size_t>(line + 1) * words + k];
            count += std::popcount(band);
        }
        best = std::max(best, count);
    }
    // Only the w - 2 inner columns can be marked, so an edge right across the sample gives 1.
    return std::min(1.0, double(best) / double(std::max<std::int64_t>(w - 2, 1)));
}

namespace {

// A float as its shortest decimal form read back as a double (0.8f is 0.8, not 0.800000011).
json::Value confidence_value(const std::optional<float>& confidence) {
    // A missing, infinite or NaN confidence becomes a default-constructed value instead of a
    // number.
    if (!confidence || !std::isfinite(*confidence)) return json::Value();
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, *confidence);
    double value = 0;
    std::from_chars(buffer, written.ptr, value);
    return json::Value(value);
}

double one_decimal(double v) { return std::round(v * 10.0) / 10.0; }

}  // namespace

json::Value to_json(const StraightenOutcome& outcome) {
    json::Object object;
    using Kind = StraightenOutcome::Kind;
    switch (outcome.kind) {
        case Kind::Found:
            object.insert_or_assign("kind", json::Value("found"));
            object.insert_or_assign("degrees", json::Value(outcome.degrees));
            break;
        case Kind::Level: object.insert_or_assign("kind", json::Value("level")); break;
        case Kind::OutOfRange:
            object.insert_or_assign("kind", json::Value("outOfRange"));
            object.insert_or_assign("degrees", json::Value(outcome.degrees));
            break;
        case Kind::None: object.insert_or_assign("kind", json::Value("none")); break;
    }
    object.insert_or_assign("confidence", confidence_value(outcome.confidence));
    // Evidence is written for "none" alone: an object when a horizon was rejected, a default value
    // when none was detected.
    if (outcome.kind == Kind::None) {
        if (outcome.coverage) {
            json::Object evidence;
            evidence.insert_or_assign("coverage", json::Value(*outcome.coverage));
            object.insert_or_assign("evidence", json::Value(std::move(evidence)));
        } else {
            object.insert_or_assign("evidence", json::Value());
        }
    }
    return json::Value(std::move(object));
}

std::expected<StraightenOutcome, std::string> straighten_decision(
    const std::expected<std::optional<image_engine::vision::HorizonObservation>, image_engine::vision::AnalysisError>&
        detected,
    const ToneSample& sample, bool flip_h, bool flip_v) {
    if (!detected) return std::unexpected(detected.error().coded());
    StraightenOutcome outcome;
    // No horizon seen: the kind stays None, with neither confidence nor coverage.
    if (!detected->has_value()) return outcome;
    const auto& seen = **detected;
    outcome.confidence = seen.confidence;
    const double coverage = line_evidence(sample, seen.angle * 180.0 / std::numbers::pi);
    // The negated comparison also rejects a NaN confidence. Coverage is stored only here, which is
    // how the reply tells a rejected horizon from an absent one.
    if (!(seen.confidence >= 0.5f) || coverage < 0.4) {
        outcome.coverage = coverage;
        return outcome;
    }
    // The correction turns against the tilt: 0.035 radians is about 2.005 degrees and gives -2.0,
    // or 2.0 when one flip is set.
    double degrees = -seen.angle * 180.0 / std::numbers::pi;
    // One flip mirrors the tilt; both together are a half turn and keep it.
    if (flip_h != flip_v) degrees = -degrees;
    // Rounding comes before the limits, so they judge the angle that is reported: 15.04 becomes
    // 15.0 and is Found, while 0.04 becomes 0 and is Level.
    degrees = one_decimal(degrees);
    outcome.degrees = degrees;
    if (std::abs(degrees) > 15) {
        outcome.kind = StraightenOutcome::Kind::OutOfRange;
    } else if (std::abs(degrees) < 0.1) {
        outcome.kind = StraightenOutcome::Kind::Level;
    } else {
        outcome.kind = StraightenOutcome::Kind::Found;
    }
    return outcome;
}

}  // namespace folio_harbor::auto_adjust
