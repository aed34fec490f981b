#pragma once

// The source window of a photo painted beyond its crop: the crop grown on each side by up to
// one destination size, as far as the photo has pixels and the canvas (give or take half a
// canvas) can show them. Layered export keeps these pixels so the crop can be changed later.

#include <cstdint>

namespace folio_harbor::rasterizer {

struct UncroppedWindow {
    double source_x = 0.0;  // photo pixels
    double source_y = 0.0;
    double source_width = 0.0;
    double source_height = 0.0;
    std::uint32_t dest_width = 0;  // canvas pixels
    std::uint32_t dest_height = 0;
    float dest_x = 0.0f;
    float dest_y = 0.0f;

    friend bool operator==(const UncroppedWindow&, const UncroppedWindow&) = default;
};

// The crop (origin and size in photo pixels) is drawn at the destination (origin and size in
// canvas pixels) on a canvas of canvas_width × canvas_height.
[[nodiscard]] UncroppedWindow uncropped_window(std::uint32_t photo_width, std::uint32_t photo_height,
                                               std::uint32_t crop_x, std::uint32_t crop_y, std::uint32_t crop_width,
                                               std::uint32_t crop_height, float dest_x, float dest_y,
                                               std::uint32_t dest_width, std::uint32_t dest_height,
                                               std::uint32_t canvas_width, std::uint32_t canvas_height);

}  // namespace folio_harbor::rasterizer
