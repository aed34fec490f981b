/*
 * Moves pictures between the rasterizer's Pixmap and cairo surfaces, and turns cairo paths into
 * coverage masks that can be multiplied into a Pixmap. Cairo's ARGB32 pixels are premultiplied
 * 32-bit words in native byte order, while a Pixmap holds separate R, G, B, A bytes. The copies
 * only reorder channels, so a Pixmap must already be premultiplied. Failures to make a surface
 * come back as invalid-geometry errors carrying the caller's description.
 */
#include "rasterizer/canvas.hpp"

#include <cmath>
#include <cstring>

namespace folio_harbor::rasterizer {

std::expected<Surface, RasterizeError> make_surface(std::uint32_t width, std::uint32_t height, std::string_view what) {
    // Checked before the casts to int below, and a zero side is refused here because cairo would
    // accept it.
    if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        return std::unexpected(RasterizeError::invalid_geometry(what));
    }
    Surface s{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height))};
    // cairo_image_surface_create never returns null; a failure shows only in the surface's status.
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
        return std::unexpected(RasterizeError::invalid_geometry(what));
    }
    return s;
}

std::expected<Surface, RasterizeError> surface_from_pixmap(const Pixmap& pixmap, std::string_view what) {
    auto s = make_surface(pixmap.width, pixmap.height, what);
    if (!s) {
        return s;
    }
    // Cairo needs a flush before its pixels are accessed directly and a mark_dirty after they are
    // changed, or it may work from stale contents.
    cairo_surface_flush(s->get());
    unsigned char* data = cairo_image_surface_get_data(s->get());
    const int stride = cairo_image_surface_get_stride(s->get());
    for (std::uint32_t y = 0; y < pixmap.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (std::uint32_t x = 0; x < pixmap.width; ++x) {
            const std::uint8_t* p = pixmap.at(x, y);
            // R, G, B, A of 10, 20, 30, 255 become the word 0xFF0A141E. Shifting whole words keeps
            // this right on either byte order.
            row[x] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        }
    }
    cairo_surface_mark_dirty(s->get());
    // Drawing happens in the coordinates of the whole canvas the pixmap is a box of.
    cairo_surface_set_device_offset(s->get(), -double(pixmap.origin_x), -double(pixmap.origin_y));
    return s;
}

// The inverse of the packing in surface_from_pixmap. The surface must be ARGB32 and at least as
// large as the pixmap, since neither is checked; the pixmap's origin is left alone.
void copy_surface_to_pixmap(cairo_surface_t* surface, Pixmap& pixmap) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::uint32_t y = 0; y < pixmap.height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
        for (std::uint32_t x = 0; x < pixmap.width; ++x) {
            const std::uint32_t v = row[x];
            std::uint8_t* p = pixmap.at(x, y);
            p[0] = std::uint8_t(v >> 16);
            p[1] = std::uint8_t(v >> 8);
            p[2] = std::uint8_t(v);
            p[3] = std::uint8_t(v >> 24);
        }
    }
}

// build only has to leave a current path on the context; the filling is done here. The result has
// one byte per pixel without row padding, 0 outside the path and 255 where it is fully covered. An
// empty path is no error and gives a mask of zeros.
std::expected<std::vector<std::uint8_t>, RasterizeError> coverage_mask(std::uint32_t width, std::uint32_t height,
                                                                       const std::function<void(cairo_t*)>& build,
                                                                       std::string_view what) {
    if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        return std::unexpected(RasterizeError::invalid_geometry(what));
    }
    Surface s{cairo_image_surface_create(CAIRO_FORMAT_A8, int(width), int(height))};
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
        return std::unexpected(RasterizeError::invalid_geometry(what));
    }
    {
        Context cr{cairo_create(s.get())};
        build(cr.get());
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        cairo_path_extents(cr.get(), &x0, &y0, &x1, &y1);
        // Catches an error raised while building the path as well as NaN or infinite coordinates,
        // before anything is filled.
        if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS || !std::isfinite(x0) || !std::isfinite(y0) ||
            !std::isfinite(x1) || !std::isfinite(y1)) {
            return std::unexpected(RasterizeError::invalid_geometry(what));
        }
        // Set after build, so it overrides a fill rule chosen there. Overlapping parts drawn in
        // the same direction stay filled.
        cairo_set_fill_rule(cr.get(), CAIRO_FILL_RULE_WINDING);
        cairo_set_antialias(cr.get(), CAIRO_ANTIALIAS_DEFAULT);
        cairo_fill(cr.get());
    }
    cairo_surface_flush(s.get());
    const unsigned char* data = cairo_image_surface_get_data(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    std::vector<std::uint8_t> mask(std::size_t(width) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        // Copied row by row because cairo may pad each row, so the stride can be larger than the
        // width.
        std::memcpy(mask.data() + std::size_t(y) * width, data + std::size_t(y) * stride, width);
    }
    return mask;
}

void multiply_by_coverage(Pixmap& pixmap, std::span<const std::uint8_t> mask) {
    // The shorter of the two decides; pixels beyond the end of the mask keep their values.
    const std::size_t n = std::min(mask.size(), pixmap.pixels.size() / 4);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned m = mask[i];
        if (m == 255) {
            continue;
        }
        std::uint8_t* p = &pixmap.pixels[i * 4];
        // Alpha is scaled along with the colours, which keeps the pixel premultiplied.
        for (int c = 0; c < 4; ++c) {
            // Divides by 255 with rounding, using shifts only: 200 * 128 + 128 = 25728, plus 25728
            // >> 8 = 100 makes 25828, and >> 8 gives 100, for an exact 100.39.
            const unsigned t = p[c] * m + 0x80;
            p[c] = std::uint8_t((t + (t >> 8)) >> 8);
        }
    }
}

cairo_operator_t blend_operator(domain::album::BlendMode mode) {
    using domain::album::BlendMode;
    switch (mode) {
        case BlendMode::Normal: return CAIRO_OPERATOR_OVER;
        case BlendMode::Multiply: return CAIRO_OPERATOR_MULTIPLY;
        case BlendMode::Screen: return CAIRO_OPERATOR_SCREEN;
        case BlendMode::Overlay: return CAIRO_OPERATOR_OVERLAY;
        case BlendMode::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
        case BlendMode::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
        case BlendMode::Darken: return CAIRO_OPERATOR_DARKEN;
        case BlendMode::Lighten: return CAIRO_OPERATOR_LIGHTEN;
    }
    // Reached only by a value outside the enum, which is then drawn as Normal.
    return CAIRO_OPERATOR_OVER;
}

}  // namespace folio_harbor::rasterizer
