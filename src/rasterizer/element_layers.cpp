/*
 * Renders spread elements one at a time into separate cropped layers: the pixels, the shadow and,
 * for images, a mask. render asks element_pixel_box which part of the canvas the element can
 * touch, allocates canvases of that size, draws a copy of the element at full opacity with normal
 * blending, and crops the results to their content. The real opacity travels beside the pixels. A
 * LayerRenderer keeps its photos and its prefetcher between calls; start_prefetch may be called
 * before render, which also works without it.
 */
#include "rasterizer/element_layers.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "rasterizer/effects_filters.hpp"
#include "rasterizer/elements.hpp"
#include "rasterizer/spread.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::rasterizer {
namespace {

using namespace domain::album;

// Compared in render with the width of the whole canvas, not of the element's box, so even a small
// element fails on a canvas that is too wide.
constexpr std::uint32_t kMaxLayerWidth = 536'870'911;

// The pixels an element may touch: its frame turned about its centre, grown by `reach`.
PixelBox element_box(double x_mm, double y_mm, double w_mm, double h_mm, double rotation_deg, double reach_px,
                     const CanvasFrame& frame, std::uint32_t dpi, std::uint32_t canvas_w, std::uint32_t canvas_h) {
    const double k = dpi / 25.4;
    const double x0 = (x_mm - frame.x_mm) * k, y0 = (y_mm - frame.y_mm) * k;
    // A negative size counts as 0, so the box does not turn inside out.
    const double x1 = x0 + std::max(w_mm, 0.0) * k, y1 = y0 + std::max(h_mm, 0.0) * k;
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // A rotation that is not finite counts as none.
    const double r = std::isfinite(rotation_deg) ? rotation_deg * 0.017453292519943295 : 0.0;
    const double c = std::abs(std::cos(r)), s = std::abs(std::sin(r));
    const double hw = (x1 - x0) / 2 + 1, hh = (y1 - y0) / 2 + 1;  // a pixel for rounding
    // Half the extents of the turned frame. A frame of 100 × 20 pixels has halves of 51 and 11
    // with the extra pixel; turned by 90 degrees it reaches 11 sideways and 51 up and down.
    // `reach_px` is added after the turn, equally on all sides.
    const double ex = hw * c + hh * s + reach_px, ey = hw * s + hh * c + reach_px;
    PixelBox box;
    // The NaN test comes first because converting a NaN to an integer is undefined. An element
    // wholly beyond one side gets both edges clamped to the same value, which leaves a box without
    // width or height.
    const auto clamp = [](double v, std::uint32_t hi) {
        if (std::isnan(v)) return std::int64_t(0);
        return std::int64_t(std::clamp(v, 0.0, double(hi)));
    };
    box.left = clamp(std::floor(cx - ex), canvas_w);
    box.top = clamp(std::floor(cy - ey), canvas_h);
    box.right = clamp(std::ceil(cx + ex), canvas_w);
    box.bottom = clamp(std::ceil(cy + ey), canvas_h);
    // Without a usable extent the whole canvas is taken, which costs memory but cuts nothing off.
    if (!std::isfinite(ex) || !std::isfinite(ey)) {
        box = {0, 0, canvas_w, canvas_h};
    }
    return box;
}

double shadow_reach(const std::optional<DropShadowSpec>& shadow, std::uint32_t dpi) {
    if (!shadow) return 0;
    const ShadowGeometry g = shadow_geometry(*shadow, dpi);
    // The offset counts by its length, which a rotation does not change: offsets of 3 and 4 pixels
    // add 5.
    return double(g.margin) + std::hypot(double(g.offset_x), double(g.offset_y)) + 2;
}

float clamped(double opacity) { return std::isnan(opacity) ? 0.0f : float(std::clamp(opacity, 0.0, 1.0)); }

// The origin records where the box lies on the full canvas. render describes the whole frame to
// the drawing context, so the box's place is carried by the pixmap alone.
std::expected<Pixmap, RasterizeError> box_canvas(const PixelBox& box) {
    try {
        Pixmap p(std::uint32_t(box.right - box.left), std::uint32_t(box.bottom - box.top));
        p.origin_x = box.left;
        p.origin_y = box.top;
        return p;
    } catch (const std::bad_alloc&) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid layer canvas"));
    }
}

}  // namespace

PixelBox element_pixel_box(const SpreadElement& element, const CanvasFrame& frame, std::uint32_t dpi, std::uint32_t w,
                           std::uint32_t h, CropLayers crop) {
    const double k = dpi / 25.4;
    if (const auto* image = std::get_if<ImageElement>(&element)) {
        // An uncropped photo reaches at most one frame size beyond each side of its frame.
        const double grow = crop == CropLayers::Uncropped && image->fit_mode == ImageFitMode::Fill ? 1.0 : 0.0;
        // Growing equally on both sides keeps the centre, and so the rotation, in place. A frame
        // 100 mm wide at x = 50 becomes 300 mm wide at x = -50.
        const double gw = std::max(image->width_mm, 0.0) * grow, gh = std::max(image->height_mm, 0.0) * grow;
        return element_box(image->x_mm - gw, image->y_mm - gh, image->width_mm + 2 * gw, image->height_mm + 2 * gh,
                           image->rotation_deg, shadow_reach(image->shadow, dpi) + 2, frame, dpi, w, h);
    }
    if (const auto* shape = std::get_if<ShapeElement>(&element)) {
        // Miter joins reach out up to twice the stroke width (limit 4); a rule is at least 0.5 mm.
        double stroke = std::max(shape->height_mm, 0.5) * k;
        // A stroke counts as at least one pixel wide, and a width that is not finite is ignored. A
        // stroke of 2 mm at 300 dpi is 23.6 pixels, which adds 47.2 to the reach if it is the
        // larger value.
        if (shape->stroke && std::isfinite(shape->stroke->width_mm)) {
            stroke = std::max(stroke, std::max(shape->stroke->width_mm * k, 1.0));
        }
        return element_box(shape->x_mm, shape->y_mm, shape->width_mm, shape->height_mm, shape->rotation_deg,
                           shadow_reach(shape->shadow, dpi) + 2 * stroke + 2, frame, dpi, w, h);
    }
    // Elements that are neither image nor shape get the full canvas, as no extent is worked out
    // for them.
    return {0, 0, w, h};
}

std::optional<LayerPixels> extract_rgba(const Pixmap& canvas) {
    auto placed = crop_to_content(canvas);
    if (!placed) {
        return std::nullopt;
    }
    // With nullptr there is no cancel flag, so the result is taken as present. Moving the pixels
    // out leaves the pixmap's width and height readable for the lines below.
    auto straight = premultiplied_to_straight_cancellable(std::move(placed->pixmap.pixels), nullptr);
    return LayerPixels{std::move(*straight), std::uint32_t(placed->left), std::uint32_t(placed->top),
                       placed->pixmap.width, placed->pixmap.height};
}

LayerRenderer::LayerRenderer(const PhotoSource& photo_source, const CanvasFrame& frame, std::uint32_t dpi,
                             MaskLayers masks, CropLayers crop)
    : photo_source_(photo_source), frame_(frame), dpi_(dpi), masks_(masks), crop_(crop) {}

void LayerRenderer::start_prefetch(const std::vector<std::string>& photo_ids) {
    // The new prefetcher is started before the assignment replaces the former one.
    auto next = PhotoPrefetcher::start(photo_ids, photo_source_);
    prefetcher_ = std::move(next);
}

std::expected<ElementLayer, RasterizeError> LayerRenderer::render(const SpreadElement& element) {
    const std::uint32_t w = px(frame_.width_mm, dpi_), h = px(frame_.height_mm, dpi_);
    if (w > kMaxLayerWidth) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid layer canvas"));
    }
    ElementLayer layer;
    layer.opacity = clamped(element_opacity(element));
    const PixelBox box = element_pixel_box(element, frame_, dpi_, w, h, crop_);
    // Success without pixels, shadow or mask: the caller gets a layer that holds just the opacity.
    if (box.empty()) {
        return layer;
    }
    auto canvas = box_canvas(box);
    if (!canvas) {
        return std::unexpected(canvas.error());
    }
    std::optional<Pixmap> shadow_canvas;
    std::optional<Pixmap> mask_canvas;
    const auto* image = std::get_if<ImageElement>(&element);
    const bool has_shadow = std::visit([](const auto& e) { return e.shadow.has_value(); }, element);
    // The shadow gets a canvas of its own so that it stays out of the element's pixels. The
    // canvases share one box and therefore one origin.
    if (has_shadow) {
        auto made = box_canvas(box);
        if (!made) return std::unexpected(made.error());
        shadow_canvas = std::move(*made);
    }
    // An uncropped photo keeps pixels outside its frame, so it needs the mask even when masks are
    // not asked to be editable.
    if (image != nullptr && (masks_ == MaskLayers::Editable || crop_ == CropLayers::Uncropped)) {
        auto made = box_canvas(box);
        if (!made) return std::unexpected(made.error());
        mask_canvas = std::move(*made);
    }
    // The context points into the local canvases, so they must outlive the drawing below.
    ElementRenderContext context{.origin_x_mm = frame_.x_mm,
                                 .origin_y_mm = frame_.y_mm,
                                 .width_mm = frame_.width_mm,
                                 .height_mm = frame_.height_mm,
                                 .canvas = *canvas,
                                 .photos = photos_,
                                 .photo_source = photo_source_,
                                 .shadow_layer = shadow_canvas ? &*shadow_canvas : nullptr,
                                 .mask_layer = mask_canvas ? &*mask_canvas : nullptr,
                                 .uncropped_pixels = crop_ == CropLayers::Uncropped,
                                 .dpi = dpi_,
                                 .sharpening = {}};
    std::expected<void, RasterizeError> painted;
    if (image != nullptr) {
        // A missing or blank photo id is not sent to the prefetcher. ensure runs before draw_image
        // and works on the same photos_ that the context is given.
        if (image->photo_id && !text::trim_white_space(*image->photo_id).empty() && prefetcher_) {
            if (auto ready = prefetcher_->ensure(*image->photo_id, photos_); !ready) {
                return std::unexpected(ready.error());
            }
        }
        // Opacity and blend mode are reset on a copy, because the element is const and baking them
        // in would apply the opacity twice once the layer's own opacity is used. `group` still
        // looks at the original values.
        ImageElement alone = *image;
        alone.opacity = 1.0;
        alone.blend_mode = BlendMode::Normal;
        painted = context.draw_image(
            ImageOp{.element = &alone, .group = image->blend_mode != BlendMode::Normal || layer.opacity < 1.0});
    } else if (const auto* text = std::get_if<TextElement>(&element)) {
        TextElement alone = *text;
        alone.opacity = 1.0;
        alone.blend_mode = BlendMode::Normal;
        painted = context.draw_text(alone, false);
    } else {
        ShapeElement alone = std::get<ShapeElement>(element);
        alone.opacity = 1.0;
        alone.blend_mode = BlendMode::Normal;
        painted = context.draw_shape(alone);
    }
    if (!painted) {
        return std::unexpected(painted.error());
    }
    layer.pixels = extract_rgba(*canvas);
    if (shadow_canvas) {
        layer.shadow = extract_rgba(*shadow_canvas);
    }
    // The mask is cropped by its own content, so its place and size can differ from those of the
    // pixels. A mask that covers nothing is still set, but empty, which differs from having no
    // mask.
    if (mask_canvas) {
        LayerMask mask;
        if (auto placed = crop_to_content(*mask_canvas)) {
            mask = {std::vector<std::uint8_t>(std::size_t(placed->pixmap.width) * placed->pixmap.height),
                    std::uint32_t(placed->left), std::uint32_t(placed->top), placed->pixmap.width,
                    placed->pixmap.height};
            // Coverage is the fourth byte of each pixel, the alpha; the colours on the mask canvas
            // are dropped.
            for (std::size_t i = 0; i < mask.coverage.size(); ++i) mask.coverage[i] = placed->pixmap.pixels[i * 4 + 3];
        }
        layer.mask = std::move(mask);
    }
    return layer;
}

}  // namespace folio_harbor::rasterizer
