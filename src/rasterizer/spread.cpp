/*
 * Renders a spread, one of its pages, a region of it or the cover to straight RGBA bytes, whole or
 * in strips. A whole render opens a RenderSession with a transparent premultiplied canvas, starts
 * decoding photos, paints the background, runs the sorted ops over it and converts the canvas to
 * straight alpha at the end. The session carries the canvas, the decoded photos and the cancel
 * flag between these steps, so their order matters. The strip path keeps just one strip of canvas
 * at a time and falls back to a whole render when strips_frame gives no frame. Failures,
 * cancellation among them, come back as RasterizeError values.
 */
#include "rasterizer/spread.hpp"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "rasterizer/effects.hpp"
#include "rasterizer/element_layers.hpp"
#include "rasterizer/elements.hpp"
#include "rasterizer/prefetch.hpp"
#include "rasterizer/sharpen.hpp"
#include "rasterizer/straighten.hpp"
#include "rasterizer/text/color.hpp"

namespace folio_harbor::rasterizer {
namespace {

// Pixels handled between two looks at the cancel flag: 512 * 512. Smaller blocks would stop sooner
// at the price of more tasks.
constexpr std::size_t kCancelPollPixels = 262'144;

}  // namespace

// Rounds c * a / 255 to the nearest integer: 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
// Pixels are independent, so ranges need no locking. Bytes after the last whole pixel are left as
// they are.
void premultiply_in_place(std::span<std::uint8_t> bytes) {
    const std::size_t n = bytes.size() / 4;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kCancelPollPixels / 4), [&](const auto& range) {
        for (std::size_t i = range.begin(); i < range.end(); ++i) {
            std::uint8_t* p = &bytes[i * 4];
            const unsigned a = p[3];
            // At alpha 255 the formula returns the channel unchanged, so opaque pixels can be
            // passed over.
            if (a == 255) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                p[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
            }
        }
    });
}

// Works on a copy and drops bytes after the last whole pixel, so the result can be up to three
// bytes shorter than the input.
std::vector<std::uint8_t> straight_to_premultiplied(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + std::ptrdiff_t(bytes.size() / 4 * 4));
    premultiply_in_place(out);
    return out;
}

std::expected<std::vector<std::uint8_t>, RasterizeError> premultiplied_to_straight_cancellable(
    std::vector<std::uint8_t> bytes, CancelFlag cancel) {
    // Blocks of a quarter megapixel fan out over the pool; each looks at the flag first.
    const std::size_t n = bytes.size() / 4;
    // Rounded up, so a last partial block is counted: 262,145 pixels make two blocks, and an empty
    // buffer makes none and returns empty.
    const std::size_t blocks = (n + kCancelPollPixels - 1) / kCancelPollPixels;
    // Lets one block's finding stop the others early. Relaxed loads are enough, because a block
    // that misses the change merely does some extra work, and parallel_for has joined every block
    // before the final read.
    std::atomic<bool> stopped{false};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1), [&](const auto& range) {
        for (std::size_t b = range.begin(); b < range.end(); ++b) {
            if (stopped.load(std::memory_order_relaxed) || is_cancelled(cancel)) {
                stopped = true;
                return;
            }
            const std::size_t end = std::min(n, (b + 1) * kCancelPollPixels);
            for (std::size_t i = b * kCancelPollPixels; i < end; ++i) {
                std::uint8_t* p = &bytes[i * 4];
                const unsigned a = p[3];
                if (a == 255) {
                    continue;
                }
                // Alpha 0 cannot be divided by; its colour is set to black so that invisible
                // pixels have one fixed value.
                if (a == 0) {
                    p[0] = p[1] = p[2] = 0;
                    continue;
                }
                for (int c = 0; c < 3; ++c) {
                    // Adding a / 2 rounds to nearest. The bytes lose precision on the way: 200 at
                    // alpha 128 was stored as 100 and comes back as (25500 + 64) / 128 = 199. The
                    // cap at 255 catches a colour byte larger than its alpha, which would
                    // otherwise wrap.
                    p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
                }
            }
        }
    });
    // Blocks that ran before the stop are already converted, so the buffer mixes both alpha forms
    // and must not be returned.
    if (stopped) {
        bytes = {};
        return std::unexpected(RasterizeError::cancelled());
    }
    return bytes;
}

}  // namespace folio_harbor::rasterizer

namespace folio_harbor::rasterizer {
namespace {

using namespace domain::album;

// The limit for each side of a canvas, checked before memory is asked for.
constexpr std::uint32_t kMaxCanvasSide = 32'767;
constexpr std::uint32_t kMaxPixmapWidth = 536'870'911;

// A transparent pixmap, or InvalidGeometry with `what` past the 2D library's side limit or
// when the memory cannot be had.
std::expected<Pixmap, RasterizeError> transparent_pixmap(std::uint32_t width, std::uint32_t height,
                                                         std::string_view what) {
    if (width > kMaxCanvasSide || height > kMaxCanvasSide) {
        return std::unexpected(RasterizeError::invalid_geometry(what));
    }
    // Running out of memory for a large canvas becomes an ordinary render error instead of an
    // exception leaving the renderer.
    try {
        return Pixmap(width, height);
    } catch (const std::bad_alloc&) {
        return std::unexpected(RasterizeError::invalid_geometry(what));
    }
}

// The crop of an image background fitted ("cover") to the canvas aspect.
SpreadPhotoCropRect fit_crop(const SpreadPhotoCropRect& crop, std::uint32_t photo_w, std::uint32_t photo_h,
                             std::uint32_t w, std::uint32_t h) {
    // The crop is in fractions of the photo, so sides are compared in photo pixels. The longer
    // direction is trimmed equally at both ends. A whole 6000 x 4000 photo on a square canvas has
    // ratio 1.5 > 1: width becomes 4000 / 6000 = 0.667 and x moves to 0.167.
    SpreadPhotoCropRect c = crop;
    // An empty crop or photo has no aspect to fit, and the divisions below need positive sides;
    // such a crop is returned as it came.
    if (photo_w > 0 && photo_h > 0 && c.width > 0 && c.height > 0) {
        const double r = double(w) / double(h);
        if ((c.width * photo_w) / (c.height * photo_h) > r) {
            const double cw = r * c.height * photo_h / photo_w;
            c.x += (c.width - cw) / 2;
            c.width = cw;
        } else {
            // The crop is too tall for the canvas, so height goes: a whole 4000 x 6000 photo on a
            // square canvas keeps 0.667 of its height, starting at y = 0.167.
            const double ch = c.width * photo_w / (r * photo_h);
            c.y += (c.height - ch) / 2;
            c.height = ch;
        }
    }
    return c;
}

// The photo of an image background at the pixmap's size, premultiplied and flattened onto
// white.
std::expected<Pixmap, RasterizeError> background_photo(RenderSession& session, const ImageBackground& background,
                                                       std::uint32_t w, std::uint32_t h) {
    if (is_cancelled(session.cancel)) {
        return std::unexpected(RasterizeError::cancelled());
    }
    // The path is looked up even when the photo is already decoded, so an id that no longer
    // resolves fails here as a missing asset.
    const auto path = session.photo_source->resolved_path(background.photo_id);
    if (!path) {
        return std::unexpected(RasterizeError::missing_asset(background.photo_id));
    }
    std::shared_ptr<const DecodedPhoto> photo;
    // A photo decoded as the columns its frames show cannot fill a background.
    if (const auto it = session.photos.find(background.photo_id); it != session.photos.end() && it->second->whole()) {
        photo = it->second;
    } else {
        // Decoded on the calling thread without the prefetcher and with no reduced size, since the
        // whole photo may be needed to cover the canvas.
        auto decoded = decode_source_photo(*session.photo_source, background.photo_id, *path,
                                           std::uint8_t(session.photo_source->exif_orientation(background.photo_id)));
        if (!decoded) {
            return std::unexpected(decoded.error());
        }
        photo = std::make_shared<const DecodedPhoto>(std::move(*decoded));
        // Replaces a partial decode under the same id. Keeping the photo in the session lets
        // render_ops reuse it for an element that shows the same photo.
        session.photos.insert_or_assign(background.photo_id, photo);
    }
    const SpreadPhotoCropRect c = fit_crop(background.crop, photo->width(), photo->height(), w, h);
    const PixelRect src = photo->source_rect(c.x, c.y, c.width, c.height);
    // The crop already has the canvas aspect, so resizing straight to w x h does not stretch the
    // picture beyond the rounding of its pixel edges.
    auto pixels =
        resize_region(*photo, CropBox{double(src.x), double(src.y), double(src.width), double(src.height)}, w, h);
    if (!pixels) {
        return std::unexpected(pixels.error());
    }
    // Output pixels per source pixel on the larger axis. A 600 pixel wide crop across 1200 pixels
    // gives 2, which halves the sharpening amount.
    const float scale = std::max(float(w) / float(src.width), float(h) / float(src.height));
    // Sharpening expects straight colour, so it runs before the pixels are premultiplied.
    if (const auto params = params_for(session.sharpening.strength, session.sharpening.medium, session.dpi, scale)) {
        sharpen_luma_rgba(*pixels, w, h, *params);
    }
    Pixmap layer;
    layer.width = w;
    layer.height = h;
    layer.pixels = straight_to_premultiplied(*pixels);
    // Over white, a premultiplied channel gains 255 - a. Straight 200 at alpha 128 is stored as
    // 100 and becomes 100 + 127 = 227. Afterwards the photo is opaque, so only the background's
    // own opacity decides how much paper shows through.
    for (std::size_t i = 0; i < layer.pixels.size(); i += 4) {
        const unsigned a = layer.pixels[i + 3];
        for (int ch = 0; ch < 3; ++ch) {
            layer.pixels[i + ch] = std::uint8_t(std::min(255u, layer.pixels[i + ch] + 255u - a));
        }
        layer.pixels[i + 3] = 255;
    }
    return layer;
}

// Copies `sheet` onto a transparent canvas at (-dx, -dy): source-over onto nothing is the
// source itself.
void copy_from_sheet(Pixmap& canvas, const Pixmap& sheet, std::int64_t dx, std::int64_t dy) {
    // Canvas row y reads sheet row y + dy. Rows and columns outside the sheet are skipped and stay
    // transparent.
    for (std::uint32_t y = 0; y < canvas.height; ++y) {
        const std::int64_t sy = std::int64_t(y) + dy;
        if (sy < 0 || sy >= std::int64_t(sheet.height)) {
            continue;
        }
        // The canvas columns that fall on the sheet. With a 2000 pixel sheet, a 1010 pixel canvas
        // and dx = 1000, columns 0..999 are copied and the last ten stay clear. With dx = -5 the
        // copy starts at canvas column 5, from sheet column 0.
        const std::int64_t x0 = std::max<std::int64_t>(0, -dx);
        const std::int64_t x1 = std::min<std::int64_t>(canvas.width, std::int64_t(sheet.width) - dx);
        if (x1 <= x0) {
            continue;
        }
        std::copy_n(sheet.at(std::uint32_t(x0 + dx), std::uint32_t(sy)), std::size_t(x1 - x0) * 4,
                    canvas.at(std::uint32_t(x0), y));
    }
}

// How far the frame starts inside the sheet, in pixels: 210 mm at 300 dpi is 2480.3, so 2480. Held
// to the 32-bit range so that adding a canvas coordinate to it in 64 bits cannot overflow.
std::int64_t sheet_offset(double frame_mm, double sheet_mm, std::uint32_t dpi) {
    const std::int64_t v = round_saturating((frame_mm - sheet_mm) * (dpi / 25.4));
    return std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
}

// The background is painted first, onto the transparent canvas, so it replaces it.
std::expected<void, RasterizeError> fill_background(RenderSession& session, const SpreadBackground& background) {
    if (is_cancelled(session.cancel)) {
        return std::unexpected(RasterizeError::cancelled());
    }
    // The transparent canvas goes first, so that two canvases are never held at once (a render
    // that fails here is dropped whole).
    std::vector<std::uint8_t>().swap(session.canvas.pixels);
    // From here until the move below the session has no usable canvas; on an error the caller has
    // to give up the session.
    auto pixmap = background_pixmap(session, background, session.frame);
    if (!pixmap) {
        return std::unexpected(pixmap.error());
    }
    session.canvas = std::move(*pixmap);
    return {};
}

// Renders the background at the size of the whole sheet and copies out the frame's part, so that a
// photo crop lines up with the render of the full spread. The canvas must still be transparent, as
// the copy replaces pixels instead of blending them. Sheet and canvas are held together while it
// runs.
std::expected<void, RasterizeError> blit_from_sheet(RenderSession& session, const Spread& spread,
                                                    const CanvasFrame& sheet) {
    if (is_cancelled(session.cancel)) {
        return std::unexpected(RasterizeError::cancelled());
    }
    auto pixmap = background_pixmap(session, spread.background, sheet);
    if (!pixmap) {
        return std::unexpected(pixmap.error());
    }
    copy_from_sheet(session.canvas, *pixmap, sheet_offset(session.frame.x_mm, sheet.x_mm, session.dpi),
                    sheet_offset(session.frame.y_mm, sheet.y_mm, session.dpi));
    return {};
}

// The background belongs to the slice that starts at op 0. A slice that starts later is rendered
// on transparency, so that stacking the slices does not paint the background twice.
bool background_painted(const RenderOptions& options) { return !options.op_range || options.op_range->first == 0; }

// What each photo of the plan needs for print, the largest of its uses: the frame's pixels
// (with a pixel more each way for the rounding of its edges) over the crop's fraction of the
// photo. A use the rule does not cover (a fit frame, a crop that cannot be read) keeps the
// photo at full size.
std::unordered_map<std::string, DecodeNeed> decode_needs(const RenderPlan& plan, std::uint32_t dpi) {
    // Keyed by photo id; a photo used by several frames ends up with one entry that suits all of
    // them.
    std::unordered_map<std::string, DecodeNeed> needs;
    std::unordered_set<std::string> full;
    // Photos some use of which needs every column (a straightened frame reads around its crop).
    std::unordered_set<std::string> all_columns;
    std::unordered_map<std::string, std::pair<double, double>> columns;
    const double k = dpi / 25.4;
    for (const RenderOp& op : plan) {
        const auto* image = std::get_if<ImageOp>(&op.kind);
        if (image == nullptr || image->element == nullptr || !image->element->photo_id) continue;
        const domain::album::ImageElement& e = *image->element;
        const std::string& id = *e.photo_id;
        domain::album::SpreadPhotoCropRect crop = e.crop;
        const bool straightened = std::isfinite(e.straighten_deg) && e.straighten_deg != 0.0;
        // A straightened frame samples a different crop from the stored one, so the size needed is
        // worked out from that crop, with the angle held to 15 degrees either way.
        if (straightened)
            crop = straightened_crop(crop, std::clamp(e.straighten_deg, -15.0, 15.0), e.width_mm, e.height_mm);
        const double w = e.width_mm * k + 2, h = e.height_mm * k + 2;
        // Rejects NaN, infinity, zero and anything above 1, so that the divisions below give
        // finite sizes no smaller than the frame.
        const auto fraction = [](double f) { return std::isfinite(f) && f > 0 && f <= 1; };
        if (e.fit_mode == domain::album::ImageFitMode::Fit || !std::isfinite(w) || !std::isfinite(h) ||
            !fraction(crop.width) || !fraction(crop.height)) {
            // Only noted here, because another use of the same photo, earlier or later in the
            // plan, may still add an entry to needs.
            full.insert(id);
            continue;
        }
        DecodeNeed& need = needs[id];
        // A frame 100 mm wide at 300 dpi takes 1181.1 + 2 pixels; when it shows half the photo's
        // width, the whole photo has to be about 2366 pixels wide.
        need.width_px = std::max(need.width_px, w / crop.width);
        need.height_px = std::max(need.height_px, h / crop.height);
        if (straightened || !std::isfinite(crop.x) || crop.x < 0) {
            all_columns.insert(id);
            continue;
        }
        // Grows one column range per photo over all its uses. Crops spanning 0.1..0.4 and 0.6..0.9
        // give 0.1..0.9, the unused middle included, because a need holds a single range.
        const auto [at, fresh] = columns.try_emplace(id, crop.x, crop.x + crop.width);
        if (!fresh) at->second = {std::min(at->second.first, crop.x), std::max(at->second.second, crop.x + crop.width)};
    }
    // Done after the loop, so one full-size use wins over any number of smaller ones.
    for (const std::string& id : full) needs.erase(id);
    for (auto& [id, need] : needs) {
        const auto span = columns.find(id);
        // Left and right keep their defaults for a photo with a use that could not be narrowed,
        // even if other uses gave it a range.
        if (all_columns.contains(id) || span == columns.end()) continue;
        need.left = std::max(0.0, span->second.first);
        need.right = std::min(1.0, span->second.second);
    }
    return needs;
}

// Starts decoding the photos of the ops the element loop will paint.
void start_prefetch(RenderSession& session, const std::vector<SpreadElement>& elements, const RenderOptions& options) {
    // A prefetcher supplied in the options takes the place of an own one; the session then shares
    // ownership of it and starts no decoding itself.
    if (options.page_prefetcher) {
        session.page_prefetcher = options.page_prefetcher;
        return;
    }
    // Sorted and sliced the same way as in finish, so decoding follows the painting order and
    // skips photos outside the slice.
    RenderPlan plan = sorted_plan(elements);
    slice_plan(plan, options.op_range);
    if (!options.reduced_decode) {
        session.prefetcher = PhotoPrefetcher::start(photo_ids_in_use_order(plan), *session.photo_source);
        return;
    }
    const auto needs = decode_needs(plan, session.dpi);
    session.prefetcher = PhotoPrefetcher::start(photo_ids_in_use_order(plan), *session.photo_source, &needs);
}

// Plan, slice, element loop, the last cancel test, and the conversion to straight alpha.
std::expected<std::vector<std::uint8_t>, RasterizeError> finish(RenderSession& session,
                                                                const std::vector<SpreadElement>& elements,
                                                                const RenderOptions& options) {
    // The last stage of a whole render. It moves the pixels out of the session's canvas, so the
    // session cannot be painted on afterwards, though its frame and dpi remain valid.
    RenderPlan plan = sorted_plan(elements);
    slice_plan(plan, options.op_range);
    if (auto painted = render_ops(session, plan, options.text_shadow_only); !painted) {
        return std::unexpected(painted.error());
    }
    if (is_cancelled(session.cancel)) {
        return std::unexpected(RasterizeError::cancelled());
    }
    // Decoded photos are let go before the conversion, which no longer needs them.
    session.photos.clear();
    return premultiplied_to_straight_cancellable(std::move(session.canvas.pixels), session.cancel);
}

std::expected<RasterizedSpread, RasterizeError> spread_result(RenderSession& session,
                                                              const std::vector<SpreadElement>& elements,
                                                              const RenderOptions& options) {
    auto pixels = finish(session, elements, options);
    if (!pixels) {
        return std::unexpected(pixels.error());
    }
    // Width and height are computed by the same px call as in RenderSession::open, so they match
    // the buffer.
    return RasterizedSpread{std::move(*pixels), session.frame, px(session.frame.width_mm, session.dpi),
                            px(session.frame.height_mm, session.dpi), session.dpi};
}

// The entry checks of the spread, page and region entry points.
std::expected<const Spread*, RasterizeError> spread_at(const Album& album, std::size_t index) {
    // The pointer refers into the album, which must stay alive and unchanged while the render uses
    // it.
    if (index >= album.spreads.size()) {
        return std::unexpected(RasterizeError::invalid_spread_index(index));
    }
    return &album.spreads[index];
}

OutputSharpening sharpening_of(const RenderOptions& options) { return options.sharpening; }

// The pixel boxes of the plan's ops on a w x h canvas of the frame; empty for a text that draws
// nothing (its shadow alone asked for, and it has none).
std::vector<PixelBox> op_boxes(const RenderPlan& plan, const std::vector<SpreadElement>& elements,
                               const CanvasFrame& frame, std::uint32_t dpi, bool text_shadow_only) {
    // Returns one box for each op, empty ones included: boxes[i] belongs to plan[i], and callers
    // index the two together.
    const std::uint32_t w = px(frame.width_mm, dpi), h = px(frame.height_mm, dpi);
    std::vector<PixelBox> boxes;
    boxes.reserve(plan.size());
    for (const RenderOp& op : plan) {
        const auto* text = std::get_if<const TextElement*>(&op.kind);
        if (text != nullptr && text_shadow_only && !(*text)->shadow) {
            boxes.emplace_back();
            continue;
        }
        // The index refers to the unsorted elements, so this must be the same vector that the plan
        // was made from.
        const SpreadElement& element = elements[op.element_index];
        PixelBox box = element_pixel_box(element, frame, dpi, w, h, CropLayers::Cropped);
        // An upright photo without a shadow paints exactly its frame's pixels (a fitted one
        // fewer), rounded as the painter rounds them.
        const auto* image = std::get_if<ImageElement>(&element);
        if (image != nullptr && image->rotation_deg == 0.0 && !image->shadow) {
            const double k = dpi / 25.4;
            const float fx = float((image->x_mm - frame.x_mm) * k), fw = float(image->width_mm * k);
            const float fy = float((image->y_mm - frame.y_mm) * k), fh = float(image->height_mm * k);
            // Rounds an edge and keeps it inside the box found above, so this step can tighten
            // that box. A value that is not finite gives the lower bound.
            const auto at = [](float v, std::int64_t lo, std::int64_t hi) {
                return std::isfinite(v) ? std::clamp<std::int64_t>(std::int64_t(std::round(v)), lo, hi) : lo;
            };
            if (std::isfinite(fx) && std::isfinite(fw) && std::isfinite(fy) && std::isfinite(fh)) {
                const std::int64_t x0 = at(fx, box.left, box.right), y0 = at(fy, box.top, box.bottom);
                // A photo thinner than a pixel still takes one: fx = 10.6 and fw = 0.3 round to 11
                // on both sides, so the right edge becomes 12. The extra pixel can pass the canvas
                // edge, hence the cut to w and h that follows.
                box = {x0, y0, std::max(at(fx + fw, box.left, box.right), x0 + 1),
                       std::max(at(fy + fh, box.top, box.bottom), y0 + 1)};
                box.right = std::min<std::int64_t>(box.right, w);
                box.bottom = std::min<std::int64_t>(box.bottom, h);
            }
        }
        boxes.push_back(box);
    }
    return boxes;
}

// The photo ids of the plan's image ops in the order strips from the top use them: by the top
// of each op's box, then by plan order.
std::vector<std::string> photo_ids_in_strip_order(const RenderPlan& plan, const std::vector<PixelBox>& boxes) {
    // Sorts indices instead of ops so that each op keeps its box. Plan order breaks ties because
    // the sort is stable, and ops with an empty box drop out since no strip paints them.
    std::vector<std::size_t> order(plan.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return boxes[a].top < boxes[b].top; });
    RenderPlan sorted;
    sorted.reserve(plan.size());
    for (const std::size_t i : order) {
        if (!boxes[i].empty()) sorted.push_back(plan[i]);
    }
    return photo_ids_in_use_order(sorted);
}

// The strips' painting: each strip starts as the background colour (or transparent), and every
// op whose box crosses it is painted into it, each image element resampled once for all its
// strips and dropped after its last; the strip is made straight and handed to the sink.
std::expected<StripPicture, RasterizeError> paint_strips(const PhotoSource& photos, std::uint32_t dpi,
                                                         const CanvasFrame& frame,
                                                         const std::optional<std::string>& background,
                                                         const std::vector<SpreadElement>& elements,
                                                         const RenderOptions& options, CancelFlag cancel,
                                                         std::uint32_t strip_rows, const StripSink& sink) {
    // The decode cache, the use counts and the resampled images live outside the strip loop and
    // are shared by all strips, while the canvas and the render context are made anew for each.
    const std::uint32_t w = px(frame.width_mm, dpi), h = px(frame.height_mm, dpi);
    if (w == 0 || h == 0 || w > kMaxCanvasSide || h > kMaxCanvasSide) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid canvas size"));
    }
    RenderPlan plan = sorted_plan(elements);
    slice_plan(plan, options.op_range);
    const std::vector<PixelBox> boxes = op_boxes(plan, elements, frame, dpi, options.text_shadow_only);
    // With a background the content spans every column. Without one the range starts inverted,
    // left = w and right = 0, so that the first box sets both ends; if nothing paints, it stays
    // inverted.
    StripPicture picture{frame, w, h, background ? 0 : w, background ? w : 0};
    for (const PixelBox& box : boxes) {
        if (box.empty()) continue;
        picture.content_left = std::min(picture.content_left, std::uint32_t(box.left));
        picture.content_right = std::max(picture.content_right, std::uint32_t(box.right));
    }
    std::unique_ptr<PhotoPrefetcher> own;
    // A shared prefetcher is borrowed. One started here is ordered by the top of each box, because
    // a photo low on the page is needed late, whatever its place in the plan.
    PhotoPrefetcher* prefetcher = options.page_prefetcher.get();
    if (prefetcher == nullptr) {
        const auto needs = options.reduced_decode ? decode_needs(plan, dpi) : decltype(decode_needs(plan, dpi)){};
        own = PhotoPrefetcher::start(photo_ids_in_strip_order(plan, boxes), photos,
                                     options.reduced_decode ? &needs : nullptr);
        prefetcher = own.get();
    }
    auto counts = photo_use_counts(plan);
    PhotoCache cache;
    PreparedImages prepared;
    std::optional<Color> colour;
    // Parsed before the first strip, so a bad colour fails before the sink has received anything.
    if (background) {
        auto parsed = parse_color(*background);
        if (!parsed) return std::unexpected(parsed.error());
        colour = *parsed;
    }
    // A height of 0 would never advance top, and the loop would not end.
    strip_rows = std::max<std::uint32_t>(strip_rows, 1);
    std::vector<std::uint8_t> buffer;
    for (std::uint32_t top = 0; top < h; top += strip_rows) {
        if (is_cancelled(cancel)) {
            return std::unexpected(RasterizeError::cancelled());
        }
        // The last strip takes what is left: 1000 rows in strips of 256 end with one of 232.
        const std::uint32_t rows = std::min(strip_rows, h - top);
        Pixmap canvas;
        canvas.width = w;
        canvas.height = rows;
        // Tells the painters which row of the page this canvas starts at, while the context below
        // keeps the origin of the whole frame.
        canvas.origin_y = top;
        canvas.pixels = std::move(buffer);
        try {
            // Clears what the previous strip left in the reused buffer; after the first strip this
            // normally needs no new memory.
            canvas.pixels.assign(std::size_t(w) * rows * 4, 0);
        } catch (const std::bad_alloc&) {
            return std::unexpected(RasterizeError::invalid_geometry("invalid canvas size"));
        }
        if (colour) {
            if (auto filled = draw_spread_background(canvas, dpi, SolidBackground{*background}, nullptr); !filled) {
                return std::unexpected(filled.error());
            }
        }
        ElementRenderContext context{.origin_x_mm = frame.x_mm,
                                     .origin_y_mm = frame.y_mm,
                                     .width_mm = frame.width_mm,
                                     .height_mm = frame.height_mm,
                                     .canvas = canvas,
                                     .photos = cache,
                                     .photo_source = photos,
                                     .dpi = dpi,
                                     .sharpening = options.sharpening,
                                     .prepared_images = &prepared};
        const std::int64_t bottom = std::int64_t(top) + rows;
        for (std::size_t i = 0; i < plan.size(); ++i) {
            const PixelBox& box = boxes[i];
            // Boxes and strips are half open. For the strip 256..512, a box over rows 100..256 is
            // skipped, while one over 500..600 is painted here and again in the next strip.
            if (box.empty() || box.bottom <= std::int64_t(top) || box.top >= bottom) continue;
            if (is_cancelled(cancel)) {
                return std::unexpected(RasterizeError::cancelled());
            }
            const RenderOp& op = plan[i];
            std::expected<void, RasterizeError> painted;
            if (const auto* image = std::get_if<ImageOp>(&op.kind)) {
                const auto& id = image->element->photo_id;
                // True in the first strip that paints this element. Later strips find its
                // resampled picture in prepared and no longer need the decoded photo.
                const bool fresh = !prepared.contains(image->element);
                const auto count = id ? counts.find(*id) : counts.end();
                if (fresh && count != counts.end()) {
                    if (auto ready = prefetcher->ensure(*id, cache); !ready) {
                        return std::unexpected(ready.error());
                    }
                }
                // Allows the decoded photo to be released during the draw when this is the last
                // element that needs it.
                context.release_after_resampling = fresh && count != counts.end() && count->second == 1;
                painted = context.draw_image(*image);
                // Counts elements, not strips: a photo frame that crosses five strips lowers the
                // count once. Without the fresh test the count would reach zero too early and the
                // photo would be dropped before another element used it.
                if (painted && fresh && count != counts.end() && --count->second == 0) {
                    cache.erase(*id);
                }
            } else if (const auto* text = std::get_if<const TextElement*>(&op.kind)) {
                painted = context.draw_text(**text, options.text_shadow_only);
            } else {
                painted = context.draw_shape(*std::get<const ShapeElement*>(op.kind));
            }
            if (!painted) {
                return std::unexpected(painted.error());
            }
            // The box ends in this strip, so no later strip paints the element and its resampled
            // picture can go.
            if (box.bottom <= bottom) {
                if (const auto* image = std::get_if<ImageOp>(&op.kind)) prepared.erase(image->element);
            }
        }
        auto straight = premultiplied_to_straight_cancellable(std::move(canvas.pixels), cancel);
        if (!straight) {
            return std::unexpected(straight.error());
        }
        // The sink gets the strips from top to bottom. The bytes are overwritten by the next
        // strip, so it must copy whatever it keeps. An error from it ends the render.
        if (auto taken = sink(picture, *straight, top, rows); !taken) {
            return std::unexpected(taken.error());
        }
        // Hands the allocation on to the next strip.
        buffer = std::move(*straight);
    }
    // A prefetcher borrowed from the options is left running for the other renders that share it.
    if (own) own->stop();
    return picture;
}

// A whole render handed to the sink in strips.
std::expected<StripPicture, RasterizeError> whole_in_strips(const RasterizedSpread& whole, std::uint32_t strip_rows,
                                                            const StripSink& sink) {
    // Measures the content columns from the finished pixels, where paint_strips derives them from
    // the element boxes, so they can be narrower here.
    const auto [left, right] = visible_columns(whole.pixels, whole.width, whole.height);
    const StripPicture picture{whole.frame, whole.width, whole.height, left, right};
    strip_rows = std::max<std::uint32_t>(strip_rows, 1);
    const std::size_t row_bytes = std::size_t(whole.width) * 4;
    for (std::uint32_t top = 0; top < whole.height; top += strip_rows) {
        const std::uint32_t rows = std::min(strip_rows, whole.height - top);
        // A view into the whole render, without a copy; it ends with that render, so the sink must
        // not hold on to it.
        const std::span<const std::uint8_t> part(whole.pixels.data() + row_bytes * top, row_bytes * rows);
        if (auto taken = sink(picture, part, top, rows); !taken) {
            return std::unexpected(taken.error());
        }
    }
    return picture;
}

// Whether the strips can paint the elements: a shape's or a text's drop shadow is cast from the
// whole of its layer, which a strip does not hold.
bool elements_paint_in_strips(const std::vector<SpreadElement>& elements) {
    // A photo's shadow does not rule strips out; the test looks at shapes and texts alone.
    return std::none_of(elements.begin(), elements.end(), [](const SpreadElement& element) {
        if (const auto* shape = std::get_if<ShapeElement>(&element)) return shape->shadow.has_value();
        if (const auto* text = std::get_if<TextElement>(&element)) return text->shadow.has_value();
        return false;
    });
}

}  // namespace

// Starts one prefetcher that several renders can share through their options. It covers all the
// elements, with no op slice, so that every slice finds its photos. Given a strip frame it follows
// the order in which strips reach the photos, otherwise plan order. The true passed to op_boxes
// affects text boxes alone and so does not change the photo order.
std::shared_ptr<PhotoPrefetcher> start_page_prefetch(const std::vector<SpreadElement>& elements, std::uint32_t dpi,
                                                     const PhotoSource& photos, bool reduced_decode,
                                                     const CanvasFrame* strips) {
    const RenderPlan plan = sorted_plan(elements);
    const std::vector<std::string> order =
        strips != nullptr ? photo_ids_in_strip_order(plan, op_boxes(plan, elements, *strips, dpi, true))
                          : photo_ids_in_use_order(plan);
    if (!reduced_decode) return PhotoPrefetcher::start(order, photos);
    const auto needs = decode_needs(plan, dpi);
    return PhotoPrefetcher::start(order, photos, &needs);
}

// Gives the half-open range of columns that hold a pixel with alpha above 0: visible pixels in
// columns 3 and 7 give {3, 8}. A fully transparent picture or a buffer that is too short gives
// {width, 0}, where first is not below last.
std::pair<std::uint32_t, std::uint32_t> visible_columns(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                        std::uint32_t height) {
    if (rgba.size() < std::size_t(width) * height * 4) return {width, 0};
    using Columns = std::pair<std::uint32_t, std::uint32_t>;
    return tbb::parallel_reduce(
        tbb::blocked_range<std::uint32_t>(0, height, 64), Columns{width, 0},
        [&](const tbb::blocked_range<std::uint32_t>& r, Columns c) {
            for (std::uint32_t y = r.begin(); y != r.end(); ++y) {
                const std::uint8_t* row = rgba.data() + std::size_t(y) * width * 4;
                // Each row is scanned inwards from both sides, and just as far as the range found
                // so far, so once a wide row has been seen the others cost little.
                std::uint32_t first = 0;
                while (first < c.first && row[std::size_t(first) * 4 + 3] == 0) ++first;
                if (first < c.first) c.first = first;
                std::uint32_t last = width;
                while (last > c.second && row[std::size_t(last - 1) * 4 + 3] == 0) --last;
                if (last > c.second) c.second = last;
            }
            return c;
        },
        [](const Columns& a, const Columns& b) {
            // {width, 0} changes nothing in this min and max, which is why it can serve as the
            // start value of every chunk.
            return Columns{std::min(a.first, b.first), std::max(a.second, b.second)};
        });
}

// Decides whether strips are possible and on which frame. The background must be solid, since each
// strip paints it afresh. No value means a whole render; a missing cover or a bad index also lands
// there, and that render reports the error.
std::optional<CanvasFrame> strips_frame(const Album& album, const StripSelection& selection) {
    if (selection.cover) {
        if (!album.cover) return std::nullopt;
        const CoverSpec& cover = *album.cover;
        const SpreadBackground background =
            cover.background.value_or(SpreadBackground{SolidBackground{album.settings.background_color}});
        if (!std::holds_alternative<SolidBackground>(background) || !elements_paint_in_strips(cover.elements))
            return std::nullopt;
        return CanvasFrame::cover(cover);
    }
    if (selection.spread_index >= album.spreads.size()) return std::nullopt;
    const Spread& spread = album.spreads[selection.spread_index];
    if (!std::holds_alternative<SolidBackground>(spread.background) || !elements_paint_in_strips(spread.elements))
        return std::nullopt;
    return spread_frame(spread);
}

std::expected<StripPicture, RasterizeError> rasterize_in_strips(const Album& album, const StripSelection& selection,
                                                                std::uint32_t dpi, const PhotoSource& photos,
                                                                const RenderOptions& options, CancelFlag cancel,
                                                                std::uint32_t strip_rows, const StripSink& sink) {
    if (is_cancelled(cancel)) {
        return std::unexpected(RasterizeError::cancelled());
    }
    const std::optional<CanvasFrame> frame = strips_frame(album, selection);
    if (!frame) {
        // The cover result is repacked as a spread result so that both cases share one strip
        // hand-out; its cover geometry is not passed on.
        auto whole = selection.cover ? [&]() -> std::expected<RasterizedSpread, RasterizeError> {
            auto cover = rasterize_cover(album, dpi, photos, options, cancel);
            if (!cover) return std::unexpected(cover.error());
            return RasterizedSpread{std::move(cover->pixels), cover->frame, cover->width, cover->height, dpi};
        }()
            : rasterize_spread(album, selection.spread_index, dpi, photos, options, cancel);
        if (!whole) return std::unexpected(whole.error());
        return whole_in_strips(*whole, strip_rows, sink);
    }
    // A frame from strips_frame proves that the cover exists or that the index is in range, so
    // neither is checked again.
    const auto& elements = selection.cover ? album.cover->elements : album.spreads[selection.spread_index].elements;
    // Left empty when the op slice starts after 0; the strips then begin transparent.
    std::optional<std::string> background;
    if (background_painted(options)) {
        if (selection.cover) {
            // The variant must hold a solid colour here, because strips_frame gave no frame for
            // any other kind.
            background = std::get<SolidBackground>(album.cover->background.value_or(SpreadBackground{
                                                       SolidBackground{album.settings.background_color}}))
                             .color_hex;
        } else {
            background = std::get<SolidBackground>(album.spreads[selection.spread_index].background).color_hex;
        }
    }
    return paint_strips(photos, dpi, *frame, background, elements, options, cancel, strip_rows, sink);
}

// The session stores the address of the photo source, so the source has to outlive it. The
// background colour is not set here: callers fill it in before they paint a background.
std::expected<RenderSession, RasterizeError> RenderSession::open(const PhotoSource& photo_source, std::uint32_t dpi,
                                                                 const CanvasFrame& frame, OutputSharpening sharpening,
                                                                 CancelFlag cancel) {
    auto canvas = transparent_pixmap(px(frame.width_mm, dpi), px(frame.height_mm, dpi), "invalid canvas size");
    if (!canvas) {
        return std::unexpected(canvas.error());
    }
    RenderSession session;
    session.canvas = std::move(*canvas);
    session.photo_source = &photo_source;
    session.frame = frame;
    session.cancel = cancel;
    session.dpi = dpi;
    session.sharpening = sharpening;
    return session;
}

// Draws one background at the frame's size without touching the session's canvas. A photo may be
// decoded into session.photos on the way.
std::expected<Pixmap, RasterizeError> background_pixmap(RenderSession& session, const SpreadBackground& background,
                                                        const CanvasFrame& frame) {
    const std::uint32_t w = px(frame.width_mm, session.dpi), h = px(frame.height_mm, session.dpi);
    if (w > kMaxPixmapWidth) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid background canvas"));
    }
    auto pixmap = transparent_pixmap(w, h, "invalid background canvas");
    if (!pixmap) {
        return pixmap;
    }
    // Declared out here because layer points at this pixmap until the final draw below.
    std::optional<Pixmap> photo;
    ImageLayer layer;
    if (const auto* image = std::get_if<ImageBackground>(&background)) {
        auto prepared = background_photo(session, *image, w, h);
        if (!prepared) {
            return std::unexpected(prepared.error());
        }
        photo = std::move(*prepared);
        // The paper under the photo: the album's colour, white when it does not parse.
        const std::string paper = parse_color(session.background_colour) ? session.background_colour : "#FFFFFF";
        // The paper goes down first, so that a photo with opacity below 1 or a blend mode mixes
        // with a colour and not with transparency.
        if (auto filled = draw_spread_background(*pixmap, session.dpi, SolidBackground{paper}, nullptr); !filled) {
            return std::unexpected(filled.error());
        }
        layer = ImageLayer{&*photo, image->opacity, image->blend_mode};
    }
    if (auto drawn = draw_spread_background(*pixmap, session.dpi, background, photo ? &layer : nullptr); !drawn) {
        return std::unexpected(drawn.error());
    }
    return pixmap;
}

// The canvas covers the whole spread. Cancellation is tested before the index, so a cancelled call
// with a bad index reports cancellation.
std::expected<RasterizedSpread, RasterizeError> rasterize_spread(const Album& album, std::size_t spread_index,
                                                                 std::uint32_t dpi, const PhotoSource& photos,
                                                                 const RenderOptions& options, CancelFlag cancel) {
    if (is_cancelled(cancel)) {
        return std::unexpected(RasterizeError::cancelled());
    }
    auto spread = spread_at(album, spread_index);
    if (!spread) {
        return std::unexpected(spread.error());
    }
    auto session = RenderSession::open(photos, dpi, spread_frame(**spread), sharpening_of(options), cancel);
    if (!session) {
        return std::unexpected(session.error());
    }
    // Started before the background is painted, so photos can decode while that work goes on.
    start_prefetch(*session, (*spread)->elements, options);
    // Has to come before the background step, where background_pixmap reads it as the paper under
    // a photo.
    session->background_colour = album.settings.background_color;
    if (background_painted(options)) {
        if (auto done = fill_background(*session, (*spread)->background); !done) {
            return std::unexpected(done.error());
        }
    }
    return spread_result(*session, (*spread)->elements, options);
}

// Renders one side of a spread. All the elements of the spread go into the plan, placed against
// the page's own frame, so one that crosses the fold shows its part on either page.
std::expected<RasterizedSpread, RasterizeError> rasterize_page(const Album& album, std::size_t spread_index,
                                                               PageSide side, std::uint32_t dpi,
                                                               const PhotoSource& photos, const RenderOptions& options,
                                                               CancelFlag cancel) {
    if (is_cancelled(cancel)) {
        return std::unexpected(RasterizeError::cancelled());
    }
    auto spread = spread_at(album, spread_index);
    if (!spread) {
        return std::unexpected(spread.error());
    }
    auto session =
        RenderSession::open(photos, dpi, page_frame(**spread, side == PageSide::Right), sharpening_of(options), cancel);
    if (!session) {
        return std::unexpected(session.error());
    }
    start_prefetch(*session, (*spread)->elements, options);
    session->background_colour = album.settings.background_color;
    if (background_painted(options)) {
        // The page is cut from the background of the full spread, so the two halves of a
        // background photo meet at the fold.
        if (auto done = blit_from_sheet(*session, **spread, spread_frame(**spread)); !done) {
            return std::unexpected(done.error());
        }
    }
    return spread_result(*session, (*spread)->elements, options);
}

// Takes no cancel flag and opens its session with a null one. The region is snapped against the
// spread's sheet before the canvas is sized, so the frame returned can differ from the one asked
// for.
std::expected<RasterizedSpread, RasterizeError> rasterize_spread_region(const Album& album, std::size_t spread_index,
                                                                        std::uint32_t dpi, const PhotoSource& photos,
                                                                        const RenderOptions& options,
                                                                        const CanvasFrame& region) {
    auto spread = spread_at(album, spread_index);
    if (!spread) {
        return std::unexpected(spread.error());
    }
    const CanvasFrame sheet = spread_frame(**spread);
    auto session = RenderSession::open(photos, dpi, snap_region(sheet, region, dpi), sharpening_of(options), nullptr);
    if (!session) {
        return std::unexpected(session.error());
    }
    start_prefetch(*session, (*spread)->elements, options);
    session->background_colour = album.settings.background_color;
    if (background_painted(options)) {
        // A solid colour looks the same everywhere and can be painted at the region's size. Other
        // backgrounds depend on the sheet's extent and are rendered at full sheet size first,
        // which costs the memory of a whole spread even for a small region.
        auto done = std::holds_alternative<SolidBackground>((*spread)->background)
                        ? fill_background(*session, (*spread)->background)
                        : blit_from_sheet(*session, **spread, sheet);
        if (!done) {
            return std::unexpected(done.error());
        }
    }
    return spread_result(*session, (*spread)->elements, options);
}

// Follows the same steps as a spread, on the cover's frame, and adds the cover geometry to the
// result.
std::expected<RasterizedCover, RasterizeError> rasterize_cover(const Album& album, std::uint32_t dpi,
                                                               const PhotoSource& photos, const RenderOptions& options,
                                                               CancelFlag cancel) {
    if (is_cancelled(cancel)) {
        return std::unexpected(RasterizeError::cancelled());
    }
    if (!album.cover) {
        return std::unexpected(RasterizeError::missing_cover());
    }
    const CoverSpec& cover = *album.cover;
    auto session = RenderSession::open(photos, dpi, CanvasFrame::cover(cover), sharpening_of(options), cancel);
    if (!session) {
        return std::unexpected(session.error());
    }
    start_prefetch(*session, cover.elements, options);
    session->background_colour = album.settings.background_color;
    if (background_painted(options)) {
        // A cover without a background of its own takes the album's colour; strips_frame uses the
        // same rule, so strips and whole renders agree.
        const SpreadBackground background =
            cover.background.value_or(SpreadBackground{SolidBackground{album.settings.background_color}});
        if (auto done = fill_background(*session, background); !done) {
            return std::unexpected(done.error());
        }
    }
    auto pixels = finish(*session, cover.elements, options);
    if (!pixels) {
        return std::unexpected(pixels.error());
    }
    return RasterizedCover{std::move(*pixels),
                           session->frame,
                           cover.geometry_mm,
                           px(session->frame.width_mm, dpi),
                           px(session->frame.height_mm, dpi),
                           dpi};
}

// Paints the ops in plan order, so later ones lie over earlier ones. A shared prefetcher comes
// first, then the one held by the session, and failing both a new one is started for these ops,
// without reduced sizes.
std::expected<void, RasterizeError> render_ops(RenderSession& session, const RenderPlan& ops, bool text_shadow_only) {
    std::unique_ptr<PhotoPrefetcher> own;
    PhotoPrefetcher* prefetcher = session.page_prefetcher.get();
    if (prefetcher == nullptr) {
        own = session.prefetcher ? std::move(session.prefetcher)
                                 : PhotoPrefetcher::start(photo_ids_in_use_order(ops), *session.photo_source);
        prefetcher = own.get();
    }
    // Uses left per photo; a decoded photo is dropped once its count reaches zero, which bounds
    // the memory of a long page.
    auto counts = photo_use_counts(ops);
    // Takes over the photos decoded so far, such as the background's. The clear puts the
    // moved-from map into a known empty state; after a failed op the session is left with no
    // photos.
    PhotoCache cache = std::move(session.photos);
    session.photos.clear();
    ElementRenderContext context{.origin_x_mm = session.frame.x_mm,
                                 .origin_y_mm = session.frame.y_mm,
                                 .width_mm = session.frame.width_mm,
                                 .height_mm = session.frame.height_mm,
                                 .canvas = session.canvas,
                                 .photos = cache,
                                 .photo_source = *session.photo_source,
                                 .dpi = session.dpi,
                                 .sharpening = session.sharpening};
    for (const RenderOp& op : ops) {
        if (is_cancelled(session.cancel)) {
            return std::unexpected(RasterizeError::cancelled());
        }
        std::expected<void, RasterizeError> painted;
        if (const auto* image = std::get_if<ImageOp>(&op.kind)) {
            const auto& id = image->element->photo_id;
            if (id && !id->empty()) {
                // Brings the decoded photo into the cache before the draw that reads it; a failed
                // decode ends the render here.
                if (auto ready = prefetcher->ensure(*id, cache); !ready) {
                    return ready;
                }
            }
            const auto count = id ? counts.find(*id) : counts.end();
            // Set anew for every image, since the context is shared by the whole loop and the flag
            // of the previous photo would otherwise carry over.
            context.release_after_resampling = count != counts.end() && count->second == 1;
            painted = context.draw_image(*image);
            if (painted && id && !counts.empty()) {
                // Lowered after a successful draw, so a photo that is used three times stays in
                // the cache until the third frame is painted.
                if (const auto it = counts.find(*id); it != counts.end() && --it->second == 0) {
                    cache.erase(*id);
                }
            }
        } else if (const auto* text = std::get_if<const TextElement*>(&op.kind)) {
            painted = context.draw_text(**text, text_shadow_only);
        } else {
            painted = context.draw_shape(*std::get<const ShapeElement*>(op.kind));
        }
        if (!painted) {
            return painted;
        }
    }
    // Removes photos that none of these ops use, which a count would never release, such as one
    // decoded just for the background.
    std::erase_if(cache, [&](const auto& entry) { return !counts.contains(entry.first); });
    session.photos = std::move(cache);
    if (own) own->stop();
    return {};
}

}  // namespace folio_harbor::rasterizer
