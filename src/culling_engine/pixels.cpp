#include "culling_engine/pixels.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace folio_harbor::culling_engine::pixels {

namespace {

// Pixels summed in 32 bits before they are added to the 64-bit sums: 1024 squared
// Laplacians of at most 1020 stay below 2^31.
constexpr std::uint64_t kPiece = 1024;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t sum = a + b;
    return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// Whether `len` covers height rows of stride bytes, each holding its width.
bool covers_rows(const GrayPlane& plane) {
    if (plane.stride < plane.width) return false;
    std::uint64_t needed = 0;
    if (__builtin_mul_overflow(plane.height, plane.stride, &needed)) return false;
    return plane.len >= needed && plane.pixels != nullptr;
}

}  // namespace

namespace {

struct LapSums {
    std::int64_t l = 0;
    std::int64_t l2 = 0;
    std::int64_t c = 0;
    std::int64_t c2 = 0;
    std::uint64_t n = 0;
};

// The sums of the Laplacian (and, when asked, of the grey values) over the region clipped
// one pixel inside the plane; none when fewer than 8 columns or rows remain.
template <bool kGrey>
std::optional<LapSums> lap_sums(const GrayPlane& plane, const PixelRect& r) {
    const std::uint64_t x0 = std::max<std::uint64_t>(r.x, 1);
    const std::uint64_t y0 = std::max<std::uint64_t>(r.y, 1);
    const std::uint64_t x1 = std::min(plane.width == 0 ? 0 : plane.width - 1, saturating_add(r.x, r.width));
    const std::uint64_t y1 = std::min(plane.height == 0 ? 0 : plane.height - 1, saturating_add(r.y, r.height));
    if (x1 < x0 || x1 - x0 < 8 || y1 < y0 || y1 - y0 < 8) return std::nullopt;
    if (!covers_rows(plane)) return std::nullopt;
    // A plane shorter than its rows is refused above, and the clip keeps every neighbour
    // inside the plane. Integer sums are exact, as the floating sums they stand for.
    LapSums sums;
    const std::uint64_t stride = plane.stride;
    for (std::uint64_t y = y0; y < y1; ++y) {
        const std::uint8_t* row = plane.pixels + y * stride;
        const std::uint8_t* up = row - stride;
        const std::uint8_t* down = row + stride;
        // Pieces short enough for 32-bit sums of 16-bit values, which the compiler vectorises.
        for (std::uint64_t start = x0; start < x1; start += kPiece) {
            const std::uint64_t end = std::min(x1, start + kPiece);
            std::int32_t piece_l = 0;
            std::int32_t piece_l2 = 0;
            std::int32_t piece_c = 0;
            std::int32_t piece_c2 = 0;
            for (std::uint64_t x = start; x < end; ++x) {
                const std::int16_t c = row[x];
                const auto l = static_cast<std::int16_t>(4 * c - row[x - 1] - row[x + 1] - up[x] - down[x]);
                piece_l += l;
                piece_l2 += std::int32_t{l} * l;
                if constexpr (kGrey) {
                    piece_c += c;
                    piece_c2 += std::int32_t{c} * c;
                }
            }
            sums.l += piece_l;
            sums.l2 += piece_l2;
            sums.c += piece_c;
            sums.c2 += piece_c2;
        }
    }
    sums.n = (x1 - x0) * (y1 - y0);
    return sums;
}

double variance_of(const LapSums& sums) {
    const double n = static_cast<double>(sums.n);
    const double mean_l = static_cast<double>(sums.l) / n;
    return static_cast<double>(sums.l2) / n - mean_l * mean_l;
}

}  // namespace

std::optional<LapStats> lap_stats(const GrayPlane& plane, std::optional<PixelRect> rect) {
    const auto sums = lap_sums<true>(plane, rect.value_or(PixelRect{0, 0, plane.width, plane.height}));
    if (!sums) return std::nullopt;
    const double n = static_cast<double>(sums->n);
    const double mean_c = static_cast<double>(sums->c) / n;
    LapStats stats;
    stats.variance = variance_of(*sums);
    stats.contrast = std::sqrt(std::max(0.0, static_cast<double>(sums->c2) / n - mean_c * mean_c));
    stats.mean = mean_c;
    return stats;
}

std::optional<double> sharpest_tile(const GrayPlane& plane, std::uint64_t columns, std::uint64_t rows) {
    if (columns == 0 || rows == 0) return std::nullopt;
    const std::uint64_t tile_width = plane.width / columns;
    const std::uint64_t tile_height = plane.height / rows;
    std::optional<double> best;
    for (std::uint64_t r = 0; r < rows; ++r) {
        for (std::uint64_t c = 0; c < columns; ++c) {
            // The variance of lap_stats, without the grey sums it does not need.
            const auto sums =
                lap_sums<false>(plane, PixelRect{c * tile_width, r * tile_height, tile_width, tile_height});
            if (!sums) continue;
            const double variance = variance_of(*sums);
            if (std::isnan(variance)) continue;
            if (!best || variance > *best) best = variance;
        }
    }
    return best;
}

std::optional<DetailDirections> detail_directions(const GrayPlane& plane) {
    if (plane.width < 8 || plane.height < 8 || !covers_rows(plane)) return std::nullopt;
    const auto whole = lap_stats(plane);
    if (!whole || whole->contrast < 4.0) return std::nullopt;
    std::int64_t horizontal = 0;
    std::int64_t vertical = 0;
    std::int64_t diagonal = 0;
    std::int64_t anti_diagonal = 0;
    const std::uint64_t stride = plane.stride;
    for (std::uint64_t y = 1; y + 1 < plane.height; ++y) {
        const std::uint8_t* row = plane.pixels + y * stride;
        const std::uint8_t* up = row - stride;
        const std::uint8_t* down = row + stride;
        for (std::uint64_t start = 1; start + 1 < plane.width; start += kPiece) {
            const std::uint64_t end = std::min(plane.width - 1, start + kPiece);
            std::int32_t h = 0;
            std::int32_t v = 0;
            std::int32_t d = 0;
            std::int32_t a = 0;
            for (std::uint64_t x = start; x < end; ++x) {
                const auto c2 = static_cast<std::int16_t>(2 * row[x]);
                const auto dh = static_cast<std::int16_t>(c2 - row[x - 1] - row[x + 1]);
                const auto dv = static_cast<std::int16_t>(c2 - up[x] - down[x]);
                const auto dd = static_cast<std::int16_t>(c2 - up[x - 1] - down[x + 1]);
                const auto da = static_cast<std::int16_t>(c2 - up[x + 1] - down[x - 1]);
                h += std::int32_t{dh} * dh;
                v += std::int32_t{dv} * dv;
                d += std::int32_t{dd} * dd;
                a += std::int32_t{da} * da;
            }
            horizontal += h;
            vertical += v;
            diagonal += d;
            anti_diagonal += a;
        }
    }
    const std::int64_t weakest = std::min({horizontal, vertical, diagonal, anti_diagonal});
    const std::int64_t strongest = std::max({horizontal, vertical, diagonal, anti_diagonal});
    const double interior = static_cast<double>((plane.width - 2) * (plane.height - 2));
    const double contrast = std::max(whole->contrast, 1.0);
    const double squared = contrast * contrast;
    return DetailDirections{static_cast<double>(weakest) / interior / squared,
                            static_cast<double>(strongest) / interior / squared};
}

std::optional<double> weakest_detail(const GrayPlane& plane) {
    const auto d = detail_directions(plane);
    if (!d) return std::nullopt;
    return d->weakest;
}

ExposureStats exposure(const GrayPlane& plane) {
    // Four interleaved histograms keep neighbouring equal bytes from waiting on one counter.
    std::array<std::array<std::uint64_t, 256>, 4> parts{};
    if (plane.stride > 0 && plane.pixels != nullptr) {
        for (std::uint64_t y = 0; y < plane.height; ++y) {
            const std::uint64_t start = y * plane.stride;
            if (start >= plane.len || start / plane.stride != y) break;
            const std::uint64_t run = std::min(plane.stride, plane.len - start);
            const std::uint64_t count = std::min(plane.width, run);
            const std::uint8_t* row = plane.pixels + start;
            std::uint64_t x = 0;
            for (; x + 4 <= count; x += 4) {
                ++parts[0][row[x]];
                ++parts[1][row[x + 1]];
                ++parts[2][row[x + 2]];
                ++parts[3][row[x + 3]];
            }
            for (; x < count; ++x) ++parts[0][row[x]];
        }
    }
    std::array<std::uint64_t, 256> bins{};
    std::uint64_t total = 0;
    for (std::size_t level = 0; level < 256; ++level) {
        bins[level] = parts[0][level] + parts[1][level] + parts[2][level] + parts[3][level];
        total += bins[level];
    }
    const double n = static_cast<double>(std::max<std::uint64_t>(total, 1));
    double weighted = 0;
    for (std::size_t level = 0; level < 256; ++level)
        weighted += static_cast<double>(level) * static_cast<double>(bins[level]);
    std::uint64_t blown = 0;
    for (std::size_t level = 250; level < 256; ++level) blown += bins[level];
    std::optional<std::size_t> lo;
    std::optional<std::size_t> hi;
    std::uint64_t cumulative = 0;
    for (std::size_t level = 0; level < 256; ++level) {
        cumulative += bins[level];
        const double c = static_cast<double>(cumulative);
        if (!lo && c >= 0.01 * n) lo = level;
        if (!hi && c >= 0.99 * n) hi = level;
    }
    ExposureStats stats;
    stats.mean = weighted / n;
    stats.blown = static_cast<double>(blown) / n;
    stats.range = lo && hi ? static_cast<double>(*hi) - static_cast<double>(*lo) : 0.0;
    return stats;
}

std::optional<double> lid_brightness(const GrayPlane& plane) {
    const std::uint64_t w = plane.width, h = plane.height;
    if (w < 16 || h < 10 || plane.stride < w || plane.len < (h - 1) * plane.stride + w) return std::nullopt;
    const double e = double(w) / 1.6, cx = double(w) / 2, cy = double(h) / 2;
    // Mean grey of each row over the eye's middle (a fifth of its width either side of the
    // centre would miss a lid's curve; 0.3 keeps clear of the corners).
    const auto x0 = std::uint64_t(cx - 0.3 * e), x1 = std::uint64_t(cx + 0.3 * e);
    const auto row = [&](std::uint64_t y) {
        std::uint64_t sum = 0;
        for (std::uint64_t x = x0; x < x1; ++x) sum += plane.pixels[y * plane.stride + x];
        return double(sum) / double(x1 - x0);
    };
    // The skin below the eye: the cut-out's lowest fifth.
    double skin = 0;
    int n = 0;
    for (auto y = std::uint64_t(std::ceil(cy + 0.3 * e)); y < h; ++y, ++n) skin += row(y);
    if (n == 0 || !(skin > 0)) return std::nullopt;
    skin /= n;
    // The lid's edge: the darkest row (the lash line) from a little above the eye's middle.
    const auto lo = std::uint64_t(std::max(0.0, cy - 0.35 * e));
    const auto hi = std::min(h - 1, std::uint64_t(cy + 0.15 * e));
    std::uint64_t edge = lo;
    for (std::uint64_t y = lo; y <= hi; ++y)
        if (row(y) < row(edge)) edge = y;
    // The band just above it.
    const auto b0 = std::uint64_t(std::max(0.0, double(edge) - 0.2 * e));
    const auto b1 = std::uint64_t(std::max(0.0, double(edge) - 0.05 * e));
    if (b1 < b0 || b1 >= edge) return std::nullopt;
    double lid = 0;
    for (std::uint64_t y = b0; y <= b1; ++y) lid += row(y);
    lid /= double(b1 - b0 + 1);
    return lid / skin;
}

EyeCues eye_cues(const GrayPlane& plane) {
    EyeCues out;
    const std::uint64_t w = plane.width, h = plane.height;
    if (w < 32 || h < 20 || plane.stride < w || plane.len < (h - 1) * plane.stride + w) return out;
    const double e = double(w) / 1.6, cx = double(w) / 2, cy = double(h) / 2;
    const auto at = [&](std::int64_t x, std::int64_t y) {
        return double(plane.pixels[std::uint64_t(y) * plane.stride + std::uint64_t(x)]);
    };
    // Mean grey of the square of half-side r around (x, y), inside the plane.
    const auto box = [&](double x, double y, int r) {
        const auto x0 = std::int64_t(std::lround(x)) - r, y0 = std::int64_t(std::lround(y)) - r;
        if (x0 < 0 || y0 < 0 || x0 + 2 * r >= std::int64_t(w) || y0 + 2 * r >= std::int64_t(h)) return double(NAN);
        double sum = 0;
        for (std::int64_t yy = y0; yy <= y0 + 2 * r; ++yy)
            for (std::int64_t xx = x0; xx <= x0 + 2 * r; ++xx) sum += at(xx, yy);
        return sum / double((2 * r + 1) * (2 * r + 1));
    };
    // The skin below the eye (the cut-out's lowest fifth, over the eye's middle) and its
    // grey changes along the rows.
    const auto x0 = std::int64_t(cx - 0.3 * e), x1 = std::int64_t(cx + 0.3 * e);
    double skin = 0, skin_edges = 0;
    std::uint64_t n = 0;
    for (auto y = std::int64_t(std::ceil(cy + 0.3 * e)); y < std::int64_t(h); ++y)
        for (std::int64_t x = x0; x < x1; ++x, ++n) {
            skin += at(x, y);
            skin_edges += std::abs(at(x + 1, y) - at(x - 1, y));
        }
    if (n == 0) return out;
    skin /= double(n);
    skin_edges /= double(n);
    // A face in the dark: its grain would be read as an eye's edges.
    if (!(skin >= 24)) return out;
    // The iris: the darkest spot over the eye's middle, against the grey at an iris's width
    // to each side (the lighter side may be a corner of the eye).
    const int r = std::max(1, int(std::lround(0.08 * e)));
    const double side = 0.28 * e;
    double darkest = INFINITY, against = NAN;
    for (double y = cy - 0.12 * e; y <= cy + 0.12 * e; y += 1)
        for (double x = cx - 0.32 * e; x <= cx + 0.32 * e; x += 1) {
            const double spot = box(x, y, r);
            if (!(spot < darkest)) continue;
            const double left = box(x - side, y, r), right = box(x + side, y, r);
            if (std::isnan(left) || std::isnan(right)) continue;
            darkest = spot;
            against = std::min(left, right);
        }
    if (std::isfinite(darkest) && std::isfinite(against)) out.iris = std::clamp((against - darkest) / skin, -4.0, 4.0);
    // The sclera: the brightest small patch across the eye's middle.
    double brightest = -INFINITY;
    const int rs = std::max(1, int(std::lround(0.05 * e)));
    for (double y = cy - 0.06 * e; y <= cy + 0.06 * e; y += 1)
        for (double x = cx - 0.45 * e; x <= cx + 0.45 * e; x += 1) {
            const double patch = box(x, y, rs);
            if (patch > brightest) brightest = patch;
        }
    if (std::isfinite(brightest)) out.sclera = std::clamp(brightest / skin, 0.0, 8.0);
    // Upright edges across the eye's middle, over the skin's.
    double edges = 0;
    std::uint64_t m = 0;
    const auto ex0 = std::int64_t(cx - 0.4 * e), ex1 = std::int64_t(cx + 0.4 * e);
    for (auto y = std::int64_t(cy - 0.1 * e); y <= std::int64_t(cy + 0.1 * e); ++y)
        for (std::int64_t x = std::max<std::int64_t>(ex0, 1); x < std::min<std::int64_t>(ex1, std::int64_t(w) - 1);
             ++x, ++m)
            edges += std::abs(at(x + 1, y) - at(x - 1, y));
    if (m > 0) out.upright_edges = std::clamp(edges / double(m) / std::max(skin_edges, 1.0), 0.0, 100.0);
    return out;
}

std::optional<double> rim_line(const GrayPlane& plane, double eye_px) {
    // Arcs of these semi-axes (eye widths, across; down they are kFlat of it), kStep apart,
    // each against those kApart steps either side; kSpokes samples an arc, from 35 to 145
    // degrees below the eye line (the corners' lashes, the temples and the brows stay out).
    constexpr double kInner = 0.75, kOuter = 1.5, kStep = 0.025, kFlat = 0.6;
    constexpr int kApart = 3, kSpokes = 40;
    const std::uint64_t w = plane.width, h = plane.height;
    if (!(eye_px >= 16) || !std::isfinite(eye_px) || !covers_rows(plane)) return std::nullopt;
    const double cx = double(w) / 2, cy = double(h) / 2;
    if (cx - kOuter * eye_px < 0 || cy + kOuter * kFlat * eye_px > double(h) - 1) return std::nullopt;
    const auto stats = lap_stats(plane, std::nullopt);
    if (!stats || !(stats->contrast >= 4)) return std::nullopt;
    const auto at = [&](double x, double y) {
        const auto x0 = std::uint64_t(x), y0 = std::uint64_t(y);
        const std::uint64_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        const double fx = x - double(x0), fy = y - double(y0);
        const auto px = [&](std::uint64_t u, std::uint64_t v) { return double(plane.pixels[v * plane.stride + u]); };
        return (px(x0, y0) * (1 - fx) + px(x1, y0) * fx) * (1 - fy) + (px(x0, y1) * (1 - fx) + px(x1, y1) * fx) * fy;
    };
    std::vector<double> arcs;
    for (double r = kInner; r <= kOuter + 1e-9; r += kStep) {
        double sum = 0;
        for (int k = 0; k < kSpokes; ++k) {
            const double a = (35.0 + 110.0 * k / (kSpokes - 1)) * M_PI / 180.0;
            sum += at(cx + r * eye_px * std::cos(a), cy + r * kFlat * eye_px * std::sin(a));
        }
        arcs.push_back(sum / kSpokes);
    }
    double line = 0;
    for (std::size_t k = kApart; k + kApart < arcs.size(); ++k)
        line = std::max(line, std::abs(arcs[k] - (arcs[k - kApart] + arcs[k + kApart]) / 2));
    return line / stats->contrast;
}

std::optional<double> reblur_sharpness(const GrayPlane& plane, std::uint32_t taps, double min_step) {
    if (taps < 3 || taps % 2 == 0 || !covers_rows(plane)) return std::nullopt;
    const std::uint64_t half = taps / 2;
    const std::uint64_t margin = half + 1;
    if (plane.width < 2 * margin + 4 * taps || plane.height < 2 * margin + 4 * taps) return std::nullopt;
    const std::int64_t stride = std::int64_t(plane.stride);
    // Steps along rows, columns and the two diagonals.
    const std::array<std::int64_t, 4> steps{1, stride, stride + 1, stride - 1};
    std::optional<double> least;
    std::uint64_t n = 0;
    double all_steps = 0;
    for (const std::int64_t d : steps) {
        // The box blur's difference between neighbours is the difference of the two pixels
        // entering and leaving the box: no blurred copy is needed.
        const std::int64_t ahead = std::int64_t(half) * d, behind = -std::int64_t(half + 1) * d;
        std::uint64_t original = 0, removed = 0;
        std::uint64_t count = 0;
        for (std::uint64_t y = margin; y + margin < plane.height; ++y) {
            const std::uint8_t* row = plane.pixels + y * plane.stride;
            for (std::uint64_t x = margin; x + margin < plane.width; ++x) {
                const std::uint8_t* p = row + x;
                const int step = std::abs(int(p[0]) - int(p[-d]));
                const int blurred = std::abs(int(p[ahead]) - int(p[behind]));
                // Both scaled by taps: step * taps against the blurred step * taps.
                const int lost = int(taps) * step - blurred;
                original += std::uint64_t(step) * taps;
                if (lost > 0) removed += std::uint64_t(lost);
                ++count;
            }
        }
        if (original == 0) return std::nullopt;
        const double share = double(removed) / double(original);
        if (!least || share < *least) least = share;
        all_steps += double(original) / taps;
        n += count;
    }
    if (n == 0 || !(all_steps / double(n) >= min_step)) return std::nullopt;
    return least;
}

namespace {

// A Gaussian of standard deviation `sigma` over the plane (borders held), as floats.
std::vector<float> gaussian(const std::vector<float>& in, std::size_t w, std::size_t h, double sigma) {
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> taps(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int k = -radius; k <= radius; ++k)
        sum += taps[std::size_t(k + radius)] = float(std::exp(-0.5 * k * k / (sigma * sigma)));
    for (float& t : taps) t = float(t / sum);
    std::vector<float> across(in.size()), out(in.size());
    const auto clamp = [](std::ptrdiff_t v, std::size_t n) {
        return std::size_t(std::clamp<std::ptrdiff_t>(v, 0, std::ptrdiff_t(n) - 1));
    };
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            float v = 0;
            for (int k = -radius; k <= radius; ++k)
                v += taps[std::size_t(k + radius)] * in[y * w + clamp(std::ptrdiff_t(x) + k, w)];
            across[y * w + x] = v;
        }
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            float v = 0;
            for (int k = -radius; k <= radius; ++k)
                v += taps[std::size_t(k + radius)] * across[clamp(std::ptrdiff_t(y) + k, h) * w + x];
            out[y * w + x] = v;
        }
    return out;
}

double median_of(std::vector<double>& v) {
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

}  // namespace

std::optional<EdgeBlur> edge_blur(const GrayPlane& plane, double unit) {
    if (!(unit > 0) || !std::isfinite(unit) || !covers_rows(plane) || plane.width < 24 || plane.height < 24)
        return std::nullopt;
    const std::size_t w = plane.width, h = plane.height;
    std::vector<float> grey(w * h);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) grey[y * w + x] = float(plane.pixels[y * plane.stride + x]);
    // Never finer than 1.5 px of the cut-out: below that the smoothing no longer smooths, and a
    // picture coarser than the unit reads its own pixels' width as the least blur.
    const double fine = std::max(2 * unit, 1.5), coarse = 2 * fine;
    const std::vector<float> a = gaussian(grey, w, h, fine), b = gaussian(grey, w, h, coarse);
    // Inside a margin where the coarse smoothing does not reach past the cut-out.
    const auto margin = std::size_t(std::ceil(2 * coarse)) + 1;
    if (w <= 2 * margin + 8 || h <= 2 * margin + 8) return std::nullopt;
    struct Edge {
        float strength, ratio, angle;
    };
    // The ratio is that of the two peaks only on the edge itself: each pixel whose fine gradient
    // is highest along its direction among its two neighbours that way.
    std::vector<float> fine_x(w * h, 0), fine_y(w * h, 0), fine_g(w * h, 0);
    for (std::size_t y = 1; y + 1 < h; ++y)
        for (std::size_t x = 1; x + 1 < w; ++x) {
            const std::size_t i = y * w + x;
            fine_x[i] = (a[i + 1] - a[i - 1]) / 2;
            fine_y[i] = (a[i + w] - a[i - w]) / 2;
            fine_g[i] = std::hypot(fine_x[i], fine_y[i]);
        }
    std::vector<Edge> edges;
    edges.reserve((w - 2 * margin) * (h - 2 * margin) / 4);
    for (std::size_t y = margin; y + margin < h; ++y)
        for (std::size_t x = margin; x + margin < w; ++x) {
            const std::size_t i = y * w + x;
            const float g = fine_g[i];
            if (!(g > 0)) continue;
            // The neighbour along the gradient's direction, to the nearest of eight.
            const double angle = std::atan2(fine_y[i], fine_x[i]);
            const long dx = std::lround(std::cos(angle)), dy = std::lround(std::sin(angle));
            const std::ptrdiff_t step = std::ptrdiff_t(dy) * std::ptrdiff_t(w) + dx;
            if (fine_g[std::size_t(std::ptrdiff_t(i) + step)] > g || fine_g[std::size_t(std::ptrdiff_t(i) - step)] > g)
                continue;
            const float bx = (b[i + 1] - b[i - 1]) / 2, by = (b[i + w] - b[i - w]) / 2;
            const float gb = std::hypot(bx, by);
            if (!(gb > 0)) continue;
            edges.push_back({gb, g / gb, float(angle)});
        }
    // Edges of some contrast (half a grey level a pixel at the coarse scale: the sensor's grain
    // keeps under it there, and a flat or dark cut-out has none), and the strongest third of them.
    edges.erase(std::remove_if(edges.begin(), edges.end(), [](const Edge& e) { return e.strength < 0.5f; }),
                edges.end());
    const std::size_t keep = edges.size() / 3;
    if (keep < 24) return std::nullopt;
    std::nth_element(edges.begin(), edges.begin() + std::ptrdiff_t(keep), edges.end(),
                     [](const Edge& p, const Edge& q) { return p.strength > q.strength; });
    edges.resize(keep);
    // The width of the blur beneath each edge, from its ratio (at most 2, for a sharp step,
    // toward 1 for a wide blur; read at most 12 units wide).
    const double top = coarse / fine;
    const auto width = [&](double r) {
        r = std::clamp(r, 1.0 + 1e-3, top - 1e-3);
        const double b2 = (coarse * coarse - r * r * fine * fine) / (r * r - 1);
        return std::min(std::sqrt(std::max(b2, 0.0)) / unit, 12.0);
    };
    std::vector<double> all;
    std::array<std::vector<double>, 4> by_angle;
    for (const Edge& e : edges) {
        const double v = width(e.ratio);
        all.push_back(v);
        double angle = e.angle < 0 ? e.angle + M_PI : e.angle;  // orientation, 0..pi
        by_angle[std::min<std::size_t>(3, std::size_t(angle / (M_PI / 4)))].push_back(v);
    }
    EdgeBlur out;
    out.at = median_of(all);
    out.across = out.at;
    for (auto& list : by_angle)
        if (list.size() >= std::max<std::size_t>(6, keep / 10)) out.across = std::max(out.across, median_of(list));
    return out;
}

}  // namespace folio_harbor::culling_engine::pixels
