/*
 * Stamps a text over a picture in two stages. Layout works in frame millimetres and shapes the
 * text more than once to settle its size and box; drawing then rebuilds the element from those
 * numbers, rasterises it upright and turns the resulting layer onto the canvas. Both stages take
 * their element from one builder, so the style measured is the style drawn. Drawing expects
 * premultiplied pixels, and the functions for finished pictures convert to that form and back. The
 * single mark takes its colour from the canvas brightness, which must therefore be read before
 * anything is drawn; tiles have fixed colours and skip that step.
 */
#include "rasterizer/text/watermark.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "rasterizer/shapes.hpp"
#include "rasterizer/spread.hpp"
#include "rasterizer/text/text_marks.hpp"
#include "text/white_space.hpp"
#include "text_engine/language.hpp"

namespace folio_harbor::rasterizer {
namespace {

namespace te = text_engine;
using domain::album::TextElement;

// 25.4 / 72 rounded to single precision and widened again, hence the digits after 0.352777.
constexpr double kMmPerPt = 0.35277777910232544;
constexpr double kCos30 = 0.8660254037844387;
constexpr double kSin30 = 0.49999999999999994;
// Used both in the element's style and in the size estimate of watermark_layout; the two must
// agree or the fitted size is wrong.
constexpr double kLineHeight = 1.1;

// Converts the size from millimetres to points, so 3 mm becomes about 8.5 pt. Measuring and
// drawing both rely on this style: a change to family, weight or spacing here alters the measured
// widths as well as the look.
TextElement mark_element(std::string_view text, double size_mm, double box_w, double box_h, double left, double top,
                         std::string colour) {
    TextElement e;
    e.id = "watermark";
    e.content = std::string(text);
    e.style.font_family_id = "inter";
    e.style.font_size_pt = size_mm / kMmPerPt;
    e.style.line_height = kLineHeight;
    e.style.letter_spacing_em = 0.02;
    e.style.align = domain::album::TextAlign::Center;
    e.style.color_hex = std::move(colour);
    e.style.weight = 400;
    e.x_mm = left;
    e.y_mm = top;
    e.width_mm = box_w;
    e.height_mm = box_h;
    return e;
}

double widest(const te::ShapedTextMm& shaped) {
    double m = 0;
    for (const auto& line : shaped.lines) m = std::max(m, double(line.advance_width_mm));
    return m;
}

// A newline at the very end opens no further line: "a\nb\n" counts 2, and empty text counts 1.
std::size_t line_count(std::string_view text) {
    std::size_t n = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && i + 1 < text.size()) ++n;
    }
    return n;
}

// Draws the marks of one laid-out box turned 30 degrees about `pivot` (canvas pixels): the
// marks at full strength into a layer of their bounds, the layer through the turn with the
// opacity.
std::expected<void, RasterizeError> draw_turned(Pixmap& canvas, const CanvasFrame& frame, std::uint32_t dpi,
                                                const TextElement& element, float opacity, float pivot_x,
                                                float pivot_y) {
    // The marks come out in canvas pixels because the frame's corner is passed as the origin.
    // Opacity stays 1 here and is applied once to the whole layer below.
    auto marks = text_marks(element, te::published_language_tag(), dpi, frame.x_mm, frame.y_mm, 1.0f);
    if (!marks) return std::unexpected(marks.error());
    const auto box = marks->bounds();
    if (!box) return {};
    const auto [left, top, right, bottom] = *box;
    // Checked while the extents are still 64-bit, before they are narrowed for the layer's size.
    if (right - left > 32'767 || bottom - top > 32'767) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid watermark layer"));
    }
    Pixmap layer(std::uint32_t(right - left), std::uint32_t(bottom - top));
    // Drawing shifts by the bounds' corner, so the leftmost mark lands in layer column 0;
    // draw_layer gets the same corner back to place the layer before the turn.
    if (auto drawn = marks->draw(layer, left, top); !drawn) return drawn;
    return draw_layer(canvas, layer, domain::album::BlendMode::Normal, rotation_transform(30.0f, pivot_x, pivot_y),
                      float(left), float(top), std::clamp(opacity, 0.0f, 1.0f));
}

// Samples the middle half of each axis on a coarse grid. For 1000 pixels the range is 250 to 750
// with step 500 / 64 = 7, which gives 72 samples; a short axis uses step 1. The sample callback
// must return colours already composited over white, in 0..255.
template <typename Sample>
double mean_luma(std::uint32_t w, std::uint32_t h, const Sample& sample) {
    if (w == 0 || h == 0) return 255;
    const auto range = [](std::uint32_t n) {
        const std::uint32_t s = n / 4;
        const std::uint32_t e = std::max(n - n / 4, s + 1);
        return std::tuple{s, e, std::max<std::uint32_t>(1, (e - s) / 64)};
    };
    const auto [xs, xe, xstep] = range(w);
    const auto [ys, ye, ystep] = range(h);
    double sum = 0;
    std::size_t count = 0;
    for (std::uint32_t y = ys; y < ye && y < h; y += ystep) {
        for (std::uint32_t x = xs; x < xe && x < w; x += xstep) {
            double rgb[3];
            sample(x, y, rgb);
            // The weights add up to 1, so pure white yields 255.
            sum += 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
            ++count;
        }
    }
    return count == 0 ? 255 : sum / double(count);
}

// Serves both picture types through their shared members. All drawing happens on a separate
// canvas, and the picture's pixels are replaced only after it succeeds.
template <typename Picture>
std::expected<void, RasterizeError> apply_to(Picture& picture, const WatermarkMark& mark) {
    // The negated comparison also catches a NaN opacity. This test comes before the size check, so
    // a blank mark on an empty picture succeeds.
    if (text::trim_white_space(mark.text).empty() || !(mark.opacity > 0)) return {};
    if (picture.width == 0 || picture.height == 0) {
        return std::unexpected(RasterizeError::invalid_geometry("empty canvas"));
    }
    Pixmap canvas;
    canvas.width = picture.width;
    canvas.height = picture.height;
    canvas.pixels = straight_to_premultiplied(picture.pixels);
    // The width limit keeps a row of four-byte pixels below 2^31 bytes; the size test ensures the
    // buffer matches the dimensions before anything draws into it.
    if (picture.width > 536'870'911 || canvas.pixels.size() != std::size_t(picture.width) * picture.height * 4) {
        return std::unexpected(RasterizeError::invalid_geometry("invalid canvas buffer"));
    }
    auto drawn = mark.tiled ? draw_tiled_watermark(canvas, picture.frame, picture.dpi, mark.text, mark.opacity)
                            : draw_watermark_with_luma(canvas, picture.frame, picture.dpi, mark.text, mark.opacity,
                                                       std::nullopt);
    if (!drawn) return drawn;
    picture.pixels = *premultiplied_to_straight_cancellable(std::move(canvas.pixels), nullptr);
    return {};
}

}  // namespace

// Position and grey are placeholders, since the drawing functions build their own elements with
// the real ones.
std::expected<te::ShapedTextMm, RasterizeError> shape_mark(std::string_view text, double size_mm, double box_width_mm,
                                                           double box_height_mm) {
    const TextElement e = mark_element(text, size_mm, box_width_mm, box_height_mm, 0, 0, "#808080");
    // Written as negated comparisons so that a NaN side is refused too. check_box is called only
    // for its message, with a fallback text should it accept the narrowed values.
    if (!(box_width_mm > 0) || !(box_height_mm > 0) || !std::isfinite(box_width_mm) || !std::isfinite(box_height_mm)) {
        auto checked = te::check_box(float(box_width_mm), float(box_height_mm));
        return std::unexpected(
            RasterizeError::text_shape("watermark", checked ? "invalid box" : checked.error().message()));
    }
    return shape_text_element_in(e, te::published_language_tag());
}

std::expected<std::optional<MarkLayout>, RasterizeError> watermark_layout(const CanvasFrame& frame,
                                                                          std::string_view text, double luma) {
    if (text::trim_white_space(text).empty()) return std::nullopt;
    const double W = frame.width_mm, H = frame.height_mm;
    // Characters as passed, spaces included.
    std::size_t n = 0;
    // Counts bytes other than UTF-8 continuation bytes, so a two-byte "é" counts once. The count
    // only sizes the measuring box.
    for (const unsigned char c : text) n += (c & 0xC0) != 0x80;
    const double s0 = std::clamp(0.045 * W, 3.0, 120.0);
    // The measuring box allows two sizes of width per character plus four spare ones, so that m
    // reflects the text's own lines, not wrapped ones. With W = 300 and five characters, s0 is
    // 13.5 and the box 243 mm wide.
    auto first = shape_mark(text, s0, double(n + 4) * s0 * 2, 4 * s0);
    if (!first) return std::unexpected(first.error());
    const double m = widest(*first);
    const double t = 0.72 * W;
    // Shrinks the text in proportion until its widest line spans 72 % of the frame. With W = 300,
    // a measured 432 mm at size 13.5 gives 13.5 * 216 / 432 = 6.75.
    const double s1 = (m > t && m > 0) ? s0 * t / m : s0;
    const double lines = double(line_count(text));
    // Width and height of the turned text block per millimetre of size, from w cos + h sin and w
    // sin + h cos. Dividing the frame by them gives the largest size that fits; the 4 % margin
    // applies only when this limit wins.
    const double bw1 = kCos30 * m / s0 + kSin30 * kLineHeight * lines;
    const double bh1 = kSin30 * m / s0 + kCos30 * kLineHeight * lines;
    const double fit = std::min(W / bw1, H / bh1);
    const double s2 = fit < s1 ? 0.96 * fit : s1;
    const double s = std::max(3.0, s2);
    // The wide box leaves room for unwrapped lines. When the fitted size falls below 3, the size
    // is held at 3 and the narrower box lets the text wrap instead.
    double box_w = s2 < 3 ? 0.72 * W : 1.6 * W;
    auto shaped = shape_mark(text, s, box_w, H);
    if (!shaped) return std::unexpected(shaped.error());
    if (s <= 3 && box_w > 12) {
        // At the smallest size only wrapping can help: the box narrows by 5 % a round until the
        // turned block fits the frame. At 12 mm the search ends without an error, so the result
        // may still overhang.
        while (box_w > 12) {
            const double mw = widest(*shaped), h = shaped->total_height_mm;
            if (mw * kCos30 + h * kSin30 <= W && mw * kSin30 + h * kCos30 <= H) break;
            box_w *= 0.95;
            if (!(box_w > 12)) break;
            shaped = shape_mark(text, s, box_w, H);
            if (!shaped) return std::unexpected(shaped.error());
        }
    }
    const bool light = !(luma >= 128);  // NaN counts as dark
    MarkLayout out;
    out.colour = light ? "#FFFFFF" : "#1A1A1A";
    out.red = out.green = out.blue = light ? 255 : 26;
    out.size_mm = s;
    out.box_width_mm = box_w;
    out.box_height_mm = H;
    // The left edge may lie outside the frame: for W = 300 and a 480 mm box it is 90 mm before it.
    // The top is centred by the shaped height, not the box height, so the text's middle meets the
    // pivot used for the turn.
    out.left_mm = frame.x_mm + (W - box_w) / 2;
    out.top_mm = frame.y_mm + (H - shaped->total_height_mm) / 2;
    out.shaped = std::move(*shaped);
    return out;
}

std::expected<std::optional<TiledMark>, RasterizeError> tiled_mark(const CanvasFrame& frame, std::string_view text) {
    const std::string_view trimmed = text::trim_white_space(text);
    const double W = frame.width_mm, H = frame.height_mm;
    if (trimmed.empty() || !(W > 0) || !(H > 0)) return std::nullopt;
    const double s = std::clamp(0.014 * std::min(W, H), 2.6, 5.0);
    std::size_t n = 0;
    for (const unsigned char c : trimmed) n += (c & 0xC0) != 0x80;
    auto probe = shape_mark(trimmed, s, double(n + 4) * s * 1.2, 4 * s);
    if (!probe) return std::unexpected(probe.error());
    const double m = widest(*probe);
    if (!(m > 0)) return std::nullopt;
    // Lattice steps along and across the text: a gap of four sizes between neighbours, and six
    // sizes from row to row.
    const double sx = m + 4 * s, sy = 6 * s;
    // Half the diagonal plus one mark width reaches past every corner whatever the turn. For 300 x
    // 200 with m = 20 and s = 2.8 it is about 200.3, giving R = 12 and C = 7.
    const double reach = std::sqrt(W * W + H * H) / 2 + m;
    const auto R = std::int32_t(std::ceil(reach / sy)), C = std::int32_t(std::ceil(reach / sx));
    const double cx = frame.x_mm + W / 2, cy = frame.y_mm + H / 2;
    TiledMark out;
    for (std::int32_t r = -R; r <= R; ++r) {
        // One column more on each side makes up for the half-step shift of odd rows.
        for (std::int32_t c = -(C + 1); c <= C + 1; ++c) {
            // Testing for nonzero matters, as r % 2 is -1 for negative odd rows.
            const double u = c * sx + ((r % 2 != 0) ? sx / 2 : 0), v = r * sy;
            const double x = cx + u * kCos30 - v * kSin30, y = cy + u * kSin30 + v * kCos30;
            // A centre up to half a mark outside the frame is kept, because its text can still
            // reach in.
            if (x > frame.x_mm - m / 2 && x < frame.x_mm + W + m / 2 && y > frame.y_mm - m / 2 &&
                y < frame.y_mm + H + m / 2) {
                out.centres.emplace_back(x, y);
            }
        }
    }
    // Shaped again in the box the tiles are drawn with; draw_tiled_mark repeats the width and the
    // 4 * s height, and centres by this shaped height.
    auto shaped = shape_mark(trimmed, s, m * 1.2, 4 * s);
    if (!shaped) return std::unexpected(shaped.error());
    out.size_mm = s;
    out.widest_mm = m;
    out.shaped = std::move(*shaped);
    out.box_width_mm = m * 1.2;
    out.text = std::string(trimmed);
    return out;
}

double mean_luma_of_pixmap(const Pixmap& canvas) {
    if (canvas.pixels.size() < std::size_t(canvas.width) * canvas.height * 4) return 255;
    return mean_luma(canvas.width, canvas.height, [&](std::uint32_t x, std::uint32_t y, double* rgb) {
        const std::uint8_t* p = canvas.at(x, y);
        // Premultiplied colour over white needs only the missing alpha added: 20 at alpha 51 gives
        // 20 + 204 = 224. A fully transparent pixel counts as white.
        for (int c = 0; c < 3; ++c) rgb[c] = double(p[c]) + (255.0 - p[3]);
    });
}

double mean_luma_of_straight_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height) {
    if (pixels.size() < std::size_t(width) * height * 4) return 255;
    return mean_luma(width, height, [&](std::uint32_t x, std::uint32_t y, double* rgb) {
        const std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
        const double a = p[3] / 255.0;
        // Straight colour is scaled by alpha first, so 100 at alpha 51 gives the same 224 as its
        // premultiplied form.
        for (int c = 0; c < 3; ++c) rgb[c] = p[c] * a + (1 - a) * 255;
    });
}

std::expected<void, RasterizeError> draw_watermark_with_luma(Pixmap& canvas, const CanvasFrame& frame,
                                                             std::uint32_t dpi, std::string_view text, float opacity,
                                                             std::optional<double> luma) {
    if (!(opacity > 0)) return {};
    const double measured = luma ? *luma : mean_luma_of_pixmap(canvas);
    auto layout = watermark_layout(frame, text, measured);
    if (!layout) return std::unexpected(layout.error());
    if (!*layout) return {};
    const MarkLayout& l = **layout;
    const double k = dpi / 25.4;
    const TextElement e = mark_element(text, l.size_mm, l.box_width_mm, l.box_height_mm, l.left_mm, l.top_mm, l.colour);
    // The pivot is the frame's centre in canvas pixels, so the frame's origin does not enter. At
    // 254 dpi, k is 10 and a 300 mm wide frame turns about x = 1500.
    return draw_turned(canvas, frame, dpi, e, std::min(opacity, 1.0f), float(frame.width_mm / 2 * k),
                       float(frame.height_mm / 2 * k));
}

std::expected<void, RasterizeError> draw_tiled_mark(Pixmap& canvas, const CanvasFrame& frame, std::uint32_t dpi,
                                                    const TiledMark& tile, double centre_x_mm, double centre_y_mm,
                                                    float opacity) {
    const double k = dpi / 25.4;
    const float px = float((centre_x_mm - frame.x_mm) * k), py = float((centre_y_mm - frame.y_mm) * k);
    const double h = tile.shaped.total_height_mm, s = tile.size_mm;
    const double left = centre_x_mm - tile.box_width_mm / 2, top = centre_y_mm - h / 2;
    // std::clamp would let NaN through, so it is mapped to 0 first.
    const float strength = std::isnan(opacity) ? 0.0f : std::clamp(opacity, 0.0f, 1.0f);
    // The shadow is drawn first to lie beneath the white text. Its offset is set before the turn
    // and both share one pivot, so the offset turns along with the mark.
    const TextElement shadow =
        mark_element(tile.text, s, tile.box_width_mm, 4 * s, left + 0.12 * s, top + 0.12 * s, "#000000");
    if (auto d = draw_turned(canvas, frame, dpi, shadow, strength, px, py); !d) return d;
    const TextElement mark = mark_element(tile.text, s, tile.box_width_mm, 4 * s, left, top, "#FFFFFF");
    return draw_turned(canvas, frame, dpi, mark, strength, px, py);
}

std::expected<void, RasterizeError> draw_tiled_watermark(Pixmap& canvas, const CanvasFrame& frame, std::uint32_t dpi,
                                                         std::string_view text, float opacity) {
    if (!(opacity > 0)) return {};
    auto tiles = tiled_mark(frame, text);
    if (!tiles) return std::unexpected(tiles.error());
    if (!*tiles) return {};
    // An error part way leaves the earlier tiles on the canvas; callers that need all or nothing
    // must draw on a copy, as apply_to does.
    for (const auto& [x, y] : (*tiles)->centres) {
        if (auto d = draw_tiled_mark(canvas, frame, dpi, **tiles, x, y, opacity); !d) return d;
    }
    return {};
}

std::expected<void, RasterizeError> draw_watermark_mark_with_luma(Pixmap& canvas, const CanvasFrame& frame,
                                                                  std::uint32_t dpi, const WatermarkMark& mark,
                                                                  std::optional<double> luma) {
    // The given luma is ignored here, as tiles are white over black on any background.
    if (mark.tiled) return draw_tiled_watermark(canvas, frame, dpi, mark.text, mark.opacity);
    return draw_watermark_with_luma(canvas, frame, dpi, mark.text, mark.opacity, luma);
}

std::expected<void, RasterizeError> apply_watermark(RasterizedSpread& picture, const WatermarkMark& mark) {
    return apply_to(picture, mark);
}
std::expected<void, RasterizeError> apply_watermark(RasterizedCover& picture, const WatermarkMark& mark) {
    return apply_to(picture, mark);
}

}  // namespace folio_harbor::rasterizer
