/*
 * Turns a text element into glyph sprites and underline bars, and paints them onto a pixmap.
 * text_marks hands a callback to the text engine's layout; the callback rasterises glyphs through
 * FreeType and appends marks line by line, each line's underline after its glyphs. TextMarks::draw
 * paints the marks in that order. draw_text_element either draws them straight onto the target or,
 * for translucent or turned text, first into a layer sized by TextMarks::bounds. Marks hold pixel
 * positions relative to the origin given in millimetres, and sprites are premultiplied while bars
 * carry a straight colour.
 */
#include "rasterizer/text/text_marks.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "rasterizer/shapes.hpp"
#include "text_engine/language.hpp"

namespace folio_harbor::rasterizer {

namespace te = text_engine;

namespace {

// Casting a double outside the range of the integer is undefined, so large values stop at the
// limits and non-finite ones become 0.
std::int32_t round_saturating(double v) {
    if (!std::isfinite(v)) return 0;
    const double r = std::round(v);
    return std::int32_t(std::clamp(r, double(INT32_MIN), double(INT32_MAX)));
}

std::uint8_t to_byte(float v) { return std::uint8_t(std::clamp(std::round(v * 255.0f), 0.0f, 255.0f)); }

// One rasterised glyph: coverage (1 byte a pixel) or colour (premultiplied RGBA), placed
// relative to the whole-pixel pen position.
struct GlyphImage {
    bool colour = false;
    // A size of zero marks a glyph with nothing to draw; text_marks stores such an image for
    // glyphs that rasterise gives up on.
    std::uint32_t width = 0, height = 0;
    // top counts upwards from the baseline to the first row, so the caller subtracts it from a y
    // that grows downwards.
    std::int32_t left = 0, top = 0;
    std::vector<std::uint8_t> data;
};

// Four sub-pixel positions along x.
constexpr int kSubpixelBins = 4;

// Gives nothing for a missing face, a FreeType failure, an empty bitmap or an unsupported pixel
// mode. The face keeps its size and transform between calls, so both are set again here before the
// glyph is loaded.
std::optional<GlyphImage> rasterise(FT_Face face, std::uint32_t glyph, float size_px, int bin, bool italic) {
    if (face == nullptr) return std::nullopt;
    const bool scalable = FT_IS_SCALABLE(face);
    float bitmap_scale = 1.0f;
    if (scalable) {
        // At 72 dpi a point is a pixel, so the size is passed as pixels in 64ths: 12.5 px becomes
        // 800.
        if (FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(size_px * 64.0f)), 72, 72) != 0) return std::nullopt;
    } else {
        // Bitmap-only faces (colour emoji): the nearest strike, scaled to the size.
        if (face->num_fixed_sizes <= 0) return std::nullopt;
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i) {
            // The strict comparison keeps the earlier strike when two are equally near.
            if (std::abs(face->available_sizes[i].height - size_px) <
                std::abs(face->available_sizes[best].height - size_px))
                best = i;
        }
        if (FT_Select_Size(face, best) != 0) return std::nullopt;
        // y_ppem is in 64ths of a pixel. A strike of 128 px used for 32 px text gives a scale of
        // 0.25.
        bitmap_scale = size_px / float(face->available_sizes[best].y_ppem / 64.0f);
    }
    // The shift is in 64ths of a pixel: bin 1 moves the outline by 16, a quarter of a pixel.
    FT_Vector delta{FT_Pos(bin * 64 / kSubpixelBins), 0};
    FT_Set_Transform(face, nullptr, &delta);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_COLOR) != 0) return std::nullopt;
    FT_GlyphSlot slot = face->glyph;
    // The slant needs an outline, so it comes after loading and before rendering; glyphs that load
    // as bitmaps stay upright.
    if (italic && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Slanted to the right by 14 degrees: x moves by 0.2493 times the height above the baseline.
        FT_Matrix shear{0x10000, FT_Fixed(std::lround(te::kItalicShear * 65536.0)), 0, 0x10000};
        FT_Outline_Transform(&slot->outline, &shear);
    }
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
        return std::nullopt;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0) return std::nullopt;
    GlyphImage image;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        image.width = bitmap.width;
        image.height = bitmap.rows;
        image.data.resize(std::size_t(image.width) * image.height);
        // Copied row by row because the pitch, the step between bitmap rows, need not equal the
        // width.
        for (std::uint32_t y = 0; y < image.height; ++y)
            std::copy_n(bitmap.buffer + std::ptrdiff_t(y) * bitmap.pitch, image.width, &image.data[y * image.width]);
        image.left = slot->bitmap_left;
        image.top = slot->bitmap_top;
        return image;
    }
    if (bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) return std::nullopt;  // mono and subpixel masks are skipped
    image.colour = true;
    // At least one pixel each way, so that a strongly reduced glyph does not vanish.
    image.width = std::max(1u, std::uint32_t(std::lround(bitmap.width * bitmap_scale)));
    image.height = std::max(1u, std::uint32_t(std::lround(bitmap.rows * bitmap_scale)));
    image.left = std::int32_t(std::lround(slot->bitmap_left * bitmap_scale));
    image.top = std::int32_t(std::lround(slot->bitmap_top * bitmap_scale));
    image.data.resize(std::size_t(image.width) * image.height * 4);
    // Box-filtered down (or nearest up) from the strike; FreeType's BGRA is premultiplied.
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // The span of strike pixels under one output pixel. At scale 0.25, column 3 averages
            // strike columns 12 to 15; at scale 2 it covers 1.5 to 2 and reads column 1 alone.
            const float sx0 = x / bitmap_scale, sx1 = (x + 1) / bitmap_scale;
            const float sy0 = y / bitmap_scale, sy1 = (y + 1) / bitmap_scale;
            unsigned sum[4] = {0, 0, 0, 0}, count = 0;
            for (auto sy = std::uint32_t(sy0); sy < std::min<std::uint32_t>(bitmap.rows, std::uint32_t(std::ceil(sy1)));
                 ++sy) {
                for (auto sx = std::uint32_t(sx0);
                     sx < std::min<std::uint32_t>(bitmap.width, std::uint32_t(std::ceil(sx1))); ++sx) {
                    const std::uint8_t* p = bitmap.buffer + std::ptrdiff_t(sy) * bitmap.pitch + sx * 4;
                    // Reorders BGRA to RGBA while summing.
                    sum[0] += p[2];
                    sum[1] += p[1];
                    sum[2] += p[0];
                    sum[3] += p[3];
                    ++count;
                }
            }
            // Half the count is added so that the average rounds to nearest.
            for (int c = 0; c < 4; ++c)
                image.data[(std::size_t(y) * image.width + x) * 4 + c] =
                    std::uint8_t(count ? (sum[c] + count / 2) / count : 0);
        }
    }
    return image;
}

}  // namespace

// Shaping and drawing both take their style from here, so they agree on it. A weight other than
// the five listed becomes 400, so 800 is set as 400.
te::TextStyleMm text_style_of(const domain::album::TextElementStyle& style) {
    const std::uint16_t w = style.weight;
    return te::TextStyleMm{style.font_family_id,
                           float(style.font_size_pt),
                           float(style.line_height),
                           float(style.letter_spacing_em),
                           style.align,
                           style.color_hex,
                           (w == 300 || w == 400 || w == 500 || w == 600 || w == 700) ? w : std::uint16_t{400},
                           style.italic,
                           style.underline};
}

std::expected<te::ShapedTextMm, RasterizeError> shape_text_element_in(const domain::album::TextElement& element,
                                                                      const std::optional<std::string>& language) {
    auto shaped = te::shape_text_in_box(element.content, text_style_of(element.style), float(element.width_mm),
                                        float(element.height_mm), language);
    // Errors of the text engine are wrapped with the element's id.
    if (!shaped) return std::unexpected(RasterizeError::text_shape(element.id, shaped.error().message()));
    return std::move(*shaped);
}

// The colour and the box are checked before the layout starts, so either error returns before any
// glyph is rasterised. The opacity is worked into the marks themselves: into glyph coverage,
// colour glyphs and bars.
std::expected<TextMarks, RasterizeError> text_marks(const domain::album::TextElement& element,
                                                    const std::optional<std::string>& language, std::uint32_t dpi,
                                                    double origin_x_mm, double origin_y_mm, float opacity) {
    const te::TextStyleMm style = text_style_of(element.style);
    auto colour = parse_color(element.style.color_hex);
    if (!colour) return std::unexpected(std::move(colour.error()));
    if (auto box = te::check_box(float(element.width_mm), float(element.height_mm)); !box)
        return std::unexpected(RasterizeError::text_shape(element.id, box.error().message()));

    const double px_per_mm = double(dpi) / 25.4;
    const float offset_x = float((element.x_mm - origin_x_mm) * px_per_mm);
    const float offset_y = float((element.y_mm - origin_y_mm) * px_per_mm);
    // A point is 1/72 inch: 12 pt at 300 dpi is 50 px.
    const float size_px = float(style.font_size_pt * double(dpi) / 72.0);
    // The underline's thickness grows with the font size, while its distance from the baseline
    // depends on the resolution alone.
    const float underline_px = float(style.font_size_pt * kUnderlineThicknessEm * double(dpi) / 72.0);
    const float underline_offset_px = float(kUnderlineOffsetPt * double(dpi) / 72.0);
    const std::uint8_t rgb[3] = {to_byte(colour->r), to_byte(colour->g), to_byte(colour->b)};
    const std::uint8_t alpha8 = to_byte(std::clamp(colour->a * opacity, 0.0f, 1.0f));
    // Glyphs use this unrounded alpha, so that coverage times alpha is rounded once; underline
    // bars use the byte above.
    const float alpha = colour->a * opacity;

    TextMarks marks;
    // Rasterising happens inside this callback because the FreeType faces come from the font
    // system passed to it.
    const auto draw = [&](const te::TextLayout& layout, te::FontSystem& system) {
        // The glyph images of this call only.
        std::map<std::tuple<std::uint32_t, std::uint32_t, int, bool>, std::optional<GlyphImage>> cache;
        for (std::size_t l = 0; l < layout.lines.size(); ++l) {
            const te::ShapedLineMm& line = layout.lines[l];
            if (line.text.empty()) continue;
            const float origin_x = float(double(line.x_mm) * px_per_mm) + offset_x;
            const float origin_y = float(double(line.baseline_y_mm) * px_per_mm) + offset_y;
            for (const te::PlacedGlyph& g : layout.glyphs[l]) {
                const double pen_x = origin_x + double(g.x_mm) * px_per_mm;
                // Glyph offsets grow upwards and pixel rows downwards, hence the minus.
                const double pen_y = origin_y - double(g.y_mm) * px_per_mm;
                // floor keeps the fraction between 0 and 1 left of the origin too: a pen at -0.3
                // has whole part -1 and fraction 0.7, which is bin 2.
                const double whole_x = std::floor(pen_x);
                const int bin = std::min(kSubpixelBins - 1, int((pen_x - whole_x) * kSubpixelBins));
                // The pixel size is not part of the key because it is the same for the whole call.
                auto& image = cache[{g.face->key, g.glyph_id, bin, g.synthetic_italic}];
                if (!image.has_value()) {
                    image = rasterise(system.ft_face(*g.face), g.glyph_id, size_px, bin, g.synthetic_italic);
                    // An empty image is stored in place of a failure, so the same glyph is not
                    // tried again on its next use.
                    if (!image) image = GlyphImage{};
                }
                if (image->width == 0 || image->height == 0) continue;
                // Only x has sub-pixel positions; the baseline is rounded to a whole pixel row.
                GlyphSprite sprite{Pixmap(image->width, image->height), round_saturating(whole_x + image->left),
                                   round_saturating(std::round(pen_y) - image->top)};
                for (std::size_t i = 0; i < std::size_t(image->width) * image->height; ++i) {
                    std::uint8_t* out = &sprite.pixels.pixels[i * 4];
                    // Colour glyphs keep their own colours and take only the opacity, not the text
                    // colour or its alpha. Their data is already premultiplied, so all four
                    // channels scale alike.
                    if (image->colour) {
                        for (int c = 0; c < 4; ++c) out[c] = to_byte(image->data[i * 4 + c] / 255.0f * opacity);
                        continue;
                    }
                    const float a = image->data[i] / 255.0f * alpha;
                    if (a <= 0) continue;
                    // Premultiplies the text colour by the rounded alpha: coverage 128 at full
                    // alpha with a channel of 200 gives 128 * 200 / 255 = 100. Dividing downwards
                    // keeps each channel at or below the alpha.
                    const unsigned A = std::min(255u, unsigned(std::lround(a * 255.0f)));
                    for (int c = 0; c < 3; ++c) out[c] = std::uint8_t(A * rgb[c] / 255u);
                    out[3] = std::uint8_t(A);
                }
                marks.marks.emplace_back(std::move(sprite));
            }
            // A line without ink gets no bar.
            if (style.underline && underline_px > 0 && line.ink_width_mm > 0) {
                UnderlineBar bar;
                bar.left = float(double(line.x_mm) * px_per_mm) + offset_x;
                bar.top = float(double(line.baseline_y_mm) * px_per_mm) + offset_y + underline_offset_px;
                bar.right = bar.left + float(double(line.ink_width_mm) * px_per_mm);
                bar.bottom = bar.top + underline_px;
                // Taken from the rounded bytes, so the bar has the same 8-bit colour as the
                // glyphs, but straight, as fill_rect expects.
                bar.rgba[0] = rgb[0] / 255.0f;
                bar.rgba[1] = rgb[1] / 255.0f;
                bar.rgba[2] = rgb[2] / 255.0f;
                bar.rgba[3] = alpha8 / 255.0f;
                if (std::isfinite(bar.left) && std::isfinite(bar.right) && std::isfinite(bar.top) &&
                    std::isfinite(bar.bottom) && bar.right > bar.left && bar.bottom > bar.top)
                    marks.marks.emplace_back(bar);
            }
        }
    };
    auto layout = te::layout_text_and_draw(element.content, style, float(element.width_mm), language, draw);
    if (!layout) return std::unexpected(RasterizeError::text_shape(element.id, layout.error().message()));
    return marks;
}

// The offset is the position of the target's top left corner in the marks' coordinates: zero for
// the page, the bounds' corner for a layer. An error stops the loop, and marks painted before it
// stay on the target.
std::expected<void, RasterizeError> TextMarks::draw(Pixmap& target, std::int64_t offset_x,
                                                    std::int64_t offset_y) const {
    for (const TextMark& mark : marks) {
        if (const auto* bar = std::get_if<UnderlineBar>(&mark)) {
            const float l = bar->left - float(offset_x), r = bar->right - float(offset_x);
            const float t = bar->top - float(offset_y), b = bar->bottom - float(offset_y);
            // Checked again after the shift, since float rounding at large coordinates can bring
            // two edges together.
            if (!(r > l && b > t)) continue;
            fill_rect(target, l, t, r, b, bar->rgba);
            continue;
        }
        const auto& sprite = std::get<GlyphSprite>(mark);
        const Pixmap& p = sprite.pixels;
        // draw_pixmap indexes the pixels by width and height without checking the buffer, so the
        // buffer must match them exactly.
        if (p.width < 1 || p.width > 536870911u || p.height < 1 ||
            p.pixels.size() != std::size_t(p.width) * p.height * 4)
            return std::unexpected(RasterizeError::invalid_geometry("glyph sprite buffer is inconsistent"));
        draw_pixmap(target, p, std::int64_t(sprite.x) - offset_x, std::int64_t(sprite.y) - offset_y);
    }
    return {};
}

std::optional<TextMarks::Bounds> TextMarks::bounds() const {
    // The limits start inverted, so a list without marks ends with right below left and gives no
    // bounds.
    std::int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (const TextMark& mark : marks) {
        if (const auto* bar = std::get_if<UnderlineBar>(&mark)) {
            // Bars are widened to whole pixels, so that their partly covered edge pixels fit into
            // a layer of this size.
            left = std::min(left, std::int64_t(std::floor(bar->left)));
            top = std::min(top, std::int64_t(std::floor(bar->top)));
            right = std::max(right, std::int64_t(std::ceil(bar->right)));
            bottom = std::max(bottom, std::int64_t(std::ceil(bar->bottom)));
        } else {
            const auto& s = std::get<GlyphSprite>(mark);
            left = std::min<std::int64_t>(left, s.x);
            top = std::min<std::int64_t>(top, s.y);
            right = std::max<std::int64_t>(right, std::int64_t(s.x) + s.pixels.width);
            bottom = std::max<std::int64_t>(bottom, std::int64_t(s.y) + s.pixels.height);
        }
    }
    if (right <= left || bottom <= top) return std::nullopt;
    return Bounds{left, top, right, bottom};
}

// Text that is opaque and upright goes straight to the target. Otherwise the marks are gathered in
// a layer first, so that opacity and turn apply to the text as a whole. Empty text, or text
// without bounds, succeeds and draws nothing.
std::expected<void, RasterizeError> draw_text_element(Pixmap& target, double origin_x_mm, double origin_y_mm,
                                                      std::uint32_t dpi, const domain::album::TextElement& element) {
    if (element.content.empty()) return {};
    const auto language = te::published_language_tag();
    const float opacity = float(element.opacity);
    // The smallest positive float is 2^-149, so this stops exactly the zero and negative
    // opacities.
    if (double(opacity) <= 0x1p-150) return {};
    const bool turned = element.rotation_deg != 0.0 && std::isfinite(element.rotation_deg);
    // The largest float below 1 is 1 - 2^-24, so only an opacity of 1 or more passes.
    if (double(opacity) >= 1.0 - 0x1p-25 && !turned) {
        const auto marks = text_marks(element, language, dpi, origin_x_mm, origin_y_mm, opacity);
        if (!marks) return std::unexpected(marks.error());
        return marks->draw(target, 0, 0);
    }
    // Translucent: the marks at full strength into one layer, the layer drawn with the opacity.
    const auto marks = text_marks(element, language, dpi, origin_x_mm, origin_y_mm, 1.0f);
    if (!marks) return std::unexpected(marks.error());
    if (marks->marks.empty()) return {};
    const auto box = marks->bounds();
    if (!box) return {};
    const auto [left, top, right, bottom] = *box;
    // The sides are limited before they are multiplied, so the product stays below 2^58 and cannot
    // overflow.
    if (right - left > 536870911 || bottom - top > 536870911 ||
        (right - left) * (bottom - top) > (std::int64_t(1) << 31))
        return std::unexpected(RasterizeError::invalid_geometry("invalid translucent text layer"));
    Pixmap layer(std::uint32_t(right - left), std::uint32_t(bottom - top));
    // Drawing with the box's corner as offset puts the topmost and leftmost marks at the layer's
    // edge; the same corner places the layer on the target afterwards.
    if (auto drawn = marks->draw(layer, left, top); !drawn) return drawn;
    if (!turned) {
        draw_pixmap(target, layer, left, top, std::min(opacity, 1.0f));
        return {};
    }
    // Turned text: the upright marks as one layer, turned about the text box's centre like
    // every other element.
    const double k = double(dpi) / 25.4;
    // The pivot is the centre of the text box, not of the ink. With the origin at 0, x 20 mm and
    // width 60 mm at 254 dpi, it lies at (20 + 30) * 10 = 500 px.
    const double cx = (element.x_mm - origin_x_mm + element.width_mm / 2.0) * k;
    const double cy = (element.y_mm - origin_y_mm + element.height_mm / 2.0) * k;
    return draw_layer(target, layer, domain::album::BlendMode::Normal,
                      rotation_transform(float(element.rotation_deg), float(cx), float(cy)), float(left), float(top),
                      std::min(opacity, 1.0f));
}

}  // namespace folio_harbor::rasterizer
