#include "rasterizer/rasterize_error.hpp"

#include <fmt/format.h>

namespace folio_harbor::rasterizer {

RasterizeError RasterizeError::text_shape(std::string_view id, std::string_view reason) {
    return {Kind::TextShape, fmt::format("text shaping failed for {}: {}", id, reason)};
}
RasterizeError RasterizeError::invalid_color(std::string_view text) {
    return {Kind::InvalidColor, fmt::format("invalid colour: {}", text)};
}
RasterizeError RasterizeError::invalid_geometry(std::string_view what) {
    return {Kind::InvalidGeometry, fmt::format("invalid geometry: {}", what)};
}

}  // namespace folio_harbor::rasterizer
