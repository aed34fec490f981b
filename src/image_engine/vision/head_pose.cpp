#include "image_engine/vision/head_pose.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <vector>

namespace folio_harbor::image_engine::vision {

std::optional<HeadPose> head_pose(const std::array<BackendPoint, 6>& points, int width, int height) {
    // A generic face, x right, y down, z away from the camera, in millimetre-like units.
    static const std::vector<cv::Point3d> model = {{0, 0, 0},        {0, 330, 65},     {-225, -170, 135},
                                                   {225, -170, 135}, {-150, 150, 125}, {150, 150, 125}};
    std::vector<cv::Point2d> image;
    for (const BackendPoint& p : points) image.emplace_back(p.x, p.y);
    const double focal = std::max(width, height);
    const cv::Matx33d camera(focal, 0, width / 2.0, 0, focal, height / 2.0, 0, 0, 1);
    // Started from the global solution (SQPnP), then refined on the reprojection error. The
    // iterative solver alone starts from a linear estimate that six points barely fix, and a
    // head turned half away then lands as often on its mirrored pose: two frames of one face a
    // sixth of a second apart, their points within 2 px, read 0.77 and -0.60. On the development
    // renderings a face's yaw spread over 0.5 within 13 of 396 bursts so, within 7 from here.
    cv::Mat rvec, tvec;
    const bool global = cv::solvePnP(model, image, camera, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_SQPNP);
    if (!cv::solvePnP(model, image, camera, cv::noArray(), rvec, tvec, global, cv::SOLVEPNP_ITERATIVE))
        return std::nullopt;
    cv::Matx33d fitted;
    cv::Rodrigues(rvec, fitted);
    // The pose against the line of sight to the face, not the camera's axis: a face looking at
    // the camera from the edge of the frame looks straight at it. Against the axis, the yaw of
    // one face photograph drawn about the development renderings followed where it stood in the
    // frame (correlation 0.66 with its offset from the middle; -0.04 against the line of sight),
    // and its spread about its own median was 0.26 at the 90th percentile against 0.12.
    const cv::Vec3d ray = cv::normalize(cv::Vec3d(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2)));
    const cv::Vec3d axis(-ray[1], ray[0], 0);  // the optical axis (0, 0, 1) crossed with the ray
    cv::Matx33d sight = cv::Matx33d::eye();
    if (const double sine = cv::norm(axis); sine > 1e-12)
        cv::Rodrigues(axis * (std::atan2(sine, ray[2]) / sine), sight);
    const cv::Matx33d rotation = sight.t() * fitted;
    const HeadPose pose{std::atan2(-rotation(2, 0), std::hypot(rotation(2, 1), rotation(2, 2))),
                        std::atan2(rotation(2, 1), rotation(2, 2))};
    if (!std::isfinite(pose.yaw) || !std::isfinite(pose.pitch)) return std::nullopt;
    return pose;
}

}  // namespace folio_harbor::image_engine::vision
