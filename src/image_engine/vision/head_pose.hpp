#pragma once

// The head's pose from six of its 68 landmarks (nose tip, chin, the eyes' outer corners, the
// mouth's corners), fitted to a generic face (the OpenCV backend; built into its module).

#include <array>
#include <optional>

#include "image_engine/vision/backend.hpp"

namespace folio_harbor::image_engine::vision {

struct HeadPose {
    double yaw = 0;    // radians, positive turned to the picture's left
    double pitch = 0;  // radians, positive looking down
};

// `points` in the landmarks' order 30, 8, 36, 45, 48, 54, in pixels of a `width` x `height`
// picture; none when the fit fails or gives no finite angle.
[[nodiscard]] std::optional<HeadPose> head_pose(const std::array<BackendPoint, 6>& points, int width, int height);

}  // namespace folio_harbor::image_engine::vision
