/*
 * Paints single image, shape and text elements onto a canvas, with their shadows, keylines and
 * blend modes. An image goes through two stages: prepare_image turns the decoded photo into
 * finished pixmaps and positions without touching the canvas, and composite_image then draws
 * those, so that one preparation can serve several draws. Shapes and texts are painted straight
 * onto the canvas when nothing has to be blended or cast, else onto a transparent layer that
 * finish_layer crops, shadows and composites. The context's optional mask and shadow layers
 * redirect parts of the output for the layered export. Failures travel back as RasterizeError
 * values, and an element with nothing to show counts as success.
 */
#include "rasterizer/elements.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

#include "rasterizer/adjust.hpp"
#include "rasterizer/effects_filters.hpp"
#include "rasterizer/frame_shape.hpp"
#include "rasterizer/geometry.hpp"
#include "rasterizer/shapes.hpp"
#include "rasterizer/sharpen.hpp"
#include "rasterizer/spread.hpp"
#include "rasterizer/straighten.hpp"
#include "rasterizer/text/text_marks.hpp"
#include "rasterizer/uncropped.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::rasterizer {
namespace {

using namespace domain::album;

// prepare_image checks the frame's width and height and the resampled width against this bound;
// the frame sizes are narrowed to 32 bits only after that check.
constexpr std::uint32_t kMaxPixmapWidth = 536'870'911;
constexpr float kTiny = 0x1p-149f;  // the smallest single-precision value above 2^-150

// Half away from zero, saturating to a pixel position.
std::int64_t round_px(float v) {
    // NaN would pass both range tests below, and converting it to an integer is undefined.
    if (std::isnan(v)) {
        return 0;
    }
    const float r = std::round(v);
    // Half the integer range leaves room for subtraction: the two saturated positions differ by
    // (2^62 - 1) + 2^62 = 2^63 - 1, which still fits in 64 bits.
    if (r >= 9.2e18f) return std::numeric_limits<std::int64_t>::max() / 2;
    if (r <= -9.2e18f) return std::numeric_limits<std::int64_t>::min() / 2;
    return std::int64_t(r);
}

// A rounded pixel count: negative is 0, beyond 32 bits saturates.
std::uint32_t count_px(float v) {
    const std::int64_t r = round_px(v);
    return std::uint32_t(std::clamp<std::int64_t>(r, 0, std::numeric_limits<std::uint32_t>::max()));
}

// std::clamp hands NaN back unchanged, so NaN is tested first and ends as fully transparent.
float clamped_opacity(double opacity) { return std::isnan(opacity) ? 0.0f : float(std::clamp(opacity, 0.0, 1.0)); }

// The photo of the op: from the render's cache, else decoded now and cached for later ops.
std::expected<std::shared_ptr<const DecodedPhoto>, RasterizeError> find_photo(ElementRenderContext& context,
                                                                              const std::string& id) {
    if (const auto it = context.photos.find(id); it != context.photos.end()) {
        return it->second;
    }
    // Nothing is cached on the two failure paths below, so a later op with the same id tries
    // again.
    const auto path = context.photo_source.resolved_path(id);
    if (!path) {
        return std::unexpected(RasterizeError::missing_asset(id));
    }
    auto decoded =
        decode_source_photo(context.photo_source, id, *path, std::uint8_t(context.photo_source.exif_orientation(id)));
    if (!decoded) {
        return std::unexpected(decoded.error());
    }
    auto photo = std::make_shared<const DecodedPhoto>(std::move(*decoded));
    // The cache and the caller share ownership: erasing the cache entry does not free the pixels
    // while a caller still holds the pointer.
    context.photos.insert_or_assign(id, photo);
    return photo;
}

// A transparent layer covering the same pixels as the canvas, as shapes and texts with a
// shadow or a blend mode are painted.
std::expected<Pixmap, RasterizeError> canvas_layer(const ElementRenderContext& c, std::string_view what) {
    try {
        Pixmap layer(c.canvas.width, c.canvas.height);
        // With the canvas's origin copied, painters that work in whole-canvas coordinates hit the
        // same pixels here as they would on the canvas.
        layer.origin_x = c.canvas.origin_x;
        layer.origin_y = c.canvas.origin_y;
        return layer;
    } catch (const std::bad_alloc&) {
        return std::unexpected(RasterizeError::invalid_geometry(what));
    }
}

// The offset of a shadow turned with its element.
DropShadowSpec turned_shadow(DropShadowSpec spec, double rotation_deg) {
    if (rotation_deg != 0.0) {
        const double r = rotation_deg * std::numbers::pi / 180.0;
        // Both old values are kept because offset_x_mm is overwritten before offset_y_mm is
        // computed. An offset of (2, 0) turned by 90 degrees becomes (0, 2).
        const double x = spec.offset_x_mm, y = spec.offset_y_mm;
        spec.offset_x_mm = x * std::cos(r) - y * std::sin(r);
        spec.offset_y_mm = x * std::sin(r) + y * std::cos(r);
    }
    return spec;
}

// Casts the layer's shadow and composites the layer. Only the layer's non-transparent
// rectangle takes part: the shadow filters pad the source with transparency anyway, and every
// blend mode leaves the target alone under transparent source pixels, so the result is the
// one of the whole layer.
std::expected<void, RasterizeError> finish_layer(ElementRenderContext& c, const Pixmap& layer,
                                                 const std::optional<DropShadowSpec>& shadow, BlendMode mode,
                                                 bool draw_layer_itself) {
    // The position that comes back includes the layer's origin, so it can be used directly as a
    // place on the whole canvas. A layer without a visible pixel casts no shadow either.
    const auto placed = crop_to_content(layer);
    if (!placed) {
        return {};
    }
    if (shadow) {
        Pixmap& target = c.shadow_layer != nullptr ? *c.shadow_layer : c.canvas;
        // The shadow is drawn before the layer so that it lies beneath it. The transform is the
        // identity because the layer holds the element as already painted, and turned_shadow has
        // dealt with the offset.
        if (auto cast = draw_drop_shadow(target, placed->pixmap, *shadow, c.dpi, float(placed->left),
                                         float(placed->top), Transform{});
            !cast) {
            return cast;
        }
    }
    if (!draw_layer_itself) {
        return {};
    }
    return draw_layer(c.canvas, placed->pixmap, mode, Transform{}, float(placed->left), float(placed->top), 1.0f);
}

}  // namespace

// Scans each row from both ends for non-zero alpha and widens one rectangle over all rows. The
// result is a copy, placed by the pixmap's origin plus the rectangle's corner: a left column of 10
// in a pixmap with origin 200 gives 210.
std::optional<PlacedPixmap> crop_to_content(const Pixmap& pixmap) {
    const std::uint32_t w = pixmap.width;
    if (w == 0 || pixmap.pixels.size() < std::size_t(w) * 4) {
        return std::nullopt;
    }
    // Only rows wholly present in the buffer are scanned, so a buffer shorter than the stated
    // height is not read past its end.
    const std::uint32_t h =
        std::uint32_t(std::min<std::size_t>(pixmap.height, pixmap.pixels.size() / (std::size_t(w) * 4)));
    // The rectangle starts inside out, so the first row with content sets all four sides, and if
    // there is none top stays at h and the test after the loop returns nothing.
    std::uint32_t left = w, right = 0, top = h, bottom = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* row = pixmap.at(0, y);
        std::uint32_t first = 0;
        while (first < w && row[first * 4 + 3] == 0) ++first;
        if (first == w) continue;
        // This search needs no lower bound: the row is known to hold a visible pixel at first,
        // where it stops at the latest.
        std::uint32_t last = w - 1;
        while (row[last * 4 + 3] == 0) --last;
        left = std::min(left, first);
        right = std::max(right, last + 1);
        top = std::min(top, y);
        // Rows come in ascending order, so the latest one with content is the lowest and no
        // maximum is needed. Right and bottom are exclusive.
        bottom = y + 1;
    }
    if (top >= bottom) {
        return std::nullopt;
    }
    PlacedPixmap out{Pixmap(right - left, bottom - top), pixmap.origin_x + left, pixmap.origin_y + top};
    for (std::uint32_t y = top; y < bottom; ++y) {
        std::copy_n(pixmap.at(left, y), std::size_t(right - left) * 4, out.pixmap.at(0, y - top));
    }
    return out;
}

// Flips the pixels in place; Mirror::Both passes both tests below and gets both flips. An empty
// image or a buffer too short for its size is left as it is.
void mirror_rgba(std::span<std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, Mirror mirror) {
    if (width == 0 || height == 0 || pixels.size() < std::size_t(width) * height * 4) {
        return;
    }
    // Moving whole 32-bit pixels keeps the order of the four channels inside each pixel; reversing
    // bytes would swap them.
    auto* p = reinterpret_cast<std::uint32_t*>(pixels.data());
    if (mirror != Mirror::Vertical) {
        for (std::uint32_t y = 0; y < height; ++y) {
            std::reverse(p + std::size_t(y) * width, p + std::size_t(y + 1) * width);
        }
    }
    if (mirror != Mirror::Horizontal) {
        // Stopping at half the height keeps rows from being swapped back. With 5 rows, 0 trades
        // with 4 and 1 with 3, while row 2 stays.
        for (std::uint32_t y = 0; y < height / 2; ++y) {
            std::swap_ranges(p + std::size_t(y) * width, p + std::size_t(y + 1) * width,
                             p + std::size_t(height - 1 - y) * width);
        }
    }
}

// Everything an image element needs before it touches the canvas: the photo cut, resampled,
// sharpened, mirrored, toned and shaped, its keyline, and where they go.
struct PreparedImage {
    Pixmap image;
    std::optional<Pixmap> frame_mask;  // layer mode
    std::optional<Pixmap> keyline;
    // The edges, radius and feather width are kept because composite_image may have to shape a
    // copy of the photo itself in layer mode.
    std::optional<FeatherEdges> edges;
    Transform t;
    // (ix, iy) is the corner of the image, (crop_x, crop_y) that of the part inside the crop, and
    // (frame_x, frame_y) that of the frame in whole pixels. The first two differ only for an
    // uncropped photo, the last two when a fitted photo is centred in its frame.
    float opacity = 1, ix = 0, iy = 0, crop_x = 0, crop_y = 0, frame_x = 0, frame_y = 0;
    float radius = 0, feather_width = 0;
    // Corner and size of the rectangle that holds both frame and photo, before any turn.
    std::int64_t gx = 0, gy = 0, gw = 0, gh = 0;
};

// Returns a null pointer when there is nothing to draw and an error only when something failed.
// The steps depend on their order: sharpening, mirroring and the adjustment table work on straight
// pixels, the tone filter and the frame shape on premultiplied ones.
std::expected<std::shared_ptr<const PreparedImage>, RasterizeError> ElementRenderContext::prepare_image(
    const ImageOp& op) {
    const ImageElement& e = *op.element;
    // 1. Nothing to draw.
    if (!e.photo_id || text::trim_white_space(*e.photo_id).empty()) {
        return nullptr;
    }
    const float opacity = clamped_opacity(e.opacity);
    // Written as a negated comparison, as the size test below is, so that anything not provably
    // greater, NaN included, counts as nothing to draw.
    if (!(opacity > kTiny / 2)) {
        return nullptr;
    }
    // 2. The photo.
    auto found = find_photo(*this, *e.photo_id);
    if (!found) {
        return std::unexpected(found.error());
    }
    const DecodedPhoto& photo = **found;
    const double k = dpi / 25.4;
    if (!(e.width_mm * k > 0x1p-150) || !(e.height_mm * k > 0x1p-150)) {
        return nullptr;
    }
    // 3. The frame in pixels.
    const float fx = float((e.x_mm - origin_x_mm) * k), fw = float(e.width_mm * k);
    const float fy = float((e.y_mm - origin_y_mm) * k), fh = float(e.height_mm * k);
    // The two edges are rounded, not the size, so frames that share an edge meet without a gap or
    // overlap. A frame at 10.4 that is 5.3 wide runs from 10 to round(15.7) = 16 and is 6 pixels
    // wide. Very thin frames still get one pixel.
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
        // The smaller ratio makes the whole photo fit. A 3000 x 2000 photo in a 600 x 600 frame
        // has s = 0.2, becomes 600 x 400, and is moved down by (600 - 400) / 2 = 100 pixels.
        const float s = std::min(float(frame_w) / float(pw), float(frame_h) / float(ph));
        w = std::max(count_px(s * float(pw)), 1u);
        h = std::max(count_px(s * float(ph)), 1u);
        ix = float(x0) + (float(frame_w) - float(w)) / 2.0f;
        iy = float(y0) + (float(frame_h) - float(h)) / 2.0f;
    } else {
        // In this branch w and h stay the frame's size, so the crop is resampled to cover the
        // frame exactly.
        const PixelRect r = photo.source_rect(e.crop.x, e.crop.y, e.crop.width, e.crop.height);
        box = {double(r.x), double(r.y), double(r.width), double(r.height)};
    }
    double angle = 0.0;
    if (!fit && std::isfinite(e.straighten_deg) && e.straighten_deg != 0.0) {
        // An angle of 20 is treated as 15; a non-finite one leaves the photo unstraightened.
        angle = std::clamp(e.straighten_deg, -15.0, 15.0);
    }
    // 5. Layered export with uncropped pixels: the photo goes on beyond its crop where it has
    // pixels (a straightened one does not). The frame mask keeps the crop's place and size.
    const bool layer_mode = mask_layer != nullptr;
    // Saved before the next step may replace size and position; the frame mask, the mirroring and
    // the layer-mode shadow still need the crop's own values.
    const std::uint32_t crop_w = w, crop_h = h;
    const float crop_x = ix, crop_y = iy;
    if (layer_mode && uncropped_pixels && !fit && angle == 0.0) {
        const PixelRect r = photo.source_rect(e.crop.x, e.crop.y, e.crop.width, e.crop.height);
        const UncroppedWindow window =
            uncropped_window(pw, ph, r.x, r.y, r.width, r.height, ix, iy, w, h, px(width_mm, dpi), px(height_mm, dpi));
        box = {window.source_x, window.source_y, window.source_width, window.source_height};
        w = window.dest_width;
        h = window.dest_height;
        ix = window.dest_x;
        iy = window.dest_y;
    }
    // Widened to 64 bits before multiplying, since 65536 x 65536 would wrap to 0 in 32 bits and
    // pass the test.
    if (w > kMaxPixmapWidth || std::uint64_t(w) * h > (std::uint64_t(1) << 31)) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid resized image buffer"));
    }
    // 6. Resampling; "fill" frames straightened by up to 15 degrees either way. The mirror
    // comes after the turn, so a single flip turns the other way.
    std::expected<std::vector<std::uint8_t>, RasterizeError> pixels;
    float scale = 0.0f;
    if (angle != 0.0) {
        const SpreadPhotoCropRect crop = straightened_crop(e.crop, angle, e.width_mm, e.height_mm);
        // With one flip, a 5 degree turn is rendered as -5 and the mirroring in step 8 makes it
        // +5. Two flips together are a half turn, which keeps the direction, so the angle is not
        // negated.
        pixels = render_straightened(photo, crop, w, h, e.flip_h == e.flip_v ? angle : -angle);
        // Output pixels per source pixel, on the axis that is enlarged more; it steers the
        // sharpening below. 600 pixels made from 3000 give 0.2. The floor of 1 keeps a tiny crop
        // from dividing by almost zero.
        scale = std::max(float(w) / float(std::max(pw * crop.width, 1.0)),
                         float(h) / float(std::max(ph * crop.height, 1.0)));
    } else {
        pixels = resize_region(photo, box, w, h);
        scale = std::max(float(w) / float(std::max(box.width, 1.0)), float(h) / float(std::max(box.height, 1.0)));
    }
    if (!pixels) {
        return std::unexpected(pixels.error());
    }
    // The photo's pixels are no longer needed by this element; when no later one shows the
    // photo it goes now, before the frame's own buffers are made.
    if (release_after_resampling) {
        // Both the cache entry and the local pointer must go, as either one would keep the pixels
        // alive. The reference photo is invalid from here on; later steps use the copies pw and
        // ph.
        photos.erase(*e.photo_id);
        found->reset();
    }
    // 7. Output sharpening.
    if (const auto params = params_for(sharpening.strength, sharpening.medium, dpi, scale)) {
        sharpen_luma_rgba(*pixels, w, h, *params);
    }
    // 8. Mirroring; the extension beyond the crop is mirrored about the frame with it.
    if (e.flip_h) {
        mirror_rgba(*pixels, w, h, e.flip_v ? Mirror::Both : Mirror::Horizontal);
        // Reflects the image's span about the crop. With the crop at 100 and 200 wide, an image at
        // 80 and 300 wide sticks out 20 on the left and 80 on the right; it moves to 200 - 80 +
        // (200 - 300) = 20, which swaps the two. An image as large as its crop stays put.
        ix = 2 * crop_x - ix + (float(crop_w) - float(w));
    }
    if (e.flip_v) {
        // With both flips set the pixels were already mirrored both ways above, so only the
        // vertical position is left to change.
        if (!e.flip_h) mirror_rgba(*pixels, w, h, Mirror::Vertical);
        iy = 2 * crop_y - iy + (float(crop_h) - float(h));
    }
    // 9. Tone adjustment.
    if (!e.adjust.is_neutral()) {
        apply_adjust_lut(*pixels, adjust_lut(e.adjust));
    }
    // 10. Premultiplied pixmap.
    if (w == 0 || h == 0) {
        return std::unexpected(RasterizeError::invalid_geometry("image size overflow"));
    }
    Pixmap image;
    image.width = w;
    image.height = h;
    // Everything after this addresses rows by w and h, so the buffer must hold exactly four bytes
    // for each pixel.
    if (pixels->size() != std::size_t(w) * h * 4) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid resized image buffer"));
    }
    image.pixels = std::move(*pixels);
    premultiply_in_place(image.pixels);
    // 11. Tone filter.
    if (e.tone_filter) {
        apply_tone_filter(image, *e.tone_filter);
    }
    // 12-13. Frame shape: rounded corners or ellipse, feathered edges.
    const float radius =
        std::isfinite(e.corner_radius_mm) && e.corner_radius_mm > 0 ? float(e.corner_radius_mm * k) : 0.0f;
    // A feather that is not finite or not positive counts as none, which also lets the keyline
    // keep its rounded corners.
    const bool feathered = e.feather && std::isfinite(e.feather->radius_mm) && e.feather->radius_mm > 0;
    const std::optional<FeatherEdges> edges = feathered ? std::optional(e.feather->edges) : std::nullopt;
    const float feather_width = feathered ? float(e.feather->radius_mm * k) : 0.0f;
    // Layer mode keeps the photo unshaped and shapes an opaque frame mask of the crop instead.
    std::optional<Pixmap> frame_mask;
    if (layer_mode) {
        try {
            frame_mask = Pixmap(crop_w, crop_h);
        } catch (const std::bad_alloc&) {
            return std::unexpected(RasterizeError::invalid_geometry("invalid mask size"));
        }
        // Every byte at 255 is opaque white, so after shaping the mask's alpha is the coverage of
        // the frame alone.
        std::fill(frame_mask->pixels.begin(), frame_mask->pixels.end(), std::uint8_t(255));
    }
    if (auto shaped = apply_frame_shape(layer_mode ? *frame_mask : image, e.frame_shape, edges, radius, feather_width);
        !shaped) {
        return std::unexpected(shaped.error());
    }
    // 14. Rotation about the frame centre.
    const Transform t =
        rotation_transform(float(e.rotation_deg), float(x0) + float(frame_w) / 2.0f, float(y0) + float(frame_h) / 2.0f);
    // 16. Keyline.
    std::optional<Pixmap> keyline;
    if (e.border && std::isfinite(e.border->width_mm) && e.border->width_mm > 0) {
        // A keyline is at least one pixel wide: 0.05 mm at 300 dpi would be 0.59 pixels and
        // becomes 1.
        const float b = std::max(float(e.border->width_mm * k), 1.0f);
        // When square ends up true the ring is built with a corner radius of 0. This holds for an
        // ellipse, for any feathered edge and for a fitted photo that does not fill its frame.
        bool square = e.frame_shape == FrameShape::Ellipse;
        if (feathered) {
            const auto& edges = e.feather->edges;
            square = square || edges.top || edges.right || edges.bottom || edges.left;
        }
        if (fit) {
            // Compares in millimetres whether the fitted photo leaves part of the frame empty. For
            // 3000 x 2000 in a 60 x 60 mm frame s_mm is 0.02, the photo is 40 mm high, and the
            // keyline gets square corners.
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
    const float frame_x = float(x0), frame_y = float(y0);
    // The photo and its keyline as one pixmap of the frame; a photo reaching beyond its frame
    // (uncropped) grows the group to hold it. The group's corner is (gx, gy) on the canvas.
    const std::int64_t gx = std::min<std::int64_t>(x0, round_px(ix)), gy = std::min<std::int64_t>(y0, round_px(iy));
    // The far edge is the farther one of frame and photo. With a frame from 100 to 300 and a photo
    // from 80 to 380, gx is 80 and gw is 380 - 80 = 300.
    const std::int64_t gw = std::max<std::int64_t>(x0 + frame_w, round_px(ix) + std::int64_t(w)) - gx;
    const std::int64_t gh = std::max<std::int64_t>(y0 + frame_h, round_px(iy) + std::int64_t(h)) - gy;
    auto prepared = std::make_shared<PreparedImage>();
    prepared->image = std::move(image);
    prepared->frame_mask = std::move(frame_mask);
    prepared->keyline = std::move(keyline);
    prepared->edges = edges;
    prepared->t = t;
    prepared->opacity = opacity;
    prepared->ix = ix;
    prepared->iy = iy;
    prepared->crop_x = crop_x;
    prepared->crop_y = crop_y;
    prepared->frame_x = frame_x;
    prepared->frame_y = frame_y;
    prepared->radius = radius;
    prepared->feather_width = feather_width;
    prepared->gx = gx;
    prepared->gy = gy;
    prepared->gw = gw;
    prepared->gh = gh;
    return prepared;
}

std::expected<void, RasterizeError> ElementRenderContext::draw_image(const ImageOp& op) {
    // The cache is keyed by the element's address, so elements must stay in place while the map is
    // in use. Layer mode bypasses it, because there the prepared result depends on mask and
    // uncropped settings.
    if (prepared_images != nullptr && mask_layer == nullptr) {
        if (const auto it = prepared_images->find(op.element); it != prepared_images->end()) {
            return it->second ? composite_image(op, *it->second) : std::expected<void, RasterizeError>{};
        }
    }
    auto prepared = prepare_image(op);
    if (!prepared) {
        return std::unexpected(prepared.error());
    }
    if (prepared_images != nullptr && mask_layer == nullptr) {
        // A null result is stored too, so an element with nothing to draw is not prepared again.
        // Errors have returned before this point.
        prepared_images->emplace(op.element, *prepared);
    }
    return *prepared ? composite_image(op, **prepared) : std::expected<void, RasterizeError>{};
}

// Draws the shadow first, then the photo, then the keyline, and in layer mode fills the mask layer
// as well. The preparation may be reused by later draws, so it is only read, and any change is
// made on a copy.
std::expected<void, RasterizeError> ElementRenderContext::composite_image(const ImageOp& op,
                                                                          const PreparedImage& prep) {
    const ImageElement& e = *op.element;
    const bool layer_mode = mask_layer != nullptr;
    const Pixmap& image = prep.image;
    const std::optional<Pixmap>& frame_mask = prep.frame_mask;
    const std::optional<Pixmap>& keyline = prep.keyline;
    const Transform& t = prep.t;
    const float opacity = prep.opacity, ix = prep.ix, iy = prep.iy, crop_x = prep.crop_x, crop_y = prep.crop_y;
    const float frame_x = prep.frame_x, frame_y = prep.frame_y;
    const std::int64_t gx = prep.gx, gy = prep.gy, gw = prep.gw, gh = prep.gh;
    // 15. Drop shadow of the shaped photo, at the element's opacity; the keyline casts none.
    if (e.shadow) {
        DropShadowSpec spec = *e.shadow;
        // Changes the local copy, not the element: a shadow of 0.5 on a photo at 0.8 is cast at
        // 0.4.
        spec.opacity *= opacity;
        Pixmap& target = shadow_layer != nullptr ? *shadow_layer : canvas;
        // In layer mode the photo is unshaped and may reach beyond its crop, so the shadow is cast
        // from the frame mask at the crop's place.
        const float sx = layer_mode ? crop_x : ix, sy = layer_mode ? crop_y : iy;
        if (auto cast = draw_drop_shadow(target, layer_mode ? *frame_mask : image, spec, dpi, float(round_px(sx)),
                                         float(round_px(sy)), t);
            !cast) {
            return cast;
        }
    }
    // 17. Compositing.
    const auto make_pixmap = [](std::uint32_t pw, std::uint32_t ph, std::int64_t ox,
                                std::int64_t oy) -> std::expected<Pixmap, RasterizeError> {
        try {
            Pixmap p(pw, ph);
            p.origin_x = ox;
            p.origin_y = oy;
            return p;
        } catch (const std::bad_alloc&) {
            return std::unexpected(RasterizeError::invalid_geometry("invalid frame group"));
        }
    };
    // Flattens photo and keyline unturned at full opacity, in coordinates relative to (gx, gy).
    // The caller applies turn, opacity and blend mode once to the result.
    const auto frame_group = [&](const Pixmap& photo_pixmap) -> std::expected<Pixmap, RasterizeError> {
        auto group = make_pixmap(std::uint32_t(gw), std::uint32_t(gh), 0, 0);
        if (!group) return group;
        if (auto d =
                draw_layer(*group, photo_pixmap, BlendMode::Normal, Transform{}, ix - float(gx), iy - float(gy), 1.0f);
            !d) {
            return std::unexpected(d.error());
        }
        if (keyline) {
            if (auto d = draw_layer(*group, *keyline, BlendMode::Normal, Transform{}, frame_x - float(gx),
                                    frame_y - float(gy), 1.0f);
                !d) {
                return std::unexpected(d.error());
            }
        }
        return group;
    };
    if (!layer_mode || uncropped_pixels) {
        std::expected<void, RasterizeError> drawn;
        // A see-through or blended photo must be joined with its keyline first. At opacity 0.5,
        // separate draws would let a quarter of the photo show through an opaque keyline; as a
        // group, the keyline covers it fully and only the backdrop shows through.
        if (keyline && (opacity < 0.99999997f || e.blend_mode != BlendMode::Normal || op.group)) {
            auto group = frame_group(image);
            if (!group) return std::unexpected(group.error());
            drawn = draw_layer(canvas, *group, e.blend_mode, t, float(gx), float(gy), opacity);
        } else if (keyline) {
            drawn = draw_layer(canvas, image, BlendMode::Normal, t, ix, iy, opacity);
            if (drawn) drawn = draw_layer(canvas, *keyline, BlendMode::Normal, t, frame_x, frame_y, opacity);
        } else {
            drawn = draw_layer(canvas, image, e.blend_mode, t, ix, iy, opacity);
        }
        if (!drawn || !layer_mode) return drawn;
        // Reached only in layer mode with uncropped pixels. The mask takes the crop's place and
        // full opacity, so it describes the frame's shape and not how strongly the photo shows.
        if (auto d = draw_layer(*mask_layer, *frame_mask, BlendMode::Normal, t, crop_x, crop_y, 1.0f); !d) return d;
        if (keyline) return draw_layer(*mask_layer, *keyline, BlendMode::Normal, t, frame_x, frame_y, 1.0f);
        return {};
    }
    // 18. Layer mode: the photo layer shows the shaped frame in its own colours and the
    // unshaped photo around it; the mask layer holds the shaped frame and keyline.
    if (e.rotation_deg != 0.0 || keyline) {
        // A copy, because the unshaped image is needed again for b and the preparation must stay
        // unchanged.
        Pixmap shaped = image;
        if (auto s = apply_frame_shape(shaped, e.frame_shape, prep.edges, prep.radius, prep.feather_width); !s)
            return s;
        auto group = frame_group(shaped);
        if (!group) return std::unexpected(group.error());
        // Both are as large as the canvas and share its origin, so a, the turned shaped group, and
        // b, the turned plain photo, line up pixel by pixel for the merge.
        auto a = make_pixmap(canvas.width, canvas.height, canvas.origin_x, canvas.origin_y);
        auto b = make_pixmap(canvas.width, canvas.height, canvas.origin_x, canvas.origin_y);
        if (!a || !b) return std::unexpected(RasterizeError::invalid_geometry("invalid frame group"));
        if (auto d = draw_layer(*a, *group, BlendMode::Normal, t, float(gx), float(gy), 1.0f); !d) return d;
        if (auto d = draw_layer(*b, image, BlendMode::Normal, t, ix, iy, 1.0f); !d) return d;
        Pixmap merged = opaque_colour(a->pixels, *b);
        // The two now serve as sources, and their place is given by (bx, by) alone: with a canvas
        // origin of (120, 40), their first pixel lands on (120, 40). The turn is already in their
        // pixels, hence the identity transforms.
        merged.origin_x = merged.origin_y = 0;
        a->origin_x = a->origin_y = 0;
        const float bx = float(canvas.origin_x), by = float(canvas.origin_y);
        if (auto d = draw_layer(canvas, merged, e.blend_mode, Transform{}, bx, by, opacity); !d) return d;
        return draw_layer(*mask_layer, *a, BlendMode::Normal, Transform{}, bx, by, 1.0f);
    }
    // Without turn or keyline the frame mask can be used as it is. The photo was not extended on
    // this path, so (ix, iy) is also the crop's corner.
    if (auto d = draw_layer(canvas, image, e.blend_mode, t, ix, iy, opacity); !d) return d;
    return draw_layer(*mask_layer, *frame_mask, BlendMode::Normal, t, ix, iy, 1.0f);
}

std::expected<void, RasterizeError> ElementRenderContext::draw_shape(const ShapeElement& shape) {
    // Without a shadow or a special blend mode the shape needs no layer of its own, which saves a
    // buffer of the canvas's size.
    if (!shape.shadow && shape.blend_mode == BlendMode::Normal) {
        return draw_shape_into(canvas, dpi, shape, origin_x_mm, origin_y_mm);
    }
    auto layer = canvas_layer(*this, "invalid shape layer");
    if (!layer) {
        return std::unexpected(layer.error());
    }
    if (auto painted = draw_shape_into(*layer, dpi, shape, origin_x_mm, origin_y_mm); !painted) {
        return painted;
    }
    // The shadow keeps its own opacity; the shape's is already in the layer.
    std::optional<DropShadowSpec> shadow;
    if (shape.shadow) shadow = turned_shadow(*shape.shadow, shape.rotation_deg);
    return finish_layer(*this, *layer, shadow, shape.blend_mode, true);
}

std::expected<void, RasterizeError> ElementRenderContext::draw_text(const TextElement& text, bool shadow_only) {
    if (!shadow_only && text.blend_mode == BlendMode::Normal && !text.shadow) {
        return draw_text_element(canvas, origin_x_mm, origin_y_mm, dpi, text);
    }
    // Comes after the direct path and before the layer is allocated, so a shadow-only call for a
    // text without a shadow costs nothing.
    if (shadow_only && !text.shadow) {
        return {};
    }
    auto layer = canvas_layer(*this, "invalid text layer");
    if (!layer) {
        return std::unexpected(layer.error());
    }
    // The text is painted in full even when only its shadow is wanted, since the shadow is cast
    // from these pixels; finish_layer then leaves out the text itself.
    if (auto painted = draw_text_element(*layer, origin_x_mm, origin_y_mm, dpi, text); !painted) {
        return painted;
    }
    std::optional<DropShadowSpec> shadow;
    if (text.shadow) shadow = turned_shadow(*text.shadow, text.rotation_deg);
    return finish_layer(*this, *layer, shadow, text.blend_mode, !shadow_only);
}

}  // namespace folio_harbor::rasterizer
