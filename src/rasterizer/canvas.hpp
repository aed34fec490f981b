#pragma once

// The bridge to Cairo: premultiplied RGBA pixmaps become ARGB32 surfaces (BGRA in memory on
// this platform) and come back, converted once at each edge; blend modes as operators.

#include <cairo.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "domain/spread/enums.hpp"
#include "rasterizer/rasterize_error.hpp"
#include "rasterizer/text/pixmap.hpp"

namespace folio_harbor::rasterizer {

// Cairo's image surfaces stop at this many pixels a side.
inline constexpr std::uint32_t kMaxSurfaceSide = 32'767;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// A transparent surface; a side beyond Cairo's limit or a failed allocation is
// InvalidGeometry with `what`.
[[nodiscard]] std::expected<Surface, RasterizeError> make_surface(std::uint32_t width, std::uint32_t height,
                                                                  std::string_view what);
// A surface holding the pixmap's pixels, placed at the pixmap's origin on the canvas grid.
[[nodiscard]] std::expected<Surface, RasterizeError> surface_from_pixmap(const Pixmap& pixmap, std::string_view what);
// Copies a surface of the pixmap's size back into it.
void copy_surface_to_pixmap(cairo_surface_t* surface, Pixmap& pixmap);

[[nodiscard]] cairo_operator_t blend_operator(domain::album::BlendMode mode);

// The anti-aliased coverage (one byte a pixel, rows of `width`, no padding) of the path that
// `build` adds to a fresh context, filled with the non-zero rule. A size Cairo refuses, or a
// path whose extents are not finite, is InvalidGeometry with `what`.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, RasterizeError> coverage_mask(
    std::uint32_t width, std::uint32_t height, const std::function<void(cairo_t*)>& build, std::string_view what);

// Every byte of every pixel scaled by the pixel's coverage (x * m / 255, rounded as Cairo
// rounds its masks). `mask` holds one byte per pixel.
void multiply_by_coverage(Pixmap& pixmap, std::span<const std::uint8_t> mask);

}  // namespace folio_harbor::rasterizer
