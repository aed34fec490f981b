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

struct Segment {
    double angle;   // radians, −π/4..π/4
    double length;  // pixels
};

constexpr double kAgree = 1.0 * std::numbers::pi / 180.0;
constexpr double kMostTilt = 45.0 * std::numbers::pi / 180.0;

HorizonOutcome find_unchecked(const RgbView& picture) {
    if (picture.pixels == nullptr || picture.width == 0 || picture.height == 0)
        return std::unexpected(BackendFailure{BackendFailureKind::BadImage, "empty picture"});
    const cv::Mat rgb(static_cast<int>(picture.height), static_cast<int>(picture.width), CV_8UC3,
                      const_cast<std::uint8_t*>(picture.pixels), picture.stride);
    cv::Mat grey;
    cv::cvtColor(rgb, grey, cv::COLOR_RGB2GRAY);
    const double longest = static_cast<double>(std::max(picture.width, picture.height));
    if (longest > kHorizonLongEdge) {
        const double s = kHorizonLongEdge / longest;
        cv::resize(grey, grey, cv::Size(), s, s, cv::INTER_AREA);
    }
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
    cv::Mat edges;
    cv::Canny(grey, edges, 40, 120);
    const int width = grey.cols;
    std::vector<cv::Vec4i> lines;
    cv::HoughLinesP(edges, lines, 1, std::numbers::pi / 720, 40, std::max(20.0, 0.08 * width),
                    std::max(3.0, 0.01 * width));
    std::vector<Segment> segments;
    double total = 0;
    for (const cv::Vec4i& l : lines) {
        double dx = l[2] - l[0], dy = l[3] - l[1];
        if (dx < 0) dx = -dx, dy = -dy;
        const double angle = std::atan2(dy, dx);  // y down: lower at the right end is positive
        if (std::abs(angle) > kMostTilt) continue;
        const double length = std::hypot(dx, dy);
        segments.push_back({angle, length});
        total += length;
    }
    if (segments.empty() || total <= 0) return std::optional<BackendHorizon>{};
    // The angle whose ±1° window holds the most length, then the mean of that window.
    double best_length = -1, best_angle = 0;
    for (const Segment& centre : segments) {
        double held = 0;
        for (const Segment& s : segments)
            if (std::abs(s.angle - centre.angle) <= kAgree) held += s.length;
        if (held > best_length) best_length = held, best_angle = centre.angle;
    }
    double sum = 0, weight = 0;
    for (const Segment& s : segments)
        if (std::abs(s.angle - best_angle) <= kAgree) sum += s.angle * s.length, weight += s.length;
    const double angle = sum / weight;
    double agreeing = 0;
    for (const Segment& s : segments)
        if (std::abs(s.angle - angle) <= kAgree) agreeing += s.length;
    return std::optional<BackendHorizon>{BackendHorizon{angle, static_cast<float>(agreeing / total)}};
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
