#pragma once

// A small reader of the HEIF item boxes libheif does not expose: the canvas size of every
// derived picture (grid and overlay items). libheif allocates such a canvas at the size the
// item's own data gives, which need not match the size the file declares for the picture,
// so a few hundred hostile bytes could ask for gigabytes. The decoder checks these sizes
// against the picture's before it lets libheif decode.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace folio_harbor::image_io::heif_boxes {

struct CanvasSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The canvas sizes of the grid and overlay items, in item order; nullopt when the boxes that
// locate them cannot be read (a truncated iloc, an extent outside the file). A file without
// derived items gives an empty list.
[[nodiscard]] std::optional<std::vector<CanvasSize>> derived_canvas_sizes(std::span<const std::uint8_t> file);

// The chroma format every HEVC configuration of the file (hvcC) declares: 0 monochrome, 1 4:2:0,
// 2 4:2:2, 3 4:4:4. None when there is no HEVC configuration, when they differ, or when the
// boxes cannot be read.
[[nodiscard]] std::optional<unsigned> hevc_chroma_format(std::span<const std::uint8_t> file);

}  // namespace folio_harbor::image_io::heif_boxes
