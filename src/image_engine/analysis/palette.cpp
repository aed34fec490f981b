/*
 * Derives colour features from a small RGB picture. The path entry point loads the file, averages
 * it down with fit_within and hands it to enrich_from_image, which converts each pixel to OKLab
 * once for both the palette and the colourless test. Face signatures convert the pixels of their
 * own boxes again. The random generator starts from a fixed seed, so the same pixels lead to the
 * same choice of starting centres.
 */
#include "image_engine/analysis/palette.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "image_engine/vision/provider.hpp"

namespace folio_harbor::image_engine::analysis {
namespace {

float round4(float v) { return std::round(v * 10000.0f) / 10000.0f; }

// Squared distance: the root is not needed for comparing, and the seeding below wants the square
// as its weight.
float distance(const OkLab& p, const OkLab& q) {
    const float dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
    return dl * dl + da * da + db * db;
}

// A small generator that relies on unsigned 64-bit wrap-around, so its sequence is the same on
// every platform for a given state.
struct SplitMix64 {
    std::uint64_t state;
    std::uint64_t next() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
};

}  // namespace

// Undoes the sRGB transfer curve first, because the matrix is only meaningful on linear light.
// White gives l close to 1 with a and b close to 0, and greys also keep a and b near 0, which the
// colourless test relies on.
OkLab srgb_to_oklab(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
    const auto lin = [](std::uint8_t c) {
        const float v = float(c) / 255.0f;
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    const float r = lin(r8), g = lin(g8), b = lin(b8);
    const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
    const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
    const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// Seeds the centres in the k-means++ manner, then runs twelve rounds of assigning and averaging.
// Fewer than k swatches come back when there are too few distinct colours or a cluster ends up
// empty.
std::vector<PaletteSwatch> dominant_palette(std::span<const OkLab> colours, std::size_t k) {
    const std::size_t n = colours.size();
    if (n == 0 || k == 0) return {};
    SplitMix64 random{0x5EEDA1B0ull};
    std::vector<OkLab> centres{colours[random.next() % n]};
    std::vector<float> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = distance(colours[i], centres[0]);
    while (centres.size() < k) {
        double total = 0;
        for (float v : d) total += v;
        // The total is zero once each colour coincides with a centre. A picture of one flat colour
        // stops here with a single centre and ends as one swatch of weight 1.
        if (total <= 1e-12) break;
        const double u = double(random.next()) / 18446744073709551616.0;
        // Picks a colour with probability proportional to its squared distance from the nearest
        // centre. With d = {0, 1, 3} and u = 0.5 the target is 2, the running sum goes 0, 1, 4,
        // and index 2 is chosen.
        const double target = u * total;
        double running = 0;
        std::size_t chosen = n - 1;
        for (std::size_t i = 0; i < n; ++i) {
            running += d[i];
            if (running >= target) {
                chosen = i;
                break;
            }
        }
        centres.push_back(colours[chosen]);
        // d holds the distance to the nearest centre so far, so only the new centre has to be
        // compared.
        for (std::size_t i = 0; i < n; ++i) {
            const float nd = distance(colours[i], centres.back());
            if (nd < d[i]) d[i] = nd;
        }
    }
    std::vector<std::size_t> assignment(n, 0);
    for (int round = 0; round < 12; ++round) {
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t best = 0;
            float best_d = distance(colours[i], centres[0]);
            for (std::size_t c = 1; c < centres.size(); ++c) {
                const float dc = distance(colours[i], centres[c]);
                // The strict comparison gives a tie to the centre with the lower index, which
                // keeps the result repeatable.
                if (dc < best_d) {
                    best_d = dc;
                    best = c;
                }
            }
            assignment[i] = best;
        }
        std::vector<double> sl(centres.size()), sa(centres.size()), sb(centres.size());
        std::vector<std::size_t> count(centres.size());
        for (std::size_t i = 0; i < n; ++i) {
            sl[assignment[i]] += colours[i].l;
            sa[assignment[i]] += colours[i].a;
            sb[assignment[i]] += colours[i].b;
            ++count[assignment[i]];
        }
        // A cluster without members keeps its old centre; averaging it would divide by zero.
        for (std::size_t c = 0; c < centres.size(); ++c)
            if (count[c] > 0)
                centres[c] = {float(sl[c] / double(count[c])), float(sa[c] / double(count[c])),
                              float(sb[c] / double(count[c]))};
    }
    // Each centre is now the mean of exactly these members, since the last round moved the centres
    // after assigning, so colour and weight describe the same pixels.
    std::vector<std::size_t> members(centres.size());
    for (std::size_t i = 0; i < n; ++i) ++members[assignment[i]];
    std::vector<PaletteSwatch> swatches;
    for (std::size_t c = 0; c < centres.size(); ++c)
        if (members[c] > 0)
            swatches.push_back({round4(centres[c].l), round4(centres[c].a), round4(centres[c].b),
                                round4(float(members[c]) / float(n))});
    // The order is decided on the rounded weights, so shares that differ only beyond the fourth
    // decimal count as equal and go by lightness.
    std::stable_sort(swatches.begin(), swatches.end(), [](const PaletteSwatch& x, const PaletteSwatch& y) {
        if (x.weight != y.weight) return x.weight > y.weight;
        return x.l < y.l;
    });
    return swatches;
}

// The face box is in fractions of the picture. It is widened to whole pixels and clipped to the
// edges: with a width of 96, x = 0.25 and a box width of 0.1, columns 24 up to but not including
// 34 are read.
std::vector<float> face_embedding(const RgbPicture& picture, const DetectedFace& face) {
    const float W = float(picture.width), H = float(picture.height);
    const NormRect& r = face.rect;
    const auto lo = [](float v) { return v < 0 ? 0.0f : v; };
    const long x0 = long(std::floor(lo(float(r.x) * W)));
    const long y0 = long(std::floor(lo(float(r.y) * H)));
    const long x1 = std::min(long(std::ceil(lo(float(r.x + r.width) * W))), long(picture.width));
    const long y1 = std::min(long(std::ceil(lo(float(r.y + r.height) * H))), long(picture.height));
    if (x1 <= x0 || y1 <= y0) return {};
    std::array<float, 27> sums{};
    std::array<std::size_t, 9> counts{};
    for (long py = y0; py < y1; ++py)
        for (long px = x0; px < x1; ++px) {
            // Integer division splits the box into thirds: in a box ten pixels wide, offsets 0 to
            // 3 fall in column 0, 4 to 6 in column 1 and 7 to 9 in column 2.
            const long column = std::min(2L, 3 * (px - x0) / (x1 - x0));
            const long row = std::min(2L, 3 * (py - y0) / (y1 - y0));
            const std::uint8_t* p = &picture.pixels[(std::size_t(py) * picture.width + std::size_t(px)) * 3];
            const OkLab c = srgb_to_oklab(p[0], p[1], p[2]);
            const std::size_t cell = std::size_t(row * 3 + column);
            sums[cell * 3] += c.l;
            sums[cell * 3 + 1] += c.a;
            sums[cell * 3 + 2] += c.b;
            ++counts[cell];
        }
    std::vector<float> out(27);
    // A box less than three pixels wide or high leaves some cells without pixels; the divisor of
    // at least 1 turns those into zeros.
    for (std::size_t cell = 0; cell < 9; ++cell)
        for (std::size_t k = 0; k < 3; ++k)
            out[cell * 3 + k] = round4(sums[cell * 3 + k] / float(std::max<std::size_t>(counts[cell], 1)));
    return out;
}

void enrich_from_image(PhotoAnalysis& record, const RgbPicture& picture) {
    const std::size_t n = std::size_t(picture.width) * picture.height;
    std::vector<OkLab> colours(n);
    float chroma = 0;
    for (std::size_t i = 0; i < n; ++i) {
        colours[i] = srgb_to_oklab(picture.pixels[i * 3], picture.pixels[i * 3 + 1], picture.pixels[i * 3 + 2]);
        chroma += std::sqrt(colours[i].a * colours[i].a + colours[i].b * colours[i].b);
    }
    record.palette = dominant_palette(colours, 5);
    // Mean chroma below 0.025 counts as colourless. A picture without pixels gets no answer rather
    // than a division by zero.
    record.is_monochrome = n == 0 ? std::nullopt : std::optional<bool>(chroma / float(n) < 0.025f);
    record.face_embeddings.clear();
    // An empty signature is stored too, so that entry i always belongs to face i.
    for (const DetectedFace& face : record.faces) record.face_embeddings.push_back(face_embedding(picture, face));
}

RgbPicture fit_within(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, std::size_t stride,
                      std::uint32_t size) {
    // The smaller ratio keeps the proportions: 6000 × 4000 into 96 gives 0.016 and so 96 × 64.
    // Very long pictures still get at least one pixel on the short side.
    const double ratio = std::min(double(size) / width, double(size) / height);
    RgbPicture out;
    out.width = std::max<std::uint32_t>(1, std::uint32_t(std::round(width * ratio)));
    out.height = std::max<std::uint32_t>(1, std::uint32_t(std::round(height * ratio)));
    out.pixels.resize(std::size_t(out.width) * out.height * 3);
    // Each target pixel averages the source pixels whose centres fall in it (at least the
    // nearest one, when enlarging).
    for (std::uint32_t ty = 0; ty < out.height; ++ty) {
        std::uint32_t sy0 = std::uint32_t(std::uint64_t(ty) * height / out.height);
        std::uint32_t sy1 = std::max(sy0 + 1, std::uint32_t(std::uint64_t(ty + 1) * height / out.height));
        for (std::uint32_t tx = 0; tx < out.width; ++tx) {
            // When shrinking, each range starts where the previous one ended, so no source pixel
            // is skipped or used twice: 10 columns into 4 gives 0–2, 2–5, 5–7 and 7–10, ends
            // excluded. The products are 64-bit so that large sizes do not overflow.
            std::uint32_t sx0 = std::uint32_t(std::uint64_t(tx) * width / out.width);
            std::uint32_t sx1 = std::max(sx0 + 1, std::uint32_t(std::uint64_t(tx + 1) * width / out.width));
            std::array<std::uint64_t, 3> sum{};
            for (std::uint32_t sy = sy0; sy < sy1; ++sy)
                for (std::uint32_t sx = sx0; sx < sx1; ++sx)
                    for (int c = 0; c < 3; ++c) sum[std::size_t(c)] += rgb[sy * stride + sx * 3 + std::size_t(c)];
            const std::uint64_t count = std::uint64_t(sy1 - sy0) * (sx1 - sx0);
            for (int c = 0; c < 3; ++c)
                out.pixels[(std::size_t(ty) * out.width + tx) * 3 + std::size_t(c)] =
                    std::uint8_t((sum[std::size_t(c)] + count / 2) / count);
        }
    }
    return out;
}

void enrich_with_color(PhotoAnalysis& record, const std::filesystem::path& path) {
    auto picture = vision::load_upright_picture(path, 96);
    if (!picture) return;
    enrich_from_image(record, fit_within(picture->rgb.data(), std::uint32_t(picture->width),
                                         std::uint32_t(picture->height), picture->width * 3, 96));
}

}  // namespace folio_harbor::image_engine::analysis
