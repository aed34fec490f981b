/*
 * Shrinks a photo to a small sample with face masks, measures brightness, skin and light colour on
 * it, and picks exposure, contrast, temperature and tint, either for the photo alone or to bring
 * it closer to a target photo. A candidate setting is tried by running the unchanged sample
 * through its lookup tables and measuring again. Exposure is settled first, then contrast where it
 * is chosen, then white balance, because each later step is measured through the earlier results.
 * The skin limit comes last and can only shrink the white balance. Searches work in whole slider
 * steps, and missing readings are passed on as empty optionals.
 */
#include "auto_adjust/tone.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "rasterizer/adjust.hpp"

namespace folio_harbor::auto_adjust {
namespace {

using rasterizer::AdjustLut;

std::int32_t clamp100(std::int32_t v) { return std::clamp(v, -100, 100); }

ImageAdjust clamped(const ImageAdjust& a) {
    return {clamp100(a.exposure), clamp100(a.contrast), clamp100(a.temperature), clamp100(a.tint)};
}

// The callers pass encoded 0..255 values, so this is a brightness on the display scale, not linear
// light.
double luma(double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; }

// sRGB decoding of every 8-bit value.
const std::array<double, 256>& linear_table() {
    // Built on the first call; initialisation of a local static is thread-safe.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) t[i] = srgb_decode(i / 255.0);
        return t;
    }();
    return table;
}

// The value at fraction q of the quarter-level histogram.
double percentile(const std::array<std::uint32_t, 1024>& bins, std::size_t count, double q) {
    // With 100 pixels and q 0.5 the target is 50. If 40 lie below bin 480 and it holds 20, the
    // result is (480 + 0.5) / 4 = 120.125.
    const double target = q * static_cast<double>(count);
    double below = 0;
    for (std::size_t b = 0; b < bins.size(); ++b) {
        const double n = bins[b];
        // Empty bins are passed over, which also keeps the division from meeting a zero.
        if (n > 0 && below + n >= target) return (b + std::min(1.0, std::max(0.0, (target - below) / n))) / 4.0;
        below += n;
    }
    return 255;
}

// The Lab curve: a cube root, replaced near black by a straight line that meets it at about
// 0.2069.
double lab_f(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }

// Takes linear light. X and Z are divided by the white point, so a neutral grey lands near (0, 0).
std::pair<double, double> lab_ab(const LinearRgb& c) {
    const double x = (0.4124 * c.r + 0.3576 * c.g + 0.1805 * c.b) / 0.95047;
    const double y = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    const double z = (0.0193 * c.r + 0.1192 * c.g + 0.9505 * c.b) / 1.08883;
    return {500 * (lab_f(x) - lab_f(y)), 200 * (lab_f(y) - lab_f(z))};
}

// The first v in lo..hi for which `holds` is true, by bisection (hi untested).
template <class P>
std::int32_t first_true(std::int32_t lo, std::int32_t hi, P&& holds) {
    // Needs `holds` to stay true once it turns true. If it is true nowhere, hi comes back, so
    // callers then get the end of their range.
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (holds(mid)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

// Brightness in stops below white: 255 gives 0 and 188 about -1. The floor of 0.0001 keeps black
// finite, at about -13.3.
double level_of(double luma_value) {
    return std::log2(std::max(srgb_decode(std::clamp(luma_value / 255.0, 0.0, 1.0)), 0.0001));
}

std::optional<double> level_below_white(double v) {
    // A reading this close to white gets no level, so exposure_gap leaves that pair out.
    if (v >= 250) return std::nullopt;
    return level_of(v);
}

std::optional<Ratios> ratios_of(const std::optional<LinearRgb>& c) {
    // Colour is expressed relative to green, so a colour without green has no ratios.
    if (!c || c->g <= 0) return std::nullopt;
    return Ratios{c->r / c->g, c->b / c->g};
}

// The smaller of two moves in the same direction, else none: 0.2 and 0.05 give 0.05, -0.2 and
// -0.05 give -0.05, 0.2 and -0.05 give 0.
double agree(double x, double y) {
    if (x > 0 && y > 0) return std::min(x, y);
    if (x < 0 && y < 0) return std::max(x, y);
    return 0;
}

double cast_distance(const std::optional<LightReadings>& target, const std::optional<LightReadings>& photo) {
    // A missing reading gives the same 0 as two equal casts.
    if (!target || !photo) return 0;
    const Ratios t = target->cast();
    const Ratios p = photo->cast();
    // Logarithms make a ratio twice as large and one half as large count equally.
    const double r = std::log(p.first / t.first);
    const double b = std::log(p.second / t.second);
    return std::sqrt(r * r + b * b);
}

// One white-balance correction from the white-patch and grey-world log ratios.
double correction(double white_patch, double grey_world) {
    const double a = std::log(white_patch);
    const double b = std::log(grey_world);
    // Both estimates must lean the same way. The negated test also turns NaN into no correction.
    if (!(a * b > 0)) return 0;
    const double m = (a + b) / 2;
    // The mean may not exceed twice the weaker estimate. Logs of 0.02 and 0.20 have mean 0.11, are
    // held to 0.04, and return 0.01 after the step below.
    const double c = std::copysign(std::min(std::abs(m), 2 * std::min(std::abs(a), std::abs(b))), m);
    // Subtracting the dead zone, rather than only testing it, lets the correction grow from 0
    // without a jump.
    if (c > 0.03) return c - 0.03;
    if (c < -0.03) return c + 0.03;
    return 0;
}

}  // namespace

// Rounds halves away from zero, turns NaN into 0 and saturates at the type's limits, since
// converting an out-of-range double to an integer is undefined.
std::int32_t round_i32(double v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// Both sRGB curves work on fractions 0..1, so callers holding 0..255 values divide or multiply by
// 255 themselves.
double srgb_decode(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

double srgb_encode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

// Compares two linear colours by their Lab a and b alone, so a pure change of lightness hardly
// counts.
double chroma_shift(const LinearRgb& a, const LinearRgb& b) {
    const auto [a1, b1] = lab_ab(a);
    const auto [a2, b2] = lab_ab(b);
    return std::hypot(a1 - a2, b1 - b2);
}

// Averages the two estimates of the light's colour, or uses the average of the scene alone when no
// white patch was found.
Ratios LightReadings::cast() const {
    if (!white_patch) return grey_world;
    return {(white_patch->first + grey_world.first) / 2, (white_patch->second + grey_world.second) / 2};
}

ToneSample ToneSample::from_image(const RgbImage& image, std::span<const NormRect> faces) {
    ToneSample sample;
    const std::uint64_t W = image.width, H = image.height;
    const std::uint64_t longest = std::max(W, H);
    // The scale is capped at 1, so a small image is never enlarged. Each side keeps at least one
    // pixel, even for an image of size zero.
    const double s = longest == 0 ? 1.0 : std::min(1.0, double(kSampleLongEdge) / double(longest));
    const auto scaled = [s](std::uint64_t v) { return std::max<std::uint64_t>(1, std::uint64_t(std::round(v * s))); };
    const std::uint64_t w = scaled(W), h = scaled(H);
    sample.width = static_cast<std::uint32_t>(w);
    sample.height = static_cast<std::uint32_t>(h);
    sample.face_count = faces.size();
    sample.pixels.assign(w * h * 3, 0);
    sample.halo_mask.assign(w * h, 0);
    sample.core_mask.assign(w * h, 0);
    // Integer bounds make neighbouring boxes meet exactly, so no source pixel is skipped or used
    // twice. Reducing 10 pixels to 4 gives 0..2, 2..5, 5..7 and 7..10, each end excluded.
    const auto span_of = [](std::uint64_t k, std::uint64_t source, std::uint64_t target) {
        const std::uint64_t from = k * source / target;
        const std::uint64_t to = std::min(source, std::max((k + 1) * source / target, from + 1));
        return std::pair{from, to};
    };
    // An empty image leaves the sample black; the masks below are still filled from the faces.
    if (W > 0 && H > 0 && image.pixels != nullptr) {
        for (std::uint64_t j = 0; j < h; ++j) {
            const auto [y0, y1] = span_of(j, H, h);
            for (std::uint64_t k = 0; k < w; ++k) {
                const auto [x0, x1] = span_of(k, W, w);
                std::uint64_t sum[3] = {0, 0, 0};
                for (std::uint64_t y = y0; y < y1; ++y) {
                    const std::uint8_t* row = image.pixels + y * image.stride;
                    for (std::uint64_t x = x0; x < x1; ++x)
                        for (int c = 0; c < 3; ++c) sum[c] += row[x * 3 + c];
                }
                const std::uint64_t n = (y1 - y0) * (x1 - x0);
                // Adding n / 2 rounds the box average to nearest instead of down.
                for (int c = 0; c < 3; ++c)
                    sample.pixels[(j * w + k) * 3 + c] = static_cast<std::uint8_t>((sum[c] + n / 2) / n);
            }
        }
    }
    // Faces are fractions of the image, so each sample pixel is tested by its centre, also as a
    // fraction.
    for (std::uint64_t j = 0; j < h; ++j) {
        const double cy = (j + 0.5) / double(h);
        for (std::uint64_t k = 0; k < w; ++k) {
            const double cx = (k + 0.5) / double(w);
            for (const NormRect& f : faces) {
                // The halo is the face box widened by a fifth on each side: x 0.4 with width 0.2
                // covers 0.36 to 0.64. light_readings_through leaves it out, so skin does not pass
                // for the colour of the light.
                if (f.x - 0.2 * f.width <= cx && cx < f.x + 1.2 * f.width && f.y - 0.2 * f.height <= cy &&
                    cy < f.y + 1.2 * f.height)
                    sample.halo_mask[j * w + k] = 1;
                // The core is the inner part of the box, here 0.45 to 0.55 across for the same
                // face. Skin colour and face brightness are read from it.
                if (f.x + 0.25 * f.width <= cx && cx < f.x + 0.75 * f.width && f.y + 0.35 * f.height <= cy &&
                    cy < f.y + 0.8 * f.height)
                    sample.core_mask[j * w + k] = 1;
            }
        }
    }
    return sample;
}

// Measures the sample as it looks with `adjust` applied. Percentiles come from a quarter-level
// histogram, the face median from the core pixels themselves.
LumaStats luma_stats(const ToneSample& sample, const ImageAdjust& adjust) {
    const AdjustLut lut = rasterizer::adjust_lut(adjust);
    std::array<std::uint32_t, 1024> bins{};
    std::size_t bright = 0;
    std::vector<double> skin;
    const std::size_t n = std::size_t(sample.width) * sample.height;
    for (std::size_t i = 0; i < n; ++i) {
        const double y = luma(lut.red[sample.pixels[i * 3]], lut.green[sample.pixels[i * 3 + 1]],
                              lut.blue[sample.pixels[i * 3 + 2]]);
        // Luma 255 lands near bin 1020, so the cap is only a guard on the array's end.
        ++bins[std::min<std::size_t>(static_cast<std::size_t>(4 * y), 1023)];
        if (y >= 250) ++bright;
        if (sample.core_mask[i] != 0) skin.push_back(y);
    }
    LumaStats stats;
    stats.p50 = percentile(bins, n, 0.5);
    stats.p3 = percentile(bins, n, 0.03);
    stats.p90 = percentile(bins, n, 0.9);
    stats.p97 = percentile(bins, n, 0.97);
    stats.p99 = percentile(bins, n, 0.99);
    stats.clipped = n == 0 ? 0.0 : double(bright) / double(n);
    // Fewer than 12 core pixels give no face median. For an even count this takes the upper of the
    // two middle values.
    if (skin.size() > 11) {
        const auto middle = skin.begin() + static_cast<std::ptrdiff_t>(skin.size() / 2);
        std::nth_element(skin.begin(), middle, skin.end());
        stats.face_median = *middle;
    }
    return stats;
}

// Averages the core pixels in linear light, where sums of light are meaningful. Needs 4 usable
// pixels, fewer than the face median, so a small face can have a colour but no median.
std::optional<LinearRgb> skin_colour(const ToneSample& sample, const ImageAdjust& adjust) {
    const AdjustLut lut = rasterizer::adjust_lut(adjust);
    const auto& linear = linear_table();
    LinearRgb sum;
    std::size_t count = 0;
    const std::size_t n = std::size_t(sample.width) * sample.height;
    for (std::size_t i = 0; i < n; ++i) {
        if (sample.core_mask[i] == 0) continue;
        const std::uint8_t r = lut.red[sample.pixels[i * 3]], g = lut.green[sample.pixels[i * 3 + 1]],
                           b = lut.blue[sample.pixels[i * 3 + 2]];
        // A channel near its top no longer shows the true hue. The test is made after the
        // adjustment, so the set of pixels counted can differ between two settings.
        if (r >= 250 || g >= 250 || b >= 250) continue;
        sum.r += linear[r];
        sum.g += linear[g];
        sum.b += linear[b];
        ++count;
    }
    if (count < 4) return std::nullopt;
    return LinearRgb{sum.r / count, sum.g / count, sum.b / count};
}

// Estimates the light's colour as red and blue relative to green, once from all usable pixels and,
// if enough bright near-neutral ones exist, once from those.
std::optional<LightReadings> light_readings_through(const ToneSample& sample, const ImageAdjust& adjust) {
    const AdjustLut lut = rasterizer::adjust_lut(adjust);
    const auto& linear = linear_table();
    struct Usable {
        double r, g, b, y;
    };
    std::vector<Usable> usable;
    const std::size_t n = std::size_t(sample.width) * sample.height;
    for (std::size_t i = 0; i < n; ++i) {
        if (sample.halo_mask[i] != 0) continue;
        const std::uint8_t r = lut.red[sample.pixels[i * 3]], g = lut.green[sample.pixels[i * 3 + 1]],
                           b = lut.blue[sample.pixels[i * 3 + 2]];
        const auto inside = [](std::uint8_t v) { return v >= 6 && v <= 249; };
        // Channels near either end and very dark pixels carry unreliable ratios. It also keeps the
        // green sums above zero for the divisions below.
        if (!inside(r) || !inside(g) || !inside(b)) continue;
        const double y = luma(r, g, b);
        if (y < 15) continue;
        usable.push_back({linear[r], linear[g], linear[b], y});
    }
    if (usable.size() < 50) return std::nullopt;
    double sr = 0, sg = 0, sb = 0;
    std::vector<double> lumas;
    lumas.reserve(usable.size());
    for (const Usable& u : usable) {
        sr += u.r;
        sg += u.g;
        sb += u.b;
        lumas.push_back(u.y);
    }
    LightReadings readings;
    readings.grey_world = {sr / sg, sb / sg};
    std::sort(lumas.begin(), lumas.end());
    // The luma at the start of the brightest twentieth. Pixels equal to it are included, so the
    // group can be larger than that.
    const double threshold = lumas[static_cast<std::size_t>(std::floor(0.95 * double(lumas.size())))];
    double wr = 0, wg = 0, wb = 0;
    std::size_t bright = 0;
    for (const Usable& u : usable) {
        if (u.y < threshold) continue;
        const double M = std::max({u.r, u.g, u.b}), m = std::min({u.r, u.g, u.b});
        // Keeps near-neutral pixels, whose weakest channel is more than 80% of the strongest, so a
        // vivid bright object is not taken for white.
        if (!(M > 0) || (M - m) / M >= 0.2) continue;
        wr += u.r;
        wg += u.g;
        wb += u.b;
        ++bright;
    }
    // At least 20 pixels or 0.3% of the usable ones: 5,000 usable need 20, 10,000 need 30.
    // Otherwise white_patch stays empty.
    if (bright >= std::max<std::size_t>(20, 3 * usable.size() / 1000)) readings.white_patch = Ratios{wr / wg, wb / wg};
    return readings;
}

// Predicts the red and blue ratios that a grey of brightness `level`, lit with `cast`, shows after
// `adjust`. The tone tables run first without white balance, whose effect is then applied as
// gains.
Ratios mid_reference(const ImageAdjust& adjust, double level, const Ratios& cast) {
    const ImageAdjust a = clamped(adjust);
    const AdjustLut lut = rasterizer::adjust_lut({a.exposure, a.contrast, 0, 0});
    const double g = srgb_decode(std::min(1.0, std::max(0.0, level / 255.0)));
    const auto through = [](const rasterizer::ToneTable& table, double linear_value) {
        const double v = srgb_encode(std::clamp(linear_value, 0.0, 1.0)) * 255.0;
        const double floor_v = std::floor(v);
        // Stopping at 254 keeps i + 1 inside the table; an input of 255 then has f = 1 and reads
        // the last entry exactly.
        const int i = floor_v < 0 ? 0 : std::min(static_cast<int>(floor_v), 254);
        const double f = v - i;
        return srgb_decode((table[i + 1] * f + table[i] * (1 - f)) / 255.0);
    };
    const double r = through(lut.red, cast.first * g);
    const double gg = through(lut.green, g);
    const double b = through(lut.blue, cast.second * g);
    // Temperature 100 means a red gain of 1.1 and a blue gain of 0.9; tint 100 means a green gain
    // of 0.9. The solvers in auto_adjust and match_to invert these formulas.
    const double t = a.temperature / 1000.0, n = a.tint / 1000.0;
    return {(1 + t) * r / ((1 - n) * gg), (1 - t) * b / ((1 - n) * gg)};
}

// Shrinks a proposed temperature and tint until skin moves no further than kSkinShiftLimit from
// its colour at the same exposure and contrast without white balance.
SkinLimit limit_skin(const ToneSample& sample, std::int32_t exposure, std::int32_t contrast, std::int32_t temperature,
                     std::int32_t tint) {
    const ImageAdjust base{exposure, contrast, 0, 0};
    const std::optional<LinearRgb> skin0 = skin_colour(sample, base);
    // With no skin reading, no face, and faces not marked unknown, there is nothing to protect and
    // the proposal passes as it is.
    if (!skin0 && sample.face_count == 0 && !sample.faces_unknown) return {std::nullopt, temperature, tint, false};
    const AdjustLut base_lut = rasterizer::adjust_lut(base);
    const auto& linear = linear_table();
    const auto shift = [&](std::int32_t t, std::int32_t n) {
        const ImageAdjust candidate{exposure, contrast, t, n};
        const std::optional<LinearRgb> skin1 = skin_colour(sample, candidate);
        // Measured skin decides when it can be read under both settings; otherwise the worse of
        // the two reference patches stands in.
        if (skin0 && skin1) return chroma_shift(*skin0, *skin1);
        // Reference light and dark skin patches.
        static constexpr std::array<std::array<std::uint8_t, 3>, 2> kPatches{{{194, 150, 130}, {115, 82, 68}}};
        const AdjustLut lut = rasterizer::adjust_lut(candidate);
        double worst = 0;
        for (const auto& p : kPatches) {
            const LinearRgb before{linear[base_lut.red[p[0]]], linear[base_lut.green[p[1]]],
                                   linear[base_lut.blue[p[2]]]};
            const LinearRgb after{linear[lut.red[p[0]]], linear[lut.green[p[1]]], linear[lut.blue[p[2]]]};
            worst = std::max(worst, chroma_shift(before, after));
        }
        return worst;
    };
    const double proposed = shift(temperature, tint);
    if (proposed <= kSkinShiftLimit) return {proposed, temperature, tint, false};
    // Both values shrink by the same percentage, which keeps their balance: at k = 50, -40 and 10
    // become -20 and 5. Going down one percent at a time finds the largest that passes even if the
    // shift is not monotone.
    for (int k = 99; k >= 0; --k) {
        const std::int32_t t = round_i32(temperature * k / 100.0), n = round_i32(tint * k / 100.0);
        const double s = shift(t, n);
        if (s <= kSkinShiftLimit) return {s, t, n, true};
    }
    return {shift(0, 0), 0, 0, true};
}

// Picks settings for one photo: exposure for a dark face, a dark scene or a bright face, then
// contrast, then white balance. Every measurement starts from the unadjusted sample.
AutoAdjust auto_adjust(const ToneSample& sample) {
    const auto stats = [&sample](std::int32_t e, std::int32_t c = 0) { return luma_stats(sample, {e, c, 0, 0}); };
    AutoAdjust result;
    result.faces = sample.face_count;
    const LumaStats s0 = stats(0);
    const double range = s0.p99 - s0.p3;
    // Almost no tonal range: the photo is reported as flat and no setting is worked out.
    if (range < 8) {
        result.flat = true;
        return result;
    }
    // Corrections fade in with the tonal range, from none at 8 to full at 32; a range of 20 gives
    // half strength.
    const double strength = std::min(1.0, std::max(0.0, (range - 8) / 24));

    std::int32_t e = 0;
    // The smallest exposure that lifts the face median to 60, or 100 if none does.
    if (s0.face_median && *s0.face_median < 60) {
        e = first_true(0, 100, [&](std::int32_t v) {
            const auto f = stats(v).face_median;
            return f && *f >= 60;
        });
    }
    // A dark scene is lifted until its median or its highlights reach their goal, whichever comes
    // first. The larger of the two lifts is kept.
    if (s0.p99 < 170 && s0.p50 < 118) {
        const std::int32_t e2 = first_true(0, 100, [&](std::int32_t v) {
            const LumaStats s = stats(v);
            return s.p50 >= 118 || s.p99 >= 170;
        });
        e = std::max(e, e2);
    }
    // Taken before the lift is cut back, so a photo that asked for brightening is not darkened
    // below even if nothing of the lift remains.
    const bool lifted = e != 0;
    if (e > 0) {
        // A lift goes too far when it clips more than another 0.5% of the pixels or raises the
        // shadows by more than 8 levels.
        const auto breaks = [&](std::int32_t v) {
            const LumaStats s = stats(v);
            return s.clipped > s0.clipped + 0.005 || s.p3 > s0.p3 + 8;
        };
        while (e > 0 && breaks(e)) {
            if (e == 1) {
                e = 0;
                break;
            }
            // Finds the last value before the first breaking one: from 40, with trouble starting
            // at 26, it gives 25. The outer loop tests the result again, and each pass lowers e,
            // so it ends.
            std::int32_t lo = 0, hi = e - 1;
            while (lo < hi) {
                const std::int32_t mid = lo + (hi - lo) / 2;
                if (breaks(mid + 1)) {
                    hi = mid;
                } else {
                    lo = mid + 1;
                }
            }
            e = lo;
        }
        // Small lifts are dropped before strength is applied, so a final exposure under 8 is still
        // possible: 10 at half strength gives 5.
        if (e <= 7) e = 0;
    }
    if (!lifted && s0.face_median && *s0.face_median > 200) {
        // Searches the amount of darkening, 0 to 50, as a positive number, because first_true
        // needs a test that turns true as its value grows.
        const std::int32_t d = first_true(0, 50, [&](std::int32_t v) {
            const auto f = stats(-v).face_median;
            return f && *f <= 200;
        });
        e = -d;
        if (std::abs(e) <= 7) e = 0;
    }
    const std::int32_t exposure = round_i32(e * strength);

    const LumaStats s1 = stats(exposure);
    std::int32_t c = 0;
    // Contrast is added only if shadows and highlights lie on either side of 118 and both have
    // room to spread; it stops when either one passes its bound.
    if (s1.p3 >= 45 && s1.p3 < 118 && s1.p97 > 118 && s1.p97 <= 210) {
        c = first_true(0, 30, [&](std::int32_t v) {
            const LumaStats s = stats(exposure, v);
            return s.p3 < 45 || s.p97 > 210;
        });
    }
    const std::int32_t contrast = round_i32(c * strength);

    std::int32_t temperature = 0, tint = 0;
    // Read from the unadjusted sample; mid_reference then carries the correction through the new
    // exposure and contrast.
    const std::optional<LightReadings> readings = light_readings_through(sample, {});
    if (readings && readings->white_patch) {
        const double red = correction(readings->white_patch->first, readings->grey_world.first);
        const double blue = correction(readings->white_patch->second, readings->grey_world.second);
        if (red != 0 || blue != 0) {
            const auto [rho_r, rho_b] =
                mid_reference({exposure, contrast, 0, 0}, s0.p50, {std::exp(red), std::exp(blue)});
            // Solves (1 + t) * rho_r = 1 - n and (1 - t) * rho_b = 1 - n, which makes the
            // predicted grey neutral. For 1.1 and 0.9, k is 0.818 and t is -0.1, giving
            // temperature -100 and tint 10.
            const double k = rho_b / rho_r;
            const double t = (k - 1) / (k + 1);
            const std::int32_t T = std::clamp(round_i32(1000 * t), -100, 100);
            const std::int32_t N = std::clamp(round_i32(1000 * (1 - (1 + t) * rho_r)), -100, 100);
            // Strength is applied first, so the skin limit judges the values that will really be
            // used.
            const SkinLimit limit =
                limit_skin(sample, exposure, contrast, round_i32(T * strength), round_i32(N * strength));
            temperature = limit.temperature;
            tint = limit.tint;
            result.skin_limited = limit.limited;
        }
    }
    result.adjust = {exposure, contrast, temperature, tint};
    result.unchanged = result.adjust.is_neutral();
    return result;
}

// Collects what matching compares. Levels and skin are read through the photo's settings, while
// the cast and middle level come from the bare sample, because mid_reference applies the settings
// to them itself.
MatchLook MatchLook::of(const MatchPhoto& photo) {
    const ImageAdjust a = clamped(photo.adjust);
    const LumaStats s = luma_stats(photo.sample, a);
    MatchLook look;
    if (auto readings = light_readings_through(photo.sample, {})) look.cast = readings->cast();
    look.mid_level = luma_stats(photo.sample, {}).p50;
    if (s.face_median) look.face_level = level_below_white(*s.face_median);
    look.p99_level = level_below_white(s.p99);
    look.p90_level = level_below_white(s.p90);
    if (look.cast) look.mid = mid_reference(a, look.mid_level, *look.cast);
    look.skin = ratios_of(skin_colour(photo.sample, a));
    return look;
}

// The exposure difference in stops, positive when the target is brighter. It needs two comparable
// levels that all agree in sign, and returns the smallest: 0.5, 0.3 and 0.4 give 0.3, while mixed
// signs give 0.
double MatchLook::exposure_gap(const MatchLook& target, const MatchLook& photo) {
    std::vector<double> gaps;
    const auto add = [&gaps](const std::optional<double>& a, const std::optional<double>& b) {
        if (a && b) gaps.push_back(*a - *b);
    };
    add(target.face_level, photo.face_level);
    add(target.p99_level, photo.p99_level);
    add(target.p90_level, photo.p90_level);
    if (gaps.size() < 2) return 0;
    if (std::all_of(gaps.begin(), gaps.end(), [](double g) { return g > 0; }))
        return *std::min_element(gaps.begin(), gaps.end());
    if (std::all_of(gaps.begin(), gaps.end(), [](double g) { return g < 0; }))
        return *std::max_element(gaps.begin(), gaps.end());
    return 0;
}

MatchDistance match_distance(const MatchPhoto& target, const MatchPhoto& photo) {
    MatchDistance d;
    d.stops = MatchLook::exposure_gap(MatchLook::of(target), MatchLook::of(photo));
    // Here the light is read through the full settings, so the distance compares the photos as
    // they appear.
    d.neutral = cast_distance(light_readings_through(target.sample, clamped(target.adjust)),
                              light_readings_through(photo.sample, clamped(photo.adjust)));
    return d;
}

// Moves the photo's exposure, temperature and tint towards the target's look. Contrast stays as it
// was, and values lacking the readings they need keep the photo's own clamped settings.
MatchOutcome match_to(const MatchPhoto& target, const MatchPhoto& photo) {
    const ImageAdjust a0 = clamped(photo.adjust);
    const std::int32_t E0 = a0.exposure, C0 = a0.contrast, T0 = a0.temperature, N0 = a0.tint;
    const ToneSample& sample = photo.sample;
    const MatchLook lt = MatchLook::of(target);
    const MatchLook lp = MatchLook::of(photo);
    MatchOutcome outcome;
    outcome.before = {MatchLook::exposure_gap(lt, lp),
                      cast_distance(light_readings_through(target.sample, clamped(target.adjust)),
                                    light_readings_through(sample, a0))};

    // Exposure.
    std::int32_t E = E0;
    // Differences under a twentieth of a stop are left alone.
    const double g = std::abs(outcome.before.stops) < 0.05 ? 0.0 : outcome.before.stops;
    if (g != 0) {
        // Matching may use -25 to 50, widened just enough to contain the photo's own exposure.
        const std::int32_t lo = std::min(E0, -25), hi = std::max(E0, 50);
        // The first guess takes 100 steps as one stop: exposure 10 and a gap of 0.3 give 40.
        std::int32_t x = std::clamp(E0 + round_i32(100 * g), lo, hi);
        // The guess is then measured and corrected up to four times, ending early when the gap is
        // small or the value no longer moves.
        for (int step = 0; step < 4; ++step) {
            const double g2 = MatchLook::exposure_gap(lt, MatchLook::of({sample, {x, C0, T0, N0}}));
            if (std::abs(g2) < 0.025) break;
            const std::int32_t next = std::clamp(x + round_i32(100 * g2), lo, hi);
            if (next == x) break;
            x = next;
        }
        E = x;
    }
    if (E > E0) {
        // The allowance is counted from exposure 0, or from the photo's own if that is lower, so
        // clipping caused by an earlier lift does not raise the limit.
        const double limit = luma_stats(sample, {std::min(E0, 0), C0, 0, 0}).clipped + 0.005;
        const auto above = [&](std::int32_t v) { return luma_stats(sample, {v, C0, 0, 0}).clipped > limit; };
        while (E > E0 && above(E)) {
            const std::int32_t n = E - E0 - 1;
            if (n <= 0) {
                E = E0;
                break;
            }
            // Searches steps above E0, so the result never falls below it. With E0 10, E 40 and
            // clipping beyond the limit from 31 on, lo ends at 20 and E at 30.
            std::int32_t lo = 0, hi = n;
            while (lo < hi) {
                const std::int32_t mid = lo + (hi - lo) / 2;
                if (above(E0 + mid + 1)) {
                    hi = mid;
                } else {
                    lo = mid + 1;
                }
            }
            E = E0 + lo;
        }
    }

    // White balance.
    std::int32_t temperature = T0, tint = N0;
    if (lp.cast && lt.mid) {
        bool matches = false;
        // If the present settings already match, temperature and tint are kept, even if exposure
        // has changed above.
        if (lp.mid) {
            const double dR = std::log(lt.mid->first) - std::log(lp.mid->first);
            const double dB = std::log(lt.mid->second) - std::log(lp.mid->second);
            // Without skin readings on both sides only half the difference is taken. With them,
            // the move must suit both the light and the skin, and the smaller one wins.
            double uR = dR / 2, uB = dB / 2;
            if (lt.skin && lp.skin) {
                uR = agree(dR, std::log(lt.skin->first) - std::log(lp.skin->first));
                uB = agree(dB, std::log(lt.skin->second) - std::log(lp.skin->second));
            }
            matches = std::abs(uR) < 0.01 && std::abs(uB) < 0.01;
        }
        if (!matches) {
            // Starts again from the new exposure with no white balance, because the temperature
            // and tint solved below are complete values, not additions to T0 and N0.
            const auto [z1, z2] = mid_reference({E, C0, 0, 0}, lp.mid_level, *lp.cast);
            const std::optional<Ratios> skin_now = ratios_of(skin_colour(sample, {E, C0, 0, 0}));
            const double dR = std::log(lt.mid->first) - std::log(z1);
            const double dB = std::log(lt.mid->second) - std::log(z2);
            double uR = dR / 2, uB = dB / 2;
            if (lt.skin && skin_now) {
                uR = agree(dR, std::log(lt.skin->first) - std::log(skin_now->first));
                uB = agree(dB, std::log(lt.skin->second) - std::log(skin_now->second));
            }
            // A remaining difference under about 1% in a ratio is dropped for that channel.
            if (std::abs(uR) < 0.01) uR = 0;
            if (std::abs(uB) < 0.01) uB = 0;
            if (uR != 0 || uB != 0) {
                // Solves for gains that change red by exp(uR) and blue by exp(uB) relative to
                // green. For 0.1 and -0.1, k is 1.221 and t is 0.0997, giving temperature 100 and
                // tint 5.
                const double k = std::exp(uR - uB);
                const double t = (k - 1) / (k + 1);
                std::int32_t T = std::clamp(round_i32(1000 * t), -100, 100);
                std::int32_t N = std::clamp(round_i32(1000 * (1 - (1 + t) * std::exp(-uR))), -100, 100);
                // Beyond ±40 only as far as the photo's own setting already went.
                const auto overshoot = [](std::int32_t v, std::int32_t v0) {
                    // Returns the share of the move from v0 to v that lies past the bound: from 10
                    // to 70 with bound 40, it is 30 / 60 = 0.5.
                    const std::int32_t upper = std::max(v0, 40), lower = std::min(v0, -40);
                    if (v > upper) return double(v - upper) / double(v - v0);
                    if (v < lower) return double(lower - v) / double(v0 - v);
                    return 0.0;
                };
                const double F = overshoot(T, T0), G = overshoot(N, N0);
                const double H = std::isnan(G) ? F : std::max(F, G);
                // The larger share shortens both moves alike, so the direction of the colour
                // change is kept: temperature goes from 10 to 40 rather than 70, and tint moves
                // half as far as well.
                if (H > 0) {
                    T = T0 + round_i32((T - T0) * (1 - H));
                    N = N0 + round_i32((N - N0) * (1 - H));
                }
                // Skin is checked after the bounds, at the exposure chosen above, and may shrink
                // both values again.
                const SkinLimit limit = limit_skin(sample, E, C0, T, N);
                temperature = limit.temperature;
                tint = limit.tint;
                outcome.skin_limited = limit.limited;
            }
        }
    }
    outcome.adjust = {E, C0, temperature, tint};
    // Measured afresh with the final settings, so `after` shows what the limits left of the match.
    outcome.after = match_distance(target, {sample, outcome.adjust});
    // Compared with the clamped settings: a stored exposure of 120 counts as 100, and staying
    // there is unchanged.
    outcome.unchanged = E == E0 && temperature == T0 && tint == N0;
    return outcome;
}

}  // namespace folio_harbor::auto_adjust
