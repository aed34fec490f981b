#include "rasterizer/elements.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rasterizer/shapes.hpp"
#include "rasterizer/spread.hpp"
#include "rasterizer/text/text_marks.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::rasterizer {
namespace {

using namespace domain::album;

constexpr std::uint32_t kMaxPixmapWidth = 536'870'911;
constexpr float kTiny = 0x1p-149f;  // the smallest single-precision value above 2^-150

// Half away from zero, saturating to a pixel position.
std::int64_t round_px(float v) {
    if (std::isnan(v)) {
        return 0;
    }
    const float r = std::round(v);
    if (r >= 9.2e18f) return std::numeric_limits<std::int64_t>::max() / 2;
    if (r <= -9.2e18f) return std::numeric_limits<std::int64_t>::min() / 2;
    return std::int64_t(r);
}

// A rounded pixel count: negative is 0, beyond 32 bits saturates.
std::uint32_t count_px(float v) {
    const std::int64_t r = round_px(v);
    return std::uint32_t(std::clamp<std::int64_t>(r, 0, std::numeric_limits<std::uint32_t>::max()));
}

float clamped_opacity(double opacity) { return std::isnan(opacity) ? 0.0f : float(std::clamp(opacity, 0.0, 1.0)); }

// The photo of the op: from the render's cache, else decoded now and cached for later ops.
std::expected<std::shared_ptr<const DecodedPhoto>, RasterizeError> find_photo(ElementRenderContext& context,
                                                                              const std::string& id) {
    if (const auto it = context.photos.find(id); it != context.photos.end()) {
        return it->second;
    }
    const auto path = context.photo_source.resolved_path(id);
    if (!path) {
        return std::unexpected(RasterizeError::missing_asset(id));
    }
    auto decoded = decode_photo(*path, std::uint8_t(context.photo_source.exif_orientation(id)));
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    auto photo = std::make_shared<const DecodedPhoto>(std::move(*decoded));
    context.photos.insert_or_assign(id, photo);
    return photo;
}

}  // namespace

void mirror_rgba(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, Mirror mirror) {
    if (width == 0 || height == 0 || pixels.size() < std::size_t(width) * height * 4) {
        return;
    }
    auto* p = reinterpret_cast<std::uint32_t*>(pixels.data());
    if (mirror != Mirror::Vertical) {
        for (std::uint32_t y = 0; y < height; ++y) {
            std::reverse(p + std::size_t(y) * width, p + std::size_t(y + 1) * width);
        }
    }
    if (mirror != Mirror::Horizontal) {
        for (std::uint32_t y = 0; y < height / 2; ++y) {
            std::swap_ranges(p + std::size_t(y) * width, p + std::size_t(y + 1) * width,
                             p + std::size_t(height - 1 - y) * width);
        }
    }
}

std::expected<void, RasterizeError> ElementRenderContext::draw_image(const ImageOp& op) {
    const ImageElement& e = *op.element;
    // 1. Nothing to draw.
    if (!e.photo_id || text::trim_white_space(*e.photo_id).empty()) {
        return {};
    }
    const float opacity = clamped_opacity(e.opacity);
    if (!(opacity > kTiny / 2)) {
        return {};
    }
    // 2. The photo.
    auto found = find_photo(*this, *e.photo_id);
    if (!found) {
        return std::unexpected(found.error());
    }
    const DecodedPhoto& photo = **found;
    const double k = dpi / 25.4;
    if (!(e.width_mm * k > 0x1p-150) || !(e.height_mm * k > 0x1p-150)) {
        return {};
    }
    // 3. The frame in pixels.
    const float fx = float((e.x_mm - origin_x_mm) * k), fw = float(e.width_mm * k);
    const float fy = float((e.y_mm - origin_y_mm) * k), fh = float(e.height_mm * k);
    const std::int64_t x0 = round_px(fx), y0 = round_px(fy);
    const std::int64_t frame_w = std::max<std::int64_t>(round_px(fx + fw) - x0, 1);
    const std::int64_t frame_h = std::max<std::int64_t>(round_px(fy + fh) - y0, 1);
    if (frame_w > kMaxPixmapWidth || frame_h > kMaxPixmapWidth) {
        return std::unexpected(RasterizeError::invalid_geometry("image size overflow"));
    }
    // 4. Source and output size.
    const std::uint32_t pw = photo.width(), ph = photo.height();
    std::uint32_t w = std::uint32_t(frame_w), h = std::uint32_t(frame_h);
    float ix = float(x0), iy = float(y0);
    CropBox box{0, 0, double(pw), double(ph)};
    const bool fit = e.fit_mode == ImageFitMode::Fit;
    if (fit) {
        const float s = std::min(float(frame_w) / float(pw), float(frame_h) / float(ph));
        w = std::max(count_px(s * float(pw)), 1u);
        h = std::max(count_px(s * float(ph)), 1u);
        ix = float(x0) + (float(frame_w) - float(w)) / 2.0f;
        iy = float(y0) + (float(frame_h) - float(h)) / 2.0f;
    } else {
        const PixelRect r = photo.source_rect(e.crop.x, e.crop.y, e.crop.width, e.crop.height);
        box = {double(r.x), double(r.y), double(r.width), double(r.height)};
    }
    if (w > kMaxPixmapWidth || std::uint64_t(w) * h > (std::uint64_t(1) << 31)) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid resized image buffer"));
    }
    // 6. Resampling. Straightening of "fill" frames joins here with its kernel.
    auto pixels = resize_region(photo, box, w, h);
    if (!pixels) {
        return std::unexpected(pixels.error());
    }
    // 7. Output sharpening joins here with its kernel.
    // 8. Mirroring.
    if (e.flip_h) {
        mirror_rgba(*pixels, w, h, e.flip_v ? Mirror::Both : Mirror::Horizontal);
    } else if (e.flip_v) {
        mirror_rgba(*pixels, w, h, Mirror::Vertical);
    }
    // 9. Tone adjustment joins here with its table.
    // 10. Premultiplied pixmap.
    if (w == 0 || h == 0) {
        return std::unexpected(RasterizeError::invalid_geometry("image size overflow"));
    }
    Pixmap image;
    image.width = w;
    image.height = h;
    image.pixels = straight_to_premultiplied(*pixels);
    pixels->clear();
    pixels->shrink_to_fit();
    if (image.pixels.size() != std::size_t(w) * h * 4) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid resized image buffer"));
    }
    // 11-13. Tone filter and frame shape join here with their kernels.
    const float radius =
        std::isfinite(e.corner_radius_mm) && e.corner_radius_mm > 0 ? float(e.corner_radius_mm * k) : 0.0f;
    const bool feathered = e.feather && std::isfinite(e.feather->radius_mm) && e.feather->radius_mm > 0;
    // 14. Rotation about the frame centre.
    const Transform t =
        rotation_transform(float(e.rotation_deg), float(x0) + float(frame_w) / 2.0f, float(y0) + float(frame_h) / 2.0f);
    // 15. The drop shadow joins here with its filter.
    // 16. Keyline.
    std::optional<Pixmap> keyline;
    if (e.border && std::isfinite(e.border->width_mm) && e.border->width_mm > 0) {
        const float b = std::max(float(e.border->width_mm * k), 1.0f);
        bool square = e.frame_shape == FrameShape::Ellipse;
        if (feathered) {
            const auto& edges = e.feather->edges;
            square = square || edges.top || edges.right || edges.bottom || edges.left;
        }
        if (fit) {
            const double s_mm = std::min(e.width_mm / pw, e.height_mm / ph);
            square = square || e.width_mm > s_mm * pw || e.height_mm > s_mm * ph;
        }
        auto ring = border_layer(std::uint32_t(frame_w), std::uint32_t(frame_h), e.border->color_hex, e.frame_shape, b,
                                 square ? 0.0f : radius);
        if (!ring) {
            return std::unexpected(ring.error());
        }
        keyline = std::move(*ring);
    }
    // 17. Compositing.
    const float frame_x = float(x0), frame_y = float(y0);
    if (keyline && (opacity < 0.99999997f || e.blend_mode != BlendMode::Normal || op.group)) {
        Pixmap group;
        try {
            group = Pixmap(std::uint32_t(frame_w), std::uint32_t(frame_h));
        } catch (const std::bad_alloc&) {
            return std::unexpected(RasterizeError::invalid_geometry("invalid frame group"));
        }
        if (auto d = draw_layer(group, image, BlendMode::Normal, Transform{}, ix - frame_x, iy - frame_y, 1.0f); !d) {
            return d;
        }
        if (auto d = draw_layer(group, *keyline, BlendMode::Normal, Transform{}, 0, 0, 1.0f); !d) {
            return d;
        }
        return draw_layer(canvas, group, e.blend_mode, t, frame_x, frame_y, opacity);
    }
    if (keyline) {
        if (auto d = draw_layer(canvas, image, BlendMode::Normal, t, ix, iy, opacity); !d) {
            return d;
        }
        return draw_layer(canvas, *keyline, BlendMode::Normal, t, frame_x, frame_y, opacity);
    }
    return draw_layer(canvas, image, e.blend_mode, t, ix, iy, opacity);
}

std::expected<void, RasterizeError> ElementRenderContext::draw_shape(const ShapeElement& shape) {
    return draw_shape_into(canvas, dpi, shape, origin_x_mm, origin_y_mm);
}

std::expected<void, RasterizeError> ElementRenderContext::draw_text(const TextElement& text, bool shadow_only) {
    if (shadow_only) {
        // Only the drop shadow would be drawn; it joins with the shadow filter.
        return {};
    }
    return draw_text_element(canvas, origin_x_mm, origin_y_mm, dpi, text);
}

}  // namespace folio_harbor::rasterizer
