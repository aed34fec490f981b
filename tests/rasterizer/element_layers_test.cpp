// The layer renderer: each element alone on a canvas of its own box, cut to its pixels, with
// its shadow and frame mask apart. Composited back in plan order with their opacities and
// blend modes, the layers give the picture of the whole spread.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "json/parse.hpp"
#include "rasterizer/element_layers.hpp"
#include "rasterizer/plan.hpp"
#include "rasterizer/render_support.hpp"
#include "rasterizer/shapes.hpp"
#include "rasterizer/spread.hpp"

namespace folio_harbor::rasterizer_render_test {
namespace {

using namespace rasterizer;
using namespace domain::album;

// The parse result is dereferenced unchecked, so the JSON literals in these tests must be valid.
SpreadElement element(std::string_view json, std::size_t position) { return element_of(*json::parse(json), position); }

// Layers carry straight colour while draw_layer blends premultiplied pixmaps, so each layer passes
// through here before compositing. Its left and top are not copied; callers hand them to
// draw_layer as the position.
Pixmap premultiplied(const LayerPixels& layer) {
    Pixmap p;
    p.width = layer.width;
    p.height = layer.height;
    p.pixels = straight_to_premultiplied(layer.pixels);
    return p;
}

TEST(LayerRenderer, LayersCompositeToTheWholeSpread) {
    const TestPhotos photos;
    Album album = small_album();
    // The background is fully transparent because the layers hold elements only. A visible one
    // would appear in the whole spread but not in the composite, and the comparison would fail
    // everywhere.
    album.spreads[0].background = SolidBackground{"#00000000"};
    auto& elements = album.spreads[0].elements;
    elements = {
        element(R"({"kind":"image","photoId":"quad","xMm":1,"yMm":1,"widthMm":12,"heightMm":9,"rotationDeg":20,
                    "border":{"widthMm":0.5,"colorHex":"#202020"},"cornerRadiusMm":2,
                    "shadow":{"colorHex":"#000000","opacity":0.6,"offsetXMm":1,"offsetYMm":1.5,"blurMm":0.8}})",
                0),
        element(R"({"kind":"image","photoId":"split","xMm":8,"yMm":4,"widthMm":14,"heightMm":10,"opacity":0.5,
                    "border":{"widthMm":1,"colorHex":"#FFFF00"}})",
                1),
        element(R"({"kind":"image","photoId":"quad","xMm":22,"yMm":2,"widthMm":10,"heightMm":10,"blendMode":"multiply",
                    "frameShape":"ellipse","flipH":true})",
                2),
        element(R"({"kind":"shape","shape":"rect","xMm":26,"yMm":8,"widthMm":10,"heightMm":6,"fillHex":"#3080F0",
                    "stroke":{"widthMm":0.7,"colorHex":"#000000"},"rotationDeg":-15,
                    "shadow":{"colorHex":"#400000","opacity":1,"offsetXMm":-1,"offsetYMm":1,"spreadMm":0.5,"blurMm":0.5}})",
                3),
        element(R"({"kind":"shape","shape":"ellipse","xMm":30,"yMm":0,"widthMm":9,"heightMm":9,"fillHex":"#00FF00",
                    "opacity":0.4,"blendMode":"screen"})",
                4),
        element(R"({"kind":"shape","shape":"line","xMm":2,"yMm":16,"widthMm":30,"heightMm":0.2,"fillHex":"#FF00FF"})",
                5),
    };
    const auto whole = rasterize_spread(album, 0, kDpi, photos.source(), {});
    ASSERT_TRUE(whole.has_value()) << whole.error().message();

    // The renderer gets the frame of the same spread and the same density, so the left and top of
    // a layer are pixel positions on the whole picture. With masks off, the ellipse frame shape is
    // cut into the pixels themselves.
    LayerRenderer renderer(photos.source(), spread_frame(album.spreads[0]), kDpi, MaskLayers::Off, CropLayers::Cropped);
    // An id given twice must do no harm.
    renderer.start_prefetch({"quad", "split", "quad"});
    Pixmap composite(whole->width, whole->height);
    std::size_t smaller_than_the_sheet = 0;
    // Blending depends on what lies below, so the layers are drawn in plan order; element_index
    // leads back to the element behind each step.
    for (const RenderOp& op : sorted_plan(elements)) {
        const SpreadElement& e = elements[op.element_index];
        const auto layer = renderer.render(e);
        ASSERT_TRUE(layer.has_value()) << layer.error().message();
        EXPECT_FALSE(layer->mask.has_value());
        // The shadow goes under its element, so it is drawn first. It is blended at full strength
        // because its own opacity, such as 0.6 in the first element, is already in its alpha.
        if (layer->shadow) {
            ASSERT_TRUE(draw_layer(composite, premultiplied(*layer->shadow), BlendMode::Normal, {},
                                   float(layer->shadow->left), float(layer->shadow->top), 1.0f)
                            .has_value());
        }
        ASSERT_TRUE(layer->pixels.has_value());
        // Counts layers under a quarter of the sheet's area. The count must equal the number of
        // elements, so one layer left at full canvas size fails the test.
        if (std::size_t(layer->pixels->width) * layer->pixels->height < std::size_t(whole->width) * whole->height / 4) {
            ++smaller_than_the_sheet;
        }
        const BlendMode mode = std::visit([](const auto& x) { return x.blend_mode; }, e);
        // Blend mode and opacity are applied here and not in the layer. If the renderer also put
        // the opacity into the pixels, the half opaque photo would come out at a quarter.
        ASSERT_TRUE(draw_layer(composite, premultiplied(*layer->pixels), mode, {}, float(layer->pixels->left),
                               float(layer->pixels->top), float(layer->opacity))
                        .has_value());
    }
    EXPECT_EQ(smaller_than_the_sheet, elements.size());
    const auto straight = premultiplied_to_straight_cancellable(composite.pixels, nullptr);
    int worst = 0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < straight->size(); ++i) {
        const int d = std::abs(int((*straight)[i]) - int(whole->pixels[i]));
        worst = std::max(worst, d);
        // Counts single channel bytes, not pixels; fewer than one in fifty may differ at all.
        differing += d > 0;
    }
    // Layers hold straight pixels, so translucent ones come back a rounding step or two away.
    EXPECT_LE(worst, 3);
    EXPECT_LT(differing, straight->size() / 50);
}

TEST(LayerRenderer, OpacityMasksAndEmptyLayers) {
    const TestPhotos photos;
    // The frame starts at -1 mm, so at 10 px per mm the point (0, 0) mm lies at pixel 10. The 20
    // mm photo then covers 10 to 210 on both axes and turns about (110, 110).
    const CanvasFrame frame{-1, -1, 42, 22};
    LayerRenderer masked(photos.source(), frame, kDpi, MaskLayers::Editable, CropLayers::Cropped);
    const auto photo = masked.render(element(
        R"({"kind":"image","photoId":"quad","xMm":0,"yMm":0,"widthMm":20,"heightMm":20,"opacity":1.7,"frameShape":"ellipse","rotationDeg":30})",
        0));
    ASSERT_TRUE(photo.has_value()) << photo.error().message();
    // The requested 1.7 is clamped to 1; the -0.2 further down is clamped to 0.
    EXPECT_EQ(photo->opacity, 1.0);
    ASSERT_TRUE(photo->mask.has_value());
    ASSERT_TRUE(photo->pixels.has_value());
    // The photo layer shows the unshaped photo in the whole turned frame; the mask is the
    // ellipse alone, so the frame's corners are opaque pixels with zero coverage.
    const LayerMask& mask = *photo->mask;
    const LayerPixels& pixels = *photo->pixels;
    // Outside a layer's rectangle its value is 0.
    const auto coverage = [&](std::uint32_t x, std::uint32_t y) {
        // The left and top tests must come before the subtraction below, because these are
        // unsigned and a point left of the rectangle would wrap to a huge index.
        if (x < mask.left || y < mask.top || x >= mask.left + mask.width || y >= mask.top + mask.height) return 0;
        return int(mask.coverage[std::size_t(y - mask.top) * mask.width + (x - mask.left)]);
    };
    const auto alpha = [&](std::uint32_t x, std::uint32_t y) {
        if (x < pixels.left || y < pixels.top || x >= pixels.left + pixels.width || y >= pixels.top + pixels.height)
            return 0;
        return int(pixels.pixels[(std::size_t(y - pixels.top) * pixels.width + (x - pixels.left)) * 4 + 3]);
    };
    EXPECT_EQ(coverage(110, 110), 255);
    EXPECT_EQ(alpha(110, 110), 255);
    // A point near a corner of the frame, outside its ellipse, turned 30 degrees about the
    // centre: the top right one, which stays on the canvas (the others turn off it).
    const double c = std::cos(30 * 3.14159265358979 / 180), s = std::sin(30 * 3.14159265358979 / 180);
    const auto turned = [&](double x, double y) {
        return std::pair{110 + (x - 110) * c - (y - 110) * s, 110 + (x - 110) * s + (y - 110) * c};
    };
    // The unturned point is 6 px inside the frame's top right corner at (210, 10). It lies about
    // 133 px from the centre, well outside the ellipse's radius of 100, and turns to about (238.4,
    // 75.6).
    const auto [tx, ty] = turned(204, 16);
    // The turned frame reaches 110 + 100 * (0.866 + 0.5) = 246.6 on the right, just under the
    // limit of 247; 220 is the canvas height.
    ASSERT_TRUE(tx >= 0 && ty >= 0 && tx < 247 && ty < 220) << tx << " " << ty;
    const auto cx = std::uint32_t(tx), cy = std::uint32_t(ty);
    EXPECT_EQ(alpha(cx, cy), 255);
    EXPECT_EQ(coverage(cx, cy), 0);

    LayerRenderer plain(photos.source(), frame, kDpi, MaskLayers::Off, CropLayers::Cropped);
    const auto faint = plain.render(element(
        R"({"kind":"shape","shape":"rect","xMm":0,"yMm":0,"widthMm":5,"heightMm":5,"fillHex":"#FF0000","opacity":-0.2})",
        0));
    ASSERT_TRUE(faint.has_value());
    EXPECT_EQ(faint->opacity, 0.0);
    ASSERT_TRUE(faint->pixels.has_value());  // painted fully opaque all the same
    EXPECT_EQ(faint->pixels->pixels[3], 255);
    // The 1 mm between the canvas edge and the shape gives left = 10, and 5 mm give a width of 50.
    EXPECT_EQ(faint->pixels->left, 10u);
    EXPECT_EQ(faint->pixels->width, 50u);
    EXPECT_FALSE(faint->shadow.has_value());

    // The canvas ends at 41 mm, so a shape at 100 mm paints nothing. That is a successful render
    // without pixels, unlike the unknown photo below, which is an error naming its id.
    const auto outside = plain.render(element(
        R"({"kind":"shape","shape":"rect","xMm":100,"yMm":0,"widthMm":5,"heightMm":5,"fillHex":"#FF0000"})", 0));
    ASSERT_TRUE(outside.has_value());
    EXPECT_FALSE(outside->pixels.has_value());

    const auto missing =
        plain.render(element(R"({"kind":"image","photoId":"gone","xMm":0,"yMm":0,"widthMm":5,"heightMm":5})", 0));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), RasterizeError::missing_asset("gone"));
}

// The quad test photo's colour at photo pixel (u, v): red, green / blue, white.
std::vector<int> quad_colour(double u, double v) {
    // The photo is 40 x 40 with its seams at 20, and a seam position belongs to the right or lower
    // quadrant.
    if (v < 20) return u < 20 ? std::vector<int>{255, 0, 0, 255} : std::vector<int>{0, 255, 0, 255};
    return u < 20 ? std::vector<int>{0, 0, 255, 255} : std::vector<int>{255, 255, 255, 255};
}

TEST(LayerRenderer, UncroppedPixelsShowThePhotoBeyondItsFrame) {
    const TestPhotos photos;
    // 10 px a millimetre on a 420 x 220 px sheet whose corner is at (-1, -1) mm. The 10 mm
    // frames show 20 x 20 photo pixels (scale 5), so the photo's 10 px beyond the crop on a
    // side become 50 canvas pixels.
    struct Case {
        const char* name;
        const char* json;
        bool uncropped_reach;  // whether pixels outside the frame are expected
        // The expected pixel rectangle on the canvas. In the first case the frame starts at (110,
        // 60) and the crop hides 10 photo pixels on each side, so the photo starts 50 px earlier
        // at (60, 10) and spans 40 * 5 = 200.
        std::uint32_t left, top, width, height;
        // For the mirrored photo u runs down from 40, so su is -1. At the sheet's edge the photo
        // would start at 10 - 50 = -40; the 40 px cut off are 8 photo pixels, hence u0 = 8 and a
        // width of 160. The straightened case never reads these values.
        double u0, v0, su;  // canvas x -> photo u = u0 + su * (x - left) / 5, likewise v
    } cases[] = {
        {"centre crop: the whole photo around the frame",
         R"({"kind":"image","photoId":"quad","xMm":10,"yMm":5,"widthMm":10,"heightMm":10,
             "crop":{"x":0.25,"y":0.25,"width":0.5,"height":0.5}})",
         true, 60, 10, 200, 200, 0, 0, 1},
        {"left-half crop mirrored: the rest of the photo reaches out on the left",
         R"({"kind":"image","photoId":"quad","xMm":10,"yMm":5,"widthMm":10,"heightMm":10,"flipH":true,
             "crop":{"x":0,"y":0.25,"width":0.5,"height":0.5}})",
         true, 10, 10, 200, 200, 40, 0, -1},
        {"cut at the sheet's left edge",
         R"({"kind":"image","photoId":"quad","xMm":0,"yMm":5,"widthMm":10,"heightMm":10,
             "crop":{"x":0.25,"y":0.25,"width":0.5,"height":0.5}})",
         true, 0, 10, 160, 200, 8, 0, 1},
        {"translucent with a keyline: the frame group holds the reach too",
         R"({"kind":"image","photoId":"quad","xMm":10,"yMm":5,"widthMm":10,"heightMm":10,"opacity":0.5,
             "border":{"widthMm":0.3,"colorHex":"#000000"},"crop":{"x":0.25,"y":0.25,"width":0.5,"height":0.5}})",
         true, 60, 10, 200, 200, 0, 0, 1},
        {"straightened: no reach",
         R"({"kind":"image","photoId":"quad","xMm":10,"yMm":5,"widthMm":10,"heightMm":10,"straightenDeg":3,
             "crop":{"x":0.25,"y":0.25,"width":0.5,"height":0.5}})",
         false, 110, 60, 100, 100, 0, 0, 0},
    };
    const CanvasFrame frame{-1, -1, 42, 22};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Masks are off here, yet a mask is required below: uncropped pixels no longer show where
        // the frame ends, so the mask has to come with them.
        LayerRenderer uncropped(photos.source(), frame, kDpi, MaskLayers::Off, CropLayers::Uncropped);
        LayerRenderer cropped(photos.source(), frame, kDpi, MaskLayers::Editable, CropLayers::Cropped);
        const SpreadElement e = element(c.json, 0);
        const auto layer = uncropped.render(e);
        const auto plain = cropped.render(e);
        ASSERT_TRUE(layer.has_value()) << layer.error().message();
        ASSERT_TRUE(plain.has_value()) << plain.error().message();
        ASSERT_TRUE(layer->pixels.has_value());
        ASSERT_TRUE(layer->mask.has_value());
        const LayerPixels& p = *layer->pixels;
        EXPECT_EQ(std::vector<std::uint32_t>({p.left, p.top, p.width, p.height}),
                  std::vector<std::uint32_t>({c.left, c.top, c.width, c.height}));
        // The mask keeps the frame (its keyline included) wherever the pixels reach.
        const LayerMask& m = *layer->mask;
        // An element at 0 mm starts at pixel 10 and one at 10 mm at pixel 110, the two x positions
        // the table uses.
        const std::uint32_t frame_x = std::get<ImageElement>(e).x_mm == 0 ? 10 : 110;
        EXPECT_EQ(std::vector<std::uint32_t>({m.left, m.top, m.width, m.height}),
                  std::vector<std::uint32_t>({frame_x, 60, 100, 100}));
        // Row 50, column 50 of a mask 100 wide, which is the middle of the frame.
        EXPECT_EQ(m.coverage[50 * 100 + 50], 255);
        // Cropped, the same element gives the frame and nothing beyond it.
        ASSERT_TRUE(plain->pixels.has_value());
        EXPECT_EQ(std::vector<std::uint32_t>(
                      {plain->pixels->left, plain->pixels->top, plain->pixels->width, plain->pixels->height}),
                  std::vector<std::uint32_t>({frame_x, 60, 100, 100}));
        if (!c.uncropped_reach) {
            // Without reach, asking for uncropped pixels must give byte for byte what the cropped
            // renderer gives.
            EXPECT_EQ(p.pixels, plain->pixels->pixels);
            continue;
        }
        // Every pixel beyond the frame is the photo's there, away from the quadrant seams
        // where the resampling filter rings.
        std::size_t checked = 0;
        for (std::uint32_t y = 0; y < p.height; y += 3) {
            for (std::uint32_t x = 0; x < p.width; x += 3) {
                const std::uint32_t cx = p.left + x, cy = p.top + y;
                // Points within the frame are skipped, since a keyline may cover the photo there.
                if (cx >= frame_x && cx < frame_x + 100 && cy >= 60 && cy < 160) continue;
                // Adding 0.5 samples at the pixel centre, and dividing by 5 turns canvas pixels
                // into photo pixels. In the first case x = 0 gives u = 0.1; in the mirrored one it
                // gives 39.9.
                const double u = c.u0 + c.su * (double(x) + 0.5) / 5, v = c.v0 + (double(y) + 0.5) / 5;
                // Three photo pixels are 15 canvas pixels on each side of a seam.
                if (std::abs(u - 20) < 3 || std::abs(v - 20) < 3) continue;
                // The expected alpha is 255 in the translucent case too, so the element's opacity
                // must stay out of the pixels.
                const auto got = pixel_at(p.pixels, p.width, x, y), want = quad_colour(u, v);
                for (int i = 0; i < 4; ++i) {
                    ASSERT_NEAR(got[i], want[i], 2) << "at (" << cx << ", " << cy << ") channel " << i;
                }
                ++checked;
            }
        }
        // Guards against the two skips above leaving nothing to compare, which would let the case
        // pass unseen.
        EXPECT_GT(checked, 1000u);
    }
}

TEST(LayerRenderer, ExtractRgbaCropsAndMakesStraight) {
    Pixmap canvas(6, 5);
    // The origin must be added to the position found: the first painted column is 2, so left
    // becomes 102, and row 1 makes top 51.
    canvas.origin_x = 100;
    canvas.origin_y = 50;
    const std::uint8_t px[4] = {64, 0, 128, 128};
    // The two painted pixels are opposite corners of the smallest box around them, columns 2 to 4
    // and rows 1 to 3, hence 3 x 3.
    std::copy_n(px, 4, canvas.at(2, 1));
    std::copy_n(px, 4, canvas.at(4, 3));
    const auto layer = extract_rgba(canvas);
    ASSERT_TRUE(layer.has_value());
    EXPECT_EQ(layer->left, 102u);
    EXPECT_EQ(layer->top, 51u);
    EXPECT_EQ(layer->width, 3u);
    EXPECT_EQ(layer->height, 3u);
    // Straight colour is the stored value times 255 / 128: 64 gives 127.5, rounded to 128, and 128
    // gives 255. Alpha stays 128.
    EXPECT_EQ(std::vector<int>(layer->pixels.begin(), layer->pixels.begin() + 4), (std::vector<int>{128, 0, 255, 128}));
    // Pixel 4 is the middle of the 3 x 3 box; it was never painted and must stay transparent
    // inside the crop.
    EXPECT_EQ(layer->pixels[4 * 4 + 3], 0);
    // A canvas with no painted pixel has no box to cut to, so the result is empty rather than a
    // layer of size zero.
    EXPECT_FALSE(extract_rgba(Pixmap(3, 3)).has_value());
}

}  // namespace
}  // namespace folio_harbor::rasterizer_render_test
