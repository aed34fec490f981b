#pragma once

// Painting one element of the plan onto a canvas: image elements here (the frame in pixels,
// the photo found, cut, resampled, sharpened, mirrored, toned, shaped and composited with
// shadow, keyline, opacity, blend mode and rotation); shapes and texts through their own
// painters. The render session and the layer renderer build a context per render or per
// element; the session passes no shadow or mask layer (normal mode).

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "domain/album/lab_selection.hpp"
#include "domain/spread/shape_element.hpp"
#include "domain/spread/text_element.hpp"
#include "rasterizer/decode.hpp"
#include "rasterizer/photo_source.hpp"
#include "rasterizer/plan.hpp"
#include "rasterizer/rasterize_error.hpp"
#include "rasterizer/text/pixmap.hpp"

namespace folio_harbor::rasterizer {

// An image element made ready to composite (see ElementRenderContext::prepared_images).
struct PreparedImage;
// Null: the element draws nothing.
using PreparedImages = std::unordered_map<const domain::album::ImageElement*, std::shared_ptr<const PreparedImage>>;

struct ElementRenderContext {
    double origin_x_mm = 0;  // the canvas's top-left corner in spread millimetres
    double origin_y_mm = 0;
    double width_mm = 0;
    double height_mm = 0;
    Pixmap& canvas;
    PhotoCache& photos;
    const PhotoSource& photo_source;
    Pixmap* shadow_layer = nullptr;  // drop shadows go here when present
    Pixmap* mask_layer = nullptr;    // a photo's frame mask and keyline go here when present
    bool uncropped_pixels = false;
    // The element loop sets this for a photo's last element: the photo leaves `photos` as
    // soon as it is resampled.
    bool release_after_resampling = false;
    std::uint32_t dpi = 0;
    domain::album::OutputSharpening sharpening;
    // When set (outside layer mode), each image element is resampled and shaped once and kept
    // here, so that a picture painted in strips composites the same pixels into every strip.
    PreparedImages* prepared_images = nullptr;

    [[nodiscard]] std::expected<void, RasterizeError> draw_image(const ImageOp& op);
    [[nodiscard]] std::expected<void, RasterizeError> draw_shape(const domain::album::ShapeElement& shape);
    // `shadow_only`: the element gives only its drop shadow (the PDF writer's underlay).
    [[nodiscard]] std::expected<void, RasterizeError> draw_text(const domain::album::TextElement& text,
                                                                bool shadow_only);

private:
    [[nodiscard]] std::expected<std::shared_ptr<const PreparedImage>, RasterizeError> prepare_image(const ImageOp& op);
    [[nodiscard]] std::expected<void, RasterizeError> composite_image(const ImageOp& op, const PreparedImage& prep);
};

// A pixmap cut down to the smallest rectangle holding its pixels whose alpha is not 0, with
// that rectangle's place on the canvas grid; none when every pixel is transparent.
struct PlacedPixmap {
    Pixmap pixmap;  // its origin is 0
    std::int64_t left = 0;
    std::int64_t top = 0;
};
[[nodiscard]] std::optional<PlacedPixmap> crop_to_content(const Pixmap& pixmap);

enum class Mirror { Horizontal, Vertical, Both };

// Mirrors a straight RGBA buffer in place; a zero side or a short buffer leaves it as it is.
void mirror_rgba(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, Mirror mirror);

}  // namespace folio_harbor::rasterizer
