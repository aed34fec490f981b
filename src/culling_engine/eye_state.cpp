/*
 * Judges an eye cut-out by turning its grey pixels into a fixed-length feature vector and running
 * a small classifier over it. The cut-out is brought to one size, then described by edge
 * orientations, a coarse grey pattern and two row profiles, all relative to its own contrast. The
 * classifier's numbers come from a text built into the program, parsed on first use and shared
 * afterwards. Feature positions are the contract between the two halves: the mean, scale and
 * weights are indexed by them, so reordering or resizing a block needs a matching model.
 */
#include "culling_engine/eye_state.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <tuple>

// The size is a separate symbol because the array's extent is unknown here; the text is viewed by
// pointer and size, so it needs no closing NUL.
extern const char corvane_eye_state_model[];
extern const unsigned long corvane_eye_state_model_size;

namespace folio_harbor::culling_engine::eye_state {

namespace {

constexpr std::size_t kW = kCutWidth, kH = kCutHeight;
constexpr std::size_t kCell = kW / kCellColumns;  // 8 px square cells
// Without an exact tiling, x / kCell or y / kCell could run past the last cell.
static_assert(kCell * kCellColumns == kW && kCell * kCellRows == kH);

// The cut-out as kW x kH floats, resampled (bilinear, pixel centres aligned) when its size
// differs.
std::array<float, kW * kH> resampled(const pixels::GrayPlane& p) {
    // Width and height must not be 0, or the subtractions of 1 below would wrap; features checks
    // this before calling.
    std::array<float, kW * kH> out{};
    const auto at = [&](std::size_t x, std::size_t y) { return float(p.pixels[y * p.stride + x]); };
    if (p.width == kW && p.height == kH) {
        for (std::size_t y = 0; y < kH; ++y)
            for (std::size_t x = 0; x < kW; ++x) out[y * kW + x] = at(x, y);
        return out;
    }
    const double sx = double(p.width) / double(kW), sy = double(p.height) / double(kH);
    for (std::size_t y = 0; y < kH; ++y) {
        // The half-pixel shifts line up centres: at a scale of 2, row 0 maps to 0.5, the average
        // of source rows 0 and 1. At a scale of 0.5 it maps to -0.25, which the clamp brings to 0.
        const double fy = std::clamp((double(y) + 0.5) * sy - 0.5, 0.0, double(p.height - 1));
        const auto y0 = std::size_t(fy);
        const std::size_t y1 = std::min(y0 + 1, std::size_t(p.height - 1));
        const double ay = fy - double(y0);
        for (std::size_t x = 0; x < kW; ++x) {
            const double fx = std::clamp((double(x) + 0.5) * sx - 0.5, 0.0, double(p.width - 1));
            const auto x0 = std::size_t(fx);
            const std::size_t x1 = std::min(x0 + 1, std::size_t(p.width - 1));
            const double ax = fx - double(x0);
            const double top = at(x0, y0) * (1 - ax) + at(x1, y0) * ax;
            const double bottom = at(x0, y1) * (1 - ax) + at(x1, y1) * ax;
            out[y * kW + x] = float(top * (1 - ay) + bottom * ay);
        }
    }
    return out;
}

}  // namespace

std::optional<std::array<float, kFeatures>> features(const pixels::GrayPlane& cutout) {
    // The last row need not be padded to the stride: 20 x 10 pixels at stride 32 need 9 * 32 + 20
    // = 308 bytes.
    if (cutout.width < 16 || cutout.height < 10 || cutout.stride < cutout.width || cutout.pixels == nullptr ||
        cutout.len < (cutout.height - 1) * cutout.stride + cutout.width)
        return std::nullopt;
    const std::array<float, kW* kH> g = resampled(cutout);
    double sum = 0, sum2 = 0;
    for (const float v : g) {
        sum += v;
        sum2 += double(v) * v;
    }
    const double n = double(g.size()), mean = sum / n;
    // Rounding can push the variance of a flat image slightly below 0, where the root would be
    // NaN.
    const double sd = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
    // Nearly flat cut-outs stop here, since sd divides the values below; the negated test would
    // catch NaN as well.
    if (!(sd >= 2.0)) return std::nullopt;
    std::array<float, kFeatures> out{};
    // Running write position: the blocks below append in turn, and their sizes must add up to
    // kFeatures.
    std::size_t k = 0;

    // Gradient-orientation cells: unsigned orientations in kBins bins (linear between bin
    // centres), magnitudes over the cut-out's contrast.
    std::array<float, kCellColumns * kCellRows * kBins> cells{};
    std::array<float, kW * kH> across{};  // |grey change along the row|, for the row profile
    // Coordinates beyond the border repeat the edge pixel, so differences there are one-sided.
    const auto px = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
        x = std::clamp<std::ptrdiff_t>(x, 0, std::ptrdiff_t(kW) - 1);
        y = std::clamp<std::ptrdiff_t>(y, 0, std::ptrdiff_t(kH) - 1);
        return g[std::size_t(y) * kW + std::size_t(x)];
    };
    for (std::size_t y = 0; y < kH; ++y)
        for (std::size_t x = 0; x < kW; ++x) {
            const auto ix = std::ptrdiff_t(x), iy = std::ptrdiff_t(y);
            const double gx = (px(ix + 1, iy) - px(ix - 1, iy)) / sd, gy = (px(ix, iy + 1) - px(ix, iy - 1)) / sd;
            across[y * kW + x] = float(std::abs(gx));
            const double m = std::hypot(gx, gy);
            if (!(m > 0)) continue;
            double angle = std::atan2(gy, gx);
            // Opposite gradients, such as dark to light and light to dark, share one orientation,
            // so the angle is folded into 0..pi.
            if (angle < 0) angle += std::numbers::pi;
            const double pos = angle / std::numbers::pi * double(kBins) - 0.5;
            const double lo = std::floor(pos);
            const double w = pos - lo;
            // Orientation wraps round. Angle 0 gives pos -0.5 and lo -1, so half the magnitude
            // goes to the last bin and half to bin 0; angle pi gives the same split. Adding kBins
            // keeps the remainder from going negative.
            const auto b0 = std::size_t((std::ptrdiff_t(lo) + std::ptrdiff_t(kBins)) % std::ptrdiff_t(kBins));
            const std::size_t b1 = (b0 + 1) % kBins;
            const std::size_t cell = (y / kCell) * kCellColumns + x / kCell;
            cells[cell * kBins + b0] += float(m * (1 - w));
            cells[cell * kBins + b1] += float(m * w);
        }
    // Each cell over the energy of the cells around it (with a floor of a tenth of the mean
    // cell's), clipped: a shadow or a side light scales whole regions alike.
    std::array<double, kCellColumns * kCellRows> energy{};
    double mean_norm = 0;
    for (std::size_t c = 0; c < energy.size(); ++c) {
        double e = 0;
        for (std::size_t b = 0; b < kBins; ++b) e += double(cells[c * kBins + b]) * cells[c * kBins + b];
        energy[c] = e;
        mean_norm += std::sqrt(e);
    }
    mean_norm /= double(energy.size());
    for (std::size_t r = 0; r < kCellRows; ++r)
        for (std::size_t c = 0; c < kCellColumns; ++c) {
            double e = 0;
            int count = 0;
            // The neighbourhood is cut off at the grid's border, so count varies and the energy is
            // averaged, not summed.
            for (std::size_t rr = r == 0 ? 0 : r - 1; rr <= std::min(r + 1, kCellRows - 1); ++rr)
                for (std::size_t cc = c == 0 ? 0 : c - 1; cc <= std::min(c + 1, kCellColumns - 1); ++cc, ++count)
                    e += energy[rr * kCellColumns + cc];
            // The floor keeps faint noise in an empty region from being scaled up to full
            // strength, and 1e-6 avoids dividing by 0.
            const double norm = std::sqrt(e / count) + 0.1 * mean_norm + 1e-6;
            for (std::size_t b = 0; b < kBins; ++b)
                out[k++] = float(std::min(double(cells[(r * kCellColumns + c) * kBins + b]) / norm, 1.5));
        }

    // The grey pattern over 4 x 4 blocks, against the cut-out's mean and contrast.
    constexpr std::size_t bw = kW / kPatternColumns, bh = kH / kPatternRows;
    // With a mean of 120 and sd of 20, a block averaging 90 yields -1.5; the clamp limits the pull
    // of extreme blocks.
    for (std::size_t r = 0; r < kPatternRows; ++r)
        for (std::size_t c = 0; c < kPatternColumns; ++c) {
            double s = 0;
            for (std::size_t y = r * bh; y < (r + 1) * bh; ++y)
                for (std::size_t x = c * bw; x < (c + 1) * bw; ++x) s += g[y * kW + x];
            out[k++] = float(std::clamp((s / double(bw * bh) - mean) / sd, -3.0, 3.0));
        }

    // Over the eye's middle half, two rows at a time: the mean grey (a lash line's dark row,
    // the lid's skin) and the grey changes along the rows (an iris's and a sclera's upright
    // edges), the latter over the whole cut-out's.
    double across_mean = 0;
    for (const float v : across) across_mean += v;
    across_mean /= double(across.size());
    for (std::size_t r = 0; r < kH / 2; ++r) {
        double s = 0;
        for (std::size_t y = 2 * r; y < 2 * r + 2; ++y)
            for (std::size_t x = kW / 4; x < 3 * kW / 4; ++x) s += g[y * kW + x];
        // Two rows of kW / 2 pixels make kW samples, hence the divisor.
        out[k++] = float(std::clamp((s / double(kW) - mean) / sd, -3.0, 3.0));
    }
    for (std::size_t r = 0; r < kH / 2; ++r) {
        double s = 0;
        for (std::size_t y = 2 * r; y < 2 * r + 2; ++y)
            for (std::size_t x = kW / 4; x < 3 * kW / 4; ++x) s += across[y * kW + x];
        // A value of 1 means as much change as the cut-out's average; the small constant avoids
        // dividing by 0 when nothing changes along the rows.
        out[k++] = float(std::min(s / double(kW) / (across_mean + 1e-3), 6.0));
    }
    return out;
}

namespace {

// Reads `count` numbers after the word `name` at the front of `text`, advancing it.
std::expected<std::vector<float>, std::string> numbers(std::string_view& text, std::string_view name,
                                                       std::size_t count) {
    // from_chars does not skip leading white space, so this runs before each number as well as
    // before the name.
    const auto skip = [&] {
        while (!text.empty() &&
               (text.front() == ' ' || text.front() == '\n' || text.front() == '\t' || text.front() == '\r'))
            text.remove_prefix(1);
    };
    skip();
    if (!text.starts_with(name)) return std::unexpected("expected " + std::string(name));
    text.remove_prefix(name.size());
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        skip();
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out[i]);
        // from_chars accepts "inf" and "nan", which would spread through the whole prediction.
        if (ec != std::errc{} || !std::isfinite(out[i]))
            return std::unexpected("bad number " + std::to_string(i) + " of " + std::string(name));
        text.remove_prefix(std::size_t(end - text.data()));
    }
    return out;
}

}  // namespace

// The text is a header (format 1, the feature count, the hidden size) and six named lists in fixed
// order. The feature count must equal this program's, because the weights are laid out by it. The
// first error ends parsing with a message.
std::expected<Model, std::string> Model::parse(std::string_view text) {
    Model m;
    auto head = numbers(text, "eye-state", 3);
    if (!head) return std::unexpected(head.error());
    if ((*head)[0] != 1 || (*head)[1] != float(kFeatures) || (*head)[2] < 0 || (*head)[2] > 256)
        return std::unexpected("not an eye-state model of this program's features");
    m.hidden_ = std::size_t((*head)[2]);
    // Hidden size 0 means a purely linear model: the output weights then apply to the features
    // directly. The names w1 and b1 must still appear in the text, followed by no numbers.
    const std::size_t inner = m.hidden_ == 0 ? kFeatures : m.hidden_;
    for (auto [name, into, count] : {std::tuple{"mean", &m.mean_, kFeatures},
                                     {"scale", &m.scale_, kFeatures},
                                     {"w1", &m.w1_, m.hidden_ * kFeatures},
                                     {"b1", &m.b1_, m.hidden_},
                                     {"w2", &m.w2_, 3 * inner},
                                     {"b2", &m.b2_, std::size_t(3)}}) {
        auto v = numbers(text, name, count);
        if (!v) return std::unexpected(v.error());
        *into = std::move(*v);
    }
    return m;
}

// Standardises the features, passes them through the hidden layer if there is one, and turns three
// class scores into shares that sum to 1. Scale is multiplied, so the model stores reciprocals of
// the spreads.
State Model::predict(const std::array<float, kFeatures>& x) const {
    std::array<float, kFeatures> z{};
    for (std::size_t i = 0; i < kFeatures; ++i) z[i] = (x[i] - mean_[i]) * scale_[i];
    std::vector<float> h;
    // Points at the features until a hidden layer replaces them, so the output loop serves both
    // model shapes.
    const float* in = z.data();
    std::size_t inner = kFeatures;
    if (hidden_ > 0) {
        h.resize(hidden_);
        for (std::size_t j = 0; j < hidden_; ++j) {
            float s = b1_[j];
            // Weights are stored row by row, kFeatures for each hidden unit; w2 likewise holds
            // inner weights per class.
            const float* w = &w1_[j * kFeatures];
            for (std::size_t i = 0; i < kFeatures; ++i) s += w[i] * z[i];
            h[j] = std::max(s, 0.0f);
        }
        in = h.data();
        inner = hidden_;
    }
    std::array<double, 3> logit{};
    for (std::size_t c = 0; c < 3; ++c) {
        double s = b2_[c];
        for (std::size_t i = 0; i < inner; ++i) s += double(w2_[c * inner + i]) * in[i];
        logit[c] = s;
    }
    // Subtracting the largest score keeps exp from overflowing and makes the total at least 1.
    // Scores 2, 1, 0 become 1, 0.368, 0.135 and then shares of about 0.665, 0.245, 0.090.
    const double top = std::max({logit[0], logit[1], logit[2]});
    std::array<double, 3> e{};
    double total = 0;
    for (std::size_t c = 0; c < 3; ++c) total += e[c] = std::exp(logit[c] - top);
    return {e[0] / total, e[1] / total, e[2] / total};
}

const Model& shipped() {
    // Initialised on the first call; concurrent first callers wait for it, and later calls share
    // the unchanging model.
    static const Model model = [] {
        auto m = Model::parse(std::string_view(corvane_eye_state_model, corvane_eye_state_model_size));
        // The resource is part of the program: a build that carries a broken one is a fault.
        if (!m) std::abort();
        return std::move(*m);
    }();
    return model;
}

// None means the cut-out was too small, too flat or badly described, which differs from an
// uncertain State.
std::optional<State> read(const pixels::GrayPlane& cutout) {
    const auto x = features(cutout);
    if (!x) return std::nullopt;
    return shipped().predict(*x);
}

}  // namespace folio_harbor::culling_engine::eye_state
