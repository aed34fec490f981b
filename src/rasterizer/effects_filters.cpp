/*
 * Builds and draws drop shadows, and recolours pixels with tone presets. shadow_pixmap takes its
 * sizes from shadow_geometry, copies the source's alpha into a padded one-byte plane, spreads it
 * with sliding_max, blurs it with box_blur and tints the result. draw_drop_shadow asks for the
 * same geometry again to place that pixmap, because the margin shifts the source inside it.
 * box_blur shares its work among TBB tasks that write separate rows or columns. apply_tone_filter
 * stands apart and edits pixels in place; no state outlives a call.
 */
#include "rasterizer/effects_filters.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "rasterizer/text/color.hpp"

namespace folio_harbor::rasterizer {
namespace {

using domain::album::DropShadowSpec;
using domain::album::ToneFilterPreset;
using domain::album::ToneFilterSpec;

// Applies to the width with both margins included. The height has no such limit of its own;
// shadow_pixmap bounds it by 2^32 and by the total byte count.
constexpr std::uint32_t kMaxShadowWidth = 536'870'911;

// A millimetre length clamped to [0, 100] (non-finite counts as 0) in whole pixels.
std::uint64_t softness_px(double mm, double k) {
    // Non-finite input is replaced first because std::clamp hands a NaN back. At 300 dpi, 2 mm is
    // 23.6 and becomes 24 pixels.
    const double v = std::isfinite(mm) ? std::clamp(mm, 0.0, 100.0) : 0.0;
    // At most 100 mm at 2^32 dpi, well inside the 64-bit range.
    return std::uint64_t(std::round(float(v * k)));
}

std::int32_t offset_px(double mm, double k) {
    const float v = std::round(float(mm * k));
    if (!std::isfinite(v)) {
        return 0;
    }
    // The upper bound is the largest float below 2^31. The largest 32-bit integer would round up
    // to 2^31 as a float, and converting that back would be undefined.
    return std::int32_t(std::clamp(v, -2147483648.0f, 2147483520.0f));
}

// The running sum of a box of 2r + 1 over `count` values read through `at` (indices clamped
// to [0, count - 1]), written through `put`.
template <typename At, typename Put>
void box_line(std::uint32_t count, std::uint32_t r, At at, Put put) {
    // Needs a count of at least 1, which box_blur ensures by returning early on an empty plane.
    const auto clamped = [count](std::int64_t i) { return std::uint32_t(std::clamp<std::int64_t>(i, 0, count - 1)); };
    std::uint64_t sum = 0;
    // Fills the window around index 0, counting the first value again for the places before it.
    // For 90, 0, 0 and r = 1 the first sum is 90 + 90 + 0 = 180, which gives 60; the next outputs
    // are 30 and 0.
    for (std::int64_t i = -std::int64_t(r); i <= std::int64_t(r); ++i) {
        sum += at(clamped(i));
    }
    const std::uint64_t box = 2 * std::uint64_t(r) + 1;
    for (std::uint32_t x = 0; x < count; ++x) {
        put(x, std::uint8_t(sum / box));
        // Slides the window one place on. `at` must not read what `put` has written, since values
        // already passed are still to be subtracted; box_blur therefore uses two buffers.
        sum += at(clamped(std::int64_t(x) + r + 1));
        sum -= at(clamped(std::int64_t(x) - r));
    }
}

}  // namespace

std::vector<std::uint8_t> sliding_max(std::span<const std::uint8_t> values, std::size_t n) {
    if (values.empty()) {
        return {};
    }
    // van Herk / Gil-Werman: in blocks of 2n + 1 over the zero-padded buffer, the maximum of
    // any window is that of the suffix of one block and the prefix of the next.
    const std::size_t len = values.size() + 2 * n;
    const std::size_t block = 2 * n + 1;
    std::vector<std::uint8_t> forward(len), backward(len);
    const auto padded = [&](std::size_t i) -> std::uint8_t {
        return i < n || i >= n + values.size() ? 0 : values[i - n];
    };
    // Maximum from the start of the block up to i. With n = 1 the values 5, 1, 3 are padded to 0,
    // 5, 1, 3, 0 and give 0, 5, 5 | 3, 3.
    for (std::size_t i = 0; i < len; ++i) {
        forward[i] = i % block == 0 ? padded(i) : std::max(forward[i - 1], padded(i));
    }
    // Maximum from i to the end of the block, here 5, 5, 1 | 3, 0. The last block may be cut
    // short, so the final index also starts afresh; otherwise backward[i + 1] would be read past
    // the end.
    for (std::size_t i = len; i-- > 0;) {
        backward[i] = (i % block == block - 1 || i == len - 1) ? padded(i) : std::max(backward[i + 1], padded(i));
    }
    std::vector<std::uint8_t> out(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The window of value i covers the padded places i to i + 2n, one block long, so it meets
        // at most two blocks. In the example the results are 5, 5 and 3.
        out[i] = std::max(backward[i], forward[i + 2 * n]);
    }
    return out;
}

void box_blur(std::span<std::uint8_t> plane, std::uint32_t width, std::uint32_t height, std::uint32_t r) {
    if (width == 0 || height == 0 || plane.size() < std::size_t(width) * height) {
        return;
    }
    // The row pass writes to this scratch plane and the column pass reads it while writing
    // `plane`, so neither pass reads its own output. The first parallel_for has finished before
    // the second begins.
    std::vector<std::uint8_t> rows(std::size_t(width) * height);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, height, 16), [&](const auto& band) {
        for (std::uint32_t y = band.begin(); y < band.end(); ++y) {
            const std::uint8_t* in = plane.data() + std::size_t(y) * width;
            std::uint8_t* out = rows.data() + std::size_t(y) * width;
            box_line(
                width, r, [in](std::uint32_t i) { return in[i]; },
                [out](std::uint32_t i, std::uint8_t v) { out[i] = v; });
        }
    });
    // Columns, in strips side by side, each a row of running sums at a time so the reads stay
    // in row order.
    const std::size_t w = width;
    const auto row = [&](std::int64_t y) {
        return rows.data() + std::size_t(std::clamp<std::int64_t>(y, 0, height - 1)) * w;
    };
    const std::uint64_t box = 2 * std::uint64_t(r) + 1;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, w, 256), [&](const auto& strip) {
        const std::size_t x0 = strip.begin(), x1 = strip.end();
        std::vector<std::uint64_t> sums(x1 - x0, 0);
        // Every strip first adds up its own window around row 0, with rows outside the plane
        // clamped to the nearest one.
        for (std::int64_t y = -std::int64_t(r); y <= std::int64_t(r); ++y) {
            const std::uint8_t* p = row(y);
            for (std::size_t x = x0; x < x1; ++x) sums[x - x0] += p[x];
        }
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* out = plane.data() + std::size_t(y) * w;
            const std::uint8_t* add = row(std::int64_t(y) + r + 1);
            const std::uint8_t* sub = row(std::int64_t(y) - r);
            for (std::size_t x = x0; x < x1; ++x) {
                std::uint64_t& sum = sums[x - x0];
                out[x] = std::uint8_t(sum / box);
                sum += add[x];
                sum -= sub[x];
            }
        }
    });
}

ShadowGeometry shadow_geometry(const DropShadowSpec& spec, std::uint32_t dpi) {
    const double k = dpi / 25.4;
    ShadowGeometry g;
    g.spread = softness_px(spec.spread_mm, k);
    g.blur = softness_px(spec.blur_mm, k);
    // Each of the three blur passes carries alpha up to `blur` pixels further, on top of the
    // spread. At 300 dpi, a spread of 1 mm and a blur of 2 mm give 12 + 3 · 24 = 84 pixels.
    g.margin = g.spread + 3 * g.blur;
    g.offset_x = offset_px(spec.offset_x_mm, k);
    g.offset_y = offset_px(spec.offset_y_mm, k);
    return g;
}

std::expected<Pixmap, RasterizeError> shadow_pixmap(const Pixmap& source, const DropShadowSpec& spec,
                                                    std::uint32_t dpi) {
    auto color = parse_color(spec.color_hex);
    if (!color) {
        return std::unexpected(color.error());
    }
    const ShadowGeometry g = shadow_geometry(spec, dpi);
    const std::uint64_t m = g.margin;
    // The 64-bit sums do not wrap for any margin that softness_px can give. A source of 100 × 50
    // with a margin of 84 becomes 268 × 218.
    const std::uint64_t w = source.width + 2 * m, h = source.height + 2 * m;
    std::uint64_t bytes = 0;
    if (w >= (std::uint64_t(1) << 32) || h >= (std::uint64_t(1) << 32) || __builtin_mul_overflow(w, h, &bytes) ||
        __builtin_mul_overflow(bytes, std::uint64_t(4), &bytes) ||
        bytes > std::uint64_t(std::numeric_limits<std::ptrdiff_t>::max())) {
        return std::unexpected(RasterizeError::invalid_geometry("shadow too large"));
    }
    // Reached when the source has an empty side and the margin is 0.
    if (w == 0 || h == 0) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid shadow size"));
    }
    if (w > kMaxShadowWidth) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid shadow buffer"));
    }
    std::vector<std::uint8_t> plane;
    Pixmap shadow;
    try {
        plane.assign(std::size_t(w * h), 0);
        shadow = Pixmap(std::uint32_t(w), std::uint32_t(h));
    } catch (const std::bad_alloc&) {
        return std::unexpected(RasterizeError::invalid_geometry("shadow too large"));
    }
    for (std::uint32_t y = 0; y < source.height; ++y) {
        std::uint8_t* to = plane.data() + (y + m) * w + m;
        for (std::uint32_t x = 0; x < source.width; ++x) {
            to[x] = source.at(x, y)[3];
        }
    }
    // A maximum over rows and then over columns equals one over a square of 2 · spread + 1.
    // sliding_max returns a new vector, so its result can be copied over its input.
    if (g.spread > 0) {
        for (std::uint64_t y = 0; y < h; ++y) {
            const std::span<std::uint8_t> row(plane.data() + y * w, w);
            const auto spread = sliding_max(row, g.spread);
            std::copy(spread.begin(), spread.end(), row.begin());
        }
        std::vector<std::uint8_t> column(h);
        for (std::uint64_t x = 0; x < w; ++x) {
            for (std::uint64_t y = 0; y < h; ++y) column[y] = plane[y * w + x];
            const auto spread = sliding_max(column, g.spread);
            for (std::uint64_t y = 0; y < h; ++y) plane[y * w + x] = spread[y];
        }
    }
    if (g.blur > 0) {
        // Three box passes come close to a Gaussian.
        for (int pass = 0; pass < 3; ++pass) {
            // The margin leaves zeros round the spread alpha, so the repeated edge values in
            // box_blur add nothing. The cast keeps the value, since w includes six times the blur
            // and has passed the 2^32 check.
            box_blur(plane, std::uint32_t(w), std::uint32_t(h), std::uint32_t(g.blur));
        }
    }
    const unsigned r = unsigned(std::round(color->r * 255.0f));
    const unsigned gr = unsigned(std::round(color->g * 255.0f));
    const unsigned b = unsigned(std::round(color->b * 255.0f));
    // Truncation keeps the channels at or below the alpha: 200 at alpha 128 gives 100. The
    // colour's own alpha is not used; strength comes later, from the opacity in draw_drop_shadow.
    for (std::size_t i = 0; i < plane.size(); ++i) {
        const unsigned a = plane[i];
        if (a == 0) {
            continue;
        }
        std::uint8_t* p = &shadow.pixels[i * 4];
        p[0] = std::uint8_t(r * a / 255);
        p[1] = std::uint8_t(gr * a / 255);
        p[2] = std::uint8_t(b * a / 255);
        p[3] = std::uint8_t(a);
    }
    return shadow;
}

std::expected<void, RasterizeError> draw_drop_shadow(Pixmap& target, const Pixmap& source, const DropShadowSpec& spec,
                                                     std::uint32_t dpi, float x, float y, const Transform& transform) {
    // Parsed ahead of the opacity test so that a bad colour is reported even for an invisible
    // shadow.
    if (auto color = parse_color(spec.color_hex); !color) {
        return std::unexpected(color.error());
    }
    const double opacity = std::isnan(spec.opacity) ? 0.0 : std::clamp(spec.opacity, 0.0, 1.0);
    // Opacity is passed on as a float, and a double of 2^-150 or less rounds to 0 there, so such a
    // shadow is not built at all.
    if (!(opacity > std::ldexp(1.0, -150))) {
        return {};
    }
    auto shadow = shadow_pixmap(source, spec, dpi);
    if (!shadow) {
        return std::unexpected(shadow.error());
    }
    const ShadowGeometry g = shadow_geometry(spec, dpi);
    const float m = float(g.margin);
    // The source starts at (margin, margin) inside the shadow, hence the subtraction: x = 500, an
    // offset of 12 and a margin of 84 place the shadow at 428.
    return draw_layer(target, *shadow, domain::album::BlendMode::Normal, transform, x + float(g.offset_x) - m,
                      y + float(g.offset_y) - m, float(opacity));
}

void apply_tone_filter(Pixmap& pixmap, const ToneFilterSpec& spec) {
    const double clamped = std::isnan(spec.intensity) ? 0.0 : std::clamp(spec.intensity, 0.0, 1.0);
    if (spec.preset == ToneFilterPreset::None || !(clamped > std::ldexp(1.0, -150))) {
        return;
    }
    const float intensity = float(clamped);
    for (std::size_t i = 0; i + 4 <= pixmap.pixels.size(); i += 4) {
        std::uint8_t* p = &pixmap.pixels[i];
        const unsigned a = p[3];
        if (a == 0) {
            continue;
        }
        float c[3];
        // Undoes the premultiplication, since the presets are defined on straight colour; alpha 0
        // was skipped above and cannot divide here.
        for (int j = 0; j < 3; ++j) c[j] = float(p[j] * 255u / a) / 255.0f;
        const float luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
        float t[3];
        // A new preset must set all three entries of t, because the mix below reads them and
        // nothing else fills them.
        switch (spec.preset) {
            case ToneFilterPreset::MonoClassic: t[0] = t[1] = t[2] = luma; break;
            case ToneFilterPreset::MonoHighContrast:
                // Stretches contrast about mid-grey: a luma of 0.2 becomes 0.095, and 0.9 would be
                // 1.04 and is cut to 1.
                t[0] = t[1] = t[2] = std::clamp((luma - 0.5f) * 1.35f + 0.5f, 0.0f, 1.0f);
                break;
            case ToneFilterPreset::WarmEditorial:
                t[0] = std::min(1.06f * c[0] + 0.02f, 1.0f);
                t[1] = std::min(1.01f * c[1], 1.0f);
                t[2] = std::min(0.9f * c[2], 1.0f);
                break;
            case ToneFilterPreset::MatteFilm:
                // Mixes in some grey and narrows the range, so black rises to 0.06 and white falls
                // to 0.96.
                for (int j = 0; j < 3; ++j) t[j] = std::clamp((0.65f * c[j] + 0.35f * luma) * 0.9f + 0.06f, 0.0f, 1.0f);
                break;
            case ToneFilterPreset::None: return;
        }
        for (int j = 0; j < 3; ++j) {
            // Blends from the old colour to the toned one. Opaque pure red under MonoClassic at
            // intensity 0.5 has a luma of 0.2126 and becomes 155, 27, 27.
            const float v = std::round(((t[j] - c[j]) * intensity + c[j]) * 255.0f);
            const unsigned byte = v > 0.0f ? unsigned(v) : 0u;
            p[j] = std::uint8_t(std::min(a * byte / 255u, 255u));
        }
    }
}

}  // namespace folio_harbor::rasterizer
