#pragma once

// A backend that answers from a script instead of pixels, for the tests of the analysis,
// the detailed scan and frame measuring, and for `corvane-cull measure --fake-vision`. The
// application never uses it.
//
// The script is JSON; boxes are [x, y, width, height] and points [x, y], all fractions of
// the picture given to the backend:
//
//   {"unavailable": "text",                 // optional: the backend fails to load
//    "faces": [{"box": [...], "confidence": 0.9, "roll": 0, "yaw": 0, "pitch": 0,
//               "quality": 0.6, "leftEye": [[x, y], ...], "rightEye": [...],
//               "outerLips": [...], "innerLips": [...],
//               "cascadeOnly": false}],     // true: only the cascades find it
//    "print": [0.1, 0.2, ...], "saliency": [...],
//    "closeup": {face as above, box ignored}}  // what a close-up finds
//
// Searching a region gives the faces whose centre lies inside it. A request that runs the
// cascades only beside a HOG face gets no cascade-only face unless another face is found.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "image_engine/vision/backend.hpp"

namespace folio_harbor::image_engine::vision {

[[nodiscard]] std::expected<std::shared_ptr<const VisionBackend>, std::string> make_fake_backend(
    std::string_view script);
[[nodiscard]] std::expected<std::shared_ptr<const VisionBackend>, std::string> load_fake_backend(
    const std::filesystem::path& path);

}  // namespace folio_harbor::image_engine::vision
