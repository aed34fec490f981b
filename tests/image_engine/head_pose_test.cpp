// The head pose of the OpenCV backend: a face of known pose drawn through the camera reads that
// pose wherever it stands in the frame, and two frames of one face a moment apart read one pose.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <utility>
#include <vector>

#include "image_engine/vision/head_pose.hpp"

namespace folio_harbor::image_engine::vision {
namespace {

cv::Matx33d turned(double yaw, double pitch) {
    const cv::Matx33d ry(std::cos(yaw), 0, std::sin(yaw), 0, 1, 0, -std::sin(yaw), 0, std::cos(yaw));
    const cv::Matx33d rx(1, 0, 0, 0, std::cos(pitch), -std::sin(pitch), 0, std::sin(pitch), std::cos(pitch));
    return ry * rx;
}

// The generic face at (`x`, `y`, 6000) from the camera, turned by `yaw` and `pitch` (radians)
// from looking along the line of sight at the camera, its six points as a 1,616 x 1,077
// picture shows them.
std::array<BackendPoint, 6> drawn(double yaw, double pitch, double x, double y) {
    const std::vector<cv::Point3d> model = {{0, 0, 0},        {0, 330, 65},     {-225, -170, 135},
                                            {225, -170, 135}, {-150, 150, 125}, {150, 150, 125}};
    const cv::Vec3d ray = cv::normalize(cv::Vec3d(x, y, 6000));
    const cv::Vec3d axis(-ray[1], ray[0], 0);
    cv::Matx33d sight = cv::Matx33d::eye();
    if (cv::norm(axis) > 0) cv::Rodrigues(axis * (std::atan2(cv::norm(axis), ray[2]) / cv::norm(axis)), sight);
    cv::Mat rvec;
    cv::Rodrigues(cv::Mat(sight * turned(yaw, pitch)), rvec);
    const cv::Mat tvec = (cv::Mat_<double>(3, 1) << x, y, 6000.0);
    const cv::Matx33d camera(1616, 0, 808, 0, 1616, 538.5, 0, 0, 1);
    std::vector<cv::Point2d> image;
    cv::projectPoints(model, rvec, tvec, camera, cv::noArray(), image);
    std::array<BackendPoint, 6> out;
    for (std::size_t i = 0; i < 6; ++i) out[i] = {image[i].x, image[i].y};
    return out;
}

TEST(HeadPose, ReadsTheTurnFromTheLineOfSightWhereverTheFaceStands) {
    // Positive yaw turns the face to the picture's left, positive pitch looks down; a face
    // looking at the camera from the frame's edge reads as one in its middle.
    for (const double yaw : {-0.7, -0.3, 0.0, 0.35, 0.75})
        for (const double pitch : {-0.2, 0.0, 0.25})
            for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{-2400.0, -900.0}, std::pair{2400.0, 1200.0}}) {
                SCOPED_TRACE(testing::Message() << "yaw " << yaw << " pitch " << pitch << " at " << x << ", " << y);
                const auto pose = head_pose(drawn(yaw, pitch, x, y), 1616, 1077);
                ASSERT_TRUE(pose);
                const cv::Matx33d r = turned(yaw, pitch);
                EXPECT_NEAR(pose->yaw, std::atan2(-r(2, 0), std::hypot(r(2, 1), r(2, 2))), 1e-3);
                EXPECT_NEAR(pose->pitch, std::atan2(r(2, 1), r(2, 2)), 1e-3);
            }
}

TEST(HeadPose, OneFaceAMomentApartReadsOnePose) {
    // The six points of one face in two frames of a burst, 1,616 x 1,077 (a development
    // rendering): within 2 px of each other, a solver started from the linear estimate read
    // them 0.77 and -0.60.
    const std::array<BackendPoint, 6> first{{{774, 489}, {780, 542}, {754, 460}, {803, 460}, {762, 514}, {794, 516}}};
    const std::array<BackendPoint, 6> second{{{774, 488}, {780, 544}, {752, 461}, {802, 460}, {760, 514}, {795, 516}}};
    const auto a = head_pose(first, 1616, 1077);
    const auto b = head_pose(second, 1616, 1077);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(a->yaw, b->yaw, 0.1);
    EXPECT_NEAR(a->pitch, b->pitch, 0.1);
    // Mirrored, the same face reads the other way round.
    std::array<BackendPoint, 6> mirrored;
    for (std::size_t i = 0; i < 6; ++i) mirrored[i] = {1616 - second[i].x, second[i].y};
    std::swap(mirrored[2], mirrored[3]);
    std::swap(mirrored[4], mirrored[5]);
    const auto m = head_pose(mirrored, 1616, 1077);
    ASSERT_TRUE(m);
    EXPECT_NEAR(m->yaw, -b->yaw, 0.1);
}

}  // namespace
}  // namespace folio_harbor::image_engine::vision
