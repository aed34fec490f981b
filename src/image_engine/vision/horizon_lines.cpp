#include "image_engine/vision/horizon_lines.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace folio_harbor::image_engine::vision {
namespace {

// A horizon is one straight boundary across the whole picture with the same side brighter
// along its length (sky over land or sea). Lines are scored by the signed edge strength
// summed along them: the boundary of a region adds up, while texture, the rows of a
// pattern whose steps change sign, and short edges of objects cancel or stay small. The
// strongest line is then fitted to its own edge pixels for an angle finer than the search.

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kMostTilt = 45.0 * kDegree;
constexpr double kCoarseStep = 0.5 * kDegree;
constexpr double kFineStep = 0.05 * kDegree;
constexpr float kEdgeFloor = 1.0f;      // grey levels per pixel; flatter pixels are left out
constexpr double kLeastContrast = 4.0;  // grey levels across the line, averaged over the width
constexpr double kHeldContrast = 8.0;   // grey levels a stretch of the line must show
constexpr std::uint32_t kStretch = 8;   // pixels of width per stretch

struct EdgePixel {
    float x, y;    // from the picture's centre
    float gx, gy;  // Sobel gradient / 8: grey levels per pixel
};

struct Line {
    double angle = 0;   // radians
    double offset = 0;  // signed distance of the line from the centre along its normal (0, 1) turned by angle
    double sum = 0;     // signed edge strength summed along the line
    double score = 0;   // |sum| · cos(angle): mean contrast times the share of the width crossed, times the width
};

double offset_of(const EdgePixel& p, double s, double c) { return p.y * c - p.x * s; }
double normal_of(const EdgePixel& p, double s, double c) { return p.gy * c - p.gx * s; }

// The line at `angle` whose band of 2·half+1 offsets holds the largest signed sum.
Line best_at(const std::vector<EdgePixel>& edges, double angle, int half, double reach, std::vector<double>& bins) {
    const double s = std::sin(angle), c = std::cos(angle);
    const int centre = static_cast<int>(std::ceil(reach)) + half + 1;
    bins.assign(static_cast<std::size_t>(2 * centre + 1), 0.0);
    for (const EdgePixel& p : edges) {
        const int bin = centre + static_cast<int>(std::lround(offset_of(p, s, c)));
        bins[static_cast<std::size_t>(bin)] += normal_of(p, s, c);
    }
    Line best{angle, 0, 0, 0};
    double band = 0;
    for (int i = 0; i < 2 * half + 1; ++i) band += bins[static_cast<std::size_t>(i)];
    for (int i = half; i + half < static_cast<int>(bins.size()); ++i) {
        if (i > half) band += bins[static_cast<std::size_t>(i + half)] - bins[static_cast<std::size_t>(i - half - 1)];
        if (std::abs(band) * c > best.score) best = Line{angle, double(i - centre), band, std::abs(band) * c};
    }
    return best;
}

Line search(const std::vector<EdgePixel>& edges, double from, double to, double step, int half, double reach) {
    std::vector<double> bins;
    Line best;
    for (double a = from; a <= to + step / 2; a += step) {
        const Line l = best_at(edges, std::clamp(a, -kMostTilt, kMostTilt), half, reach, bins);
        if (l.score > best.score) best = l;
    }
    return best;
}

// Weighted least squares of the offsets of the line's own edge pixels (same polarity, within
// `band` of it) against their place along it: the slope is the angle's correction.
Line fitted(const std::vector<EdgePixel>& edges, const Line& line, double band) {
    const double s = std::sin(line.angle), c = std::cos(line.angle);
    const double sign = line.sum < 0 ? -1 : 1;
    double sw = 0, st = 0, sr = 0, stt = 0, str = 0;
    for (const EdgePixel& p : edges) {
        const double r = offset_of(p, s, c) - line.offset;
        if (std::abs(r) > band) continue;
        const double w = sign * normal_of(p, s, c);
        if (w <= 0) continue;
        const double t = p.x * c + p.y * s;
        sw += w, st += w * t, sr += w * r, stt += w * t * t, str += w * t * r;
    }
    const double spread = sw * stt - st * st;
    if (sw <= 0 || spread <= 1e-9 * sw * sw) return line;
    const double slope = (sw * str - st * sr) / spread;
    const double shift = (sr - slope * st) / sw;
    Line out = line;
    out.angle = std::clamp(line.angle + std::atan(slope), -kMostTilt, kMostTilt);
    out.offset = line.offset + shift;
    return out;
}

HorizonOutcome find_unchecked(const RgbView& picture) {
    if (picture.pixels == nullptr || picture.width == 0 || picture.height == 0)
        return std::unexpected(BackendFailure{BackendFailureKind::BadImage, "empty picture"});
    const cv::Mat rgb(static_cast<int>(picture.height), static_cast<int>(picture.width), CV_8UC3,
                      const_cast<std::uint8_t*>(picture.pixels), picture.stride);
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    const double longest = static_cast<double>(std::max(picture.width, picture.height));
    if (longest > kHorizonLongEdge) {
        const double k = kHorizonLongEdge / longest;
        cv::resize(grey, grey, cv::Size(), k, k, cv::INTER_AREA);
    }
    const int w = grey.cols, h = grey.rows;
    if (w < 8 || h < 8) return std::optional<BackendHorizon>{};
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 1.0);
    cv::Mat gx, gy;
    cv::Sobel(grey, gx, CV_32F, 1, 0, 3, 1.0 / 8);
    cv::Sobel(grey, gy, CV_32F, 0, 1, 3, 1.0 / 8);

    // Interior pixels only: the picture's own border is no edge.
    std::vector<EdgePixel> edges;
    const float cx = 0.5f * float(w - 1), cy = 0.5f * float(h - 1);
    for (int y = 2; y < h - 2; ++y) {
        const float* rx = gx.ptr<float>(y);
        const float* ry = gy.ptr<float>(y);
        for (int x = 2; x < w - 2; ++x)
            if (std::abs(rx[x]) + std::abs(ry[x]) >= kEdgeFloor)
                edges.push_back({float(x) - cx, float(y) - cy, rx[x], ry[x]});
    }
    if (edges.empty()) return std::optional<BackendHorizon>{};
    const double reach = std::hypot(double(w), double(h)) / 2 + 2;

    Line line = search(edges, -kMostTilt, kMostTilt, kCoarseStep, 2, reach);
    line = search(edges, line.angle - kCoarseStep, line.angle + kCoarseStep, kFineStep, 1, reach);
    if (line.score / w < kLeastContrast) return std::optional<BackendHorizon>{};
    line = fitted(edges, line, 2.5);
    line = fitted(edges, line, 1.5);

    // Confidence: the share of the width along which the line holds an edge of its polarity.
    const double s = std::sin(line.angle), c = std::cos(line.angle);
    const double sign = line.sum < 0 ? -1 : 1;
    const std::uint32_t stretches = (static_cast<std::uint32_t>(w) + kStretch - 1) / kStretch;
    std::vector<double> held(stretches, 0.0);
    for (const EdgePixel& p : edges) {
        if (std::abs(offset_of(p, s, c) - line.offset) > 2.0) continue;
        const auto at = static_cast<std::uint32_t>(std::clamp(p.x + cx, 0.0f, float(w - 1))) / kStretch;
        held[at] += sign * normal_of(p, s, c);
    }
    std::uint32_t holding = 0;
    for (std::uint32_t i = 0; i < stretches; ++i) {
        const std::uint32_t across = std::min<std::uint32_t>(kStretch, static_cast<std::uint32_t>(w) - i * kStretch);
        // Pixels of the stretch along the line: its width over the cosine.
        holding += held[i] * c / across >= kHeldContrast;
    }
    const float confidence = static_cast<float>(holding) / static_cast<float>(stretches);
    return std::optional<BackendHorizon>{BackendHorizon{line.angle, confidence}};
}

}  // namespace

HorizonOutcome find_horizon_lines(const RgbView& picture) {
    try {
        return find_unchecked(picture);
    } catch (const std::exception& e) {
        return std::unexpected(BackendFailure{BackendFailureKind::RequestFailed, std::string("horizon: ") + e.what()});
    }
}

}  // namespace folio_harbor::image_engine::vision
