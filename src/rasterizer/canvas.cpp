#include "rasterizer/canvas.hpp"

#include <cstring>

namespace folio_harbor::rasterizer {

std::expected<Surface, RasterizeError> make_surface(std::uint32_t width, std::uint32_t height, std::string_view what) {
    if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
        return std::unexpected(RasterizeError::invalid_geometry(what));
    }
    Surface s{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height))};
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
    cairo_surface_flush(s->get());
    unsigned char* data = cairo_image_surface_get_data(s->get());
    const int stride = cairo_image_surface_get_stride(s->get());
    for (std::uint32_t y = 0; y < pixmap.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + std::size_t(y) * stride);
        for (std::uint32_t x = 0; x < pixmap.width; ++x) {
            const std::uint8_t* p = pixmap.at(x, y);
            row[x] = std::uint32_t(p[3]) << 24 | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
        }
    }
    cairo_surface_mark_dirty(s->get());
    return s;
}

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
    return CAIRO_OPERATOR_OVER;
}

}  // namespace folio_harbor::rasterizer
