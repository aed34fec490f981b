/*
 * Turns each failure of a render into a kind to branch on and a message finished at once, so
 * nothing has to be formatted later. The text arguments are copied into the message and need to
 * live only for the call. Two errors are equal only when kind and message both match, so a
 * different id or reason makes them differ.
 */
#include "rasterizer/rasterize_error.hpp"

#include <fmt/format.h>

namespace folio_harbor::rasterizer {

// The reason goes in as an argument, not as part of the format string, so braces in it are printed
// as they are.
RasterizeError RasterizeError::text_shape(std::string_view id, std::string_view reason) {
    return {Kind::TextShape, fmt::format("text shaping failed for {}: {}", id, reason)};
}
RasterizeError RasterizeError::invalid_color(std::string_view text) {
    return {Kind::InvalidColor, fmt::format("invalid colour: {}", text)};
}
RasterizeError RasterizeError::invalid_geometry(std::string_view what) {
    return {Kind::InvalidGeometry, fmt::format("invalid geometry: {}", what)};
}
RasterizeError RasterizeError::invalid_spread_index(std::size_t index) {
    return {Kind::InvalidSpreadIndex, fmt::format("spread index {} is out of range", index)};
}
RasterizeError RasterizeError::missing_cover() { return {Kind::MissingCover, "cover is not defined"}; }
RasterizeError RasterizeError::missing_asset(std::string_view photo_id) {
    return {Kind::MissingAsset, fmt::format("photo asset is not available: {}", photo_id)};
}
RasterizeError RasterizeError::image_decode(std::string_view path, std::string_view reason) {
    return {Kind::ImageDecode, fmt::format("image decode failed for {}: {}", path, reason)};
}
RasterizeError RasterizeError::unsupported_shaping_version(std::uint32_t version) {
    return {Kind::UnsupportedShapingVersion,
            fmt::format("unsupported shaping version {}; re-shape with the bundled engine", version)};
}
RasterizeError RasterizeError::cancelled() { return {Kind::Cancelled, "rasterization was cancelled"}; }

}  // namespace folio_harbor::rasterizer
