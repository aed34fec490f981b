// The head pose of the OpenCV backend: a face of known pose drawn through the camera reads that
// pose, and two frames of one face a moment apart read one pose.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <vector>

#include "image_engine/vision/head_pose.hpp"

namespace folio_harbor::image_engine::vision {
namespace {

// The generic face turned by `yaw` and `pitch` (radians), off the picture's middle by `x_off`,
// its six points as the picture shows them.
std::array<BackendPoint, 6> drawn(double yaw, double pitch, double x_off, int width, int height) {
    const std::vector<cv::Point3d> model = {{0, 0, 0},        {0, 330, 65},     {-225, -170, 135},
                                            {225, -170, 135}, {-150, 150, 125}, {150, 150, 125}};
    const cv::Matx33d ry(std::cos(yaw), 0, std::sin(yaw), 0, 1, 0, -std::sin(yaw), 0, std::cos(yaw));
    const cv::Matx33d rx(1, 0, 0, 0, std::cos(pitch), -std::sin(pitch), 0, std::sin(pitch), std::cos(pitch));
    cv::Mat rvec;
    cv::Rodrigues(cv::Mat(ry * rx), rvec);
    const cv::Mat tvec = (cv::Mat_<double>(3, 1) << x_off, 0.0, 6000.0);
    const double focal = std::max(width, height);
    const cv::Matx33d camera(focal, 0, width / 2.0, 0, focal, height / 2.0, 0, 0, 1);
    std::vector<cv::Point2d> image;
    cv::projectPoints(model, rvec, tvec, camera, cv::noArray(), image);
    std::array<BackendPoint, 6> out;
    for (std::size_t i = 0; i < 6; ++i) out[i] = {image[i].x, image[i].y};
    return out;
}

TEST(HeadPose, ReadsTheTurnAFaceIsDrawnAt) {
    for (const double yaw : {-0.7, -0.3, 0.0, 0.35, 0.75})
        for (const double pitch : {-0.2, 0.0, 0.25}) {
            SCOPED_TRACE(testing::Message() << "yaw " << yaw << " pitch " << pitch);
            const auto pose = head_pose(drawn(yaw, pitch, 300, 1616, 1077), 1616, 1077);
            ASSERT_TRUE(pose);
            // The yaw of the projection's axes: the drawn turn is about the face's own axis.
            const cv::Matx33d ry(std::cos(yaw), 0, std::sin(yaw), 0, 1, 0, -std::sin(yaw), 0, std::cos(yaw));
            const cv::Matx33d rx(1, 0, 0, 0, std::cos(pitch), -std::sin(pitch), 0, std::sin(pitch), std::cos(pitch));
            const cv::Matx33d r = ry * rx;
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
