/*
 * Draws album items as printed books on a backdrop, either one per canvas or many in a grid. Both
 * render functions take an item's aspect from its rectangle in millimetres, let place_album turn
 * it into board and page rectangles, render the picture to suit that page and pass everything to
 * paint_album. The backdrop covers the whole canvas, so it has to be painted before the first
 * album. Cairo and the compose functions write to the same pixel buffer, which is why each Cairo
 * wrapper lives only as long as one drawing step. A failure at any stage is returned as an
 * ExportError and the canvas is dropped.
 */
#include "export_engine/social/mockup.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <variant>

#include <cairo.h>

namespace folio_harbor::export_engine::social::mockup {

namespace {

using compose::Canvas;
using compose::Rgb;

constexpr Rgb kPaper{0xEC, 0xE8, 0xDF};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kBoard{0x3A, 0x3A, 0x3E};

// ARGB32 is a native-endian word: only with the low byte first does it lie in memory as blue,
// green, red, alpha, one red/blue swap away from the canvas's order.
static_assert(std::endian::native == std::endian::little,
              "cairo's ARGB32 is read as RGBA bytes with red and blue swapped");

// Cairo drawing straight onto a canvas's premultiplied RGBA bytes. Cairo's ARGB32 keeps
// blue in the lowest byte on this machine, so every colour handed to it has red and blue
// swapped.
class CairoOn {
public:
    // Borrows the canvas's pixels without copying, with rows of width * 4 bytes and no padding.
    // The pixel buffer must not be resized or moved while this object lives.
    explicit CairoOn(Canvas& canvas)
        : surface_(cairo_image_surface_create_for_data(canvas.pixels.data(), CAIRO_FORMAT_ARGB32,
                                                       static_cast<int>(canvas.width), static_cast<int>(canvas.height),
                                                       static_cast<int>(canvas.width) * 4)),
          cr_(cairo_create(surface_)) {}
    // A copy would release the same two Cairo handles a second time.
    CairoOn(const CairoOn&) = delete;
    CairoOn& operator=(const CairoOn&) = delete;
    // The flush completes any pending drawing, because the code that follows reads and writes the
    // pixel bytes directly.
    ~CairoOn() {
        cairo_surface_flush(surface_);
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    [[nodiscard]] cairo_t* get() const { return cr_; }

private:
    // Declared before cr_ because members are initialised in this order and cairo_create needs the
    // finished surface.
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Takes a colour in normal order and does the red/blue swap here, so kPaper reaches Cairo as DF,
// E8, EC. Colour channels are scaled to 0..1, and alpha is expected in that range already.
void add_stop(cairo_pattern_t* pattern, double at, Rgb c, double alpha) {
    cairo_pattern_add_color_stop_rgba(pattern, at, c.b / 255.0, c.g / 255.0, c.r / 255.0, alpha);
}

std::uint32_t trunc_at_least_1(float v) {
    if (!(v >= 1)) return 1;
    return compose::round_u32(std::floor(double(v)));
}

}  // namespace

BackdropStyle backdrop_style(MockupBackground background) {
    switch (background) {
        case MockupBackground::OffWhite: return {{0xEC, 0xE9, 0xE2}, {0xF8, 0xF6, 0xF1}, 0.30F};
        case MockupBackground::LightGray: return {{0xD4, 0xD6, 0xD9}, {0xE9, 0xEA, 0xEC}, 0.32F};
        case MockupBackground::Graphite: return {{0x1E, 0x1F, 0x22}, {0x3A, 0x3B, 0x40}, 0.60F};
        case MockupBackground::WarmBeige: return {{0xD0, 0xC1, 0xAA}, {0xE5, 0xD9, 0xC5}, 0.30F};
    }
    // Reached only by a value outside the enumerators; it gets the off-white style.
    return {{0xEC, 0xE9, 0xE2}, {0xF8, 0xF6, 0xF1}, 0.30F};
}

// The board is the page plus a border of 2 % of the page width on each side, so for page width p
// it measures 1.04 p by p * e. The smaller of the two limits on p makes both sides fit. With c = 2
// in an area of 1040 by 1040 at the origin, p is 1000, the border 20, the board 1040 by 540 at (0,
// 250) and the page 1000 by 500 at (20, 270).
MockupGeometry place_album(float ox, float oy, float aw, float ah, float c) {
    const float e = 1.0F / c + 0.04F;
    const float across = aw / 1.04F;
    const float down = ah / e;
    const float p = std::isnan(down) ? across : std::min(across, down);
    const float v = 0.02F * p;
    const float bw = p + 2 * v;
    const float bh = p / c + 2 * v;
    MockupGeometry g;
    g.border = v;
    g.board = RectF{std::round((aw - bw) / 2 + ox), std::round((ah - bh) / 2 + oy), std::round(bw), std::round(bh)};
    // The page is offset from the already rounded board, so the left and top borders are the same
    // whole number of pixels wherever the album lies. g.border keeps the unrounded value for
    // page_edges.
    g.page = RectF{std::round(g.board.left + v), std::round(g.board.top + v), std::round(p), std::round(p / c)};
    return g;
}

// Works backwards from place_album: 286.72 is the two margins of 7 % of 2048 that render_mockup
// leaves, and the remaining 1761.28 is the board's longer side. The test compares the board's
// aspect with 1, not the page's. c = 2 gives 2048 by 1201 and c = 0.5 gives 1185 by 2048. A change
// to the margin or the border ratio has to be made here too.
Size mockup_size(float c) {
    const float e = 1.0F / c + 0.04F;
    if (1.04F / e >= 1.0F) return Size{2048, compose::round_u32(1693.5386F * e + 286.72F)};
    return Size{compose::round_u32(1761.28F / e * 1.04F + 286.72F), 2048};
}

std::uint32_t sheet_lines(const domain::album::Album& album) {
    return std::clamp<std::uint32_t>(album.settings.page_count / 4, 1, 12);
}

// The sheet lines may take up at most 80 % of the border, so some board stays visible around them.
// A page 1693 wide with a border of 33.86 has a step of 2 and room for 13 lines, so 12 requested
// lines are all kept. On very small albums one line is drawn even where it exceeds that share.
PageEdges page_edges(const MockupGeometry& g, std::uint32_t lines) {
    PageEdges edges;
    edges.step = std::max<std::uint32_t>(compose::round_u32(0.001 * g.page.width), 1);
    const double n = std::floor(0.8 * g.border / edges.step);
    std::uint32_t count = n >= 1 ? compose::round_u32(n) : 1;
    count = std::min(count, lines);
    edges.count = count == 0 ? 1 : count;
    return edges;
}

// The column count is the square root rounded up, and the rows follow by rounding the division up.
// Five items give 3 columns, 2 rows, cells of 682.67 by 455 and a height of 910. Zero items count
// as one, which keeps the column count from being a zero divisor.
SheetGrid sheet_grid(std::size_t items) {
    const std::size_t n = items == 0 ? 1 : items;
    SheetGrid grid;
    grid.columns = static_cast<std::uint32_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    grid.rows = static_cast<std::uint32_t>((n + grid.columns - 1) / grid.columns);
    grid.cell_width = 2048.0F / static_cast<float>(grid.columns);
    grid.cell_height = std::round(grid.cell_width / 1.5F);
    grid.height = compose::round_u32(std::floor(double(grid.rows) * grid.cell_height));
    return grid;
}

// Tries the cover's background colour, then its preview material, then the default board. Text
// that does not parse counts as absent, so a bad colour moves on to the next source instead of
// failing the export.
Rgb cover_board_rgb(const domain::album::Album& album) {
    if (!album.cover) return kBoard;
    auto parsed = [](const std::string& text) -> std::optional<Rgb> {
        auto colour = compose::parse_hex(text);
        if (!colour) return std::nullopt;
        return *colour;
    };
    if (album.cover->background) {
        std::optional<std::string> text;
        // A gradient is represented by its first stop. A gradient without stops, or a background
        // kind not named here, leaves text empty and the preview material decides.
        std::visit(
            [&](const auto& b) {
                using B = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<B, domain::album::SolidBackground>) {
                    text = b.color_hex;
                } else if constexpr (std::is_same_v<B, domain::album::LinearGradientBackground> ||
                                     std::is_same_v<B, domain::album::RadialGradientBackground>) {
                    if (!b.stops.empty()) text = b.stops.front().color_hex;
                } else if constexpr (std::is_same_v<B, domain::album::TextureBackground>) {
                    text = b.tint_hex;
                }
            },
            *album.cover->background);
        if (text) {
            if (auto colour = parsed(*text)) return *colour;
        }
    }
    if (album.cover->preview_material_hex) {
        if (auto colour = parsed(*album.cover->preview_material_hex)) return *colour;
    }
    return kBoard;
}

std::expected<AlbumDetails, ExportError> album_details(const domain::album::Album& album, SocialItem item) {
    AlbumDetails details;
    details.sheet_lines = sheet_lines(album);
    details.board = cover_board_rgb(album);
    // A cover has no fold, so the defaults stand and only its presence is checked.
    if (item.is_cover()) {
        if (!album.cover) return std::unexpected(ExportError::cover_missing());
        return details;
    }
    // Past the cover branch the item must hold a spread index. An index equal to the number of
    // spreads is already out of range.
    if (*item.spread >= album.spreads.size()) return std::unexpected(ExportError::invalid_spread_index(*item.spread));
    const auto& g = album.spreads[*item.spread].geometry_mm;
    // The fold as a fraction of the trimmed width, measured from the trim's left edge: a fold at
    // 303 mm in a trim starting at 3 mm and 600 mm wide gives 0.5. The tiny lower bound avoids
    // dividing by a zero width.
    const double u = (g.center_fold_x_mm - g.spread_trim_rect_mm.x_mm) /
                     std::max(g.spread_trim_rect_mm.width_mm, 2.220446049250313e-16);
    // The bounds just below 5 % and 95 %, so a fold at exactly 5 % is shaded and one at 95 % not.
    details.fold = u >= 0.04999999888241292 && u < 0.9499999582767488;
    details.fold_position = static_cast<float>(u);
    return details;
}

// The radius is 0.55 of the diagonal while the corners lie 0.5 of it from the centre, so they
// reach 0.5 / 0.55, about 91 % of the way to the edge colour. Both stops are opaque, so whatever
// was on the canvas is covered.
void paint_background(Canvas& canvas, Rgb edge, Rgb centre) {
    const CairoOn on(canvas);
    const double w = canvas.width;
    const double h = canvas.height;
    cairo_pattern_t* gradient = cairo_pattern_create_radial(w / 2, h / 2, 0, w / 2, h / 2, 0.55 * std::hypot(w, h));
    add_stop(gradient, 0.0, centre, 1);
    add_stop(gradient, 1.0, edge, 1);
    cairo_pattern_set_extend(gradient, CAIRO_EXTEND_PAD);
    cairo_set_source(on.get(), gradient);
    cairo_set_antialias(on.get(), CAIRO_ANTIALIAS_DEFAULT);
    cairo_rectangle(on.get(), 0, 0, w, h);
    cairo_fill(on.get());
    // The context holds its own reference to the pattern, so this gives up only the one from the
    // create call.
    cairo_pattern_destroy(gradient);
}

// Negative sizes become empty rectangles, and coordinates that are NaN or infinite draw nothing.
// Opacity is first rounded to a step of 1/255, so 0.22 is drawn as 56/255.
void fill_rect(Canvas& canvas, float x, float y, float w, float h, Rgb colour, float opacity) {
    w = std::max(w, 0.0F);
    h = std::max(h, 0.0F);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(x + w) || !std::isfinite(y + h)) return;
    if ((x + w) - x > std::numeric_limits<float>::max() || (y + h) - y > std::numeric_limits<float>::max()) return;
    const double alpha = std::clamp(std::round(std::min(double(opacity), 1.0) * 255), 0.0, 255.0) / 255.0;
    const CairoOn on(canvas);
    // Without antialiasing a pixel is either filled or left alone, so one-pixel lines keep their
    // full strength and touching rectangles show no blended seam.
    cairo_set_antialias(on.get(), CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgba(on.get(), colour.b / 255.0, colour.g / 255.0, colour.r / 255.0, alpha);
    cairo_rectangle(on.get(), x, y, w, h);
    cairo_fill(on.get());
}

// Paints from back to front: shadow, board, sheet edges, picture, fold shading, highlights. Later
// layers cover earlier ones, so the order matters.
std::expected<void, ExportError> paint_album(Canvas& canvas, const MockupGeometry& g, const compose::Raster& picture,
                                             const AlbumDetails& details, float shadow_opacity) {
    const RectF& b = g.board;
    const RectF& p = g.page;
    const float longer = std::max(b.width, b.height);
    // Both shadow measures follow the board's longer side, so a small album on a contact sheet
    // looks like a large one. A side of 1040 gives 12 and 10.4.
    compose::soft_shadow(canvas, b.left, b.top, b.width, b.height, compose::round_u32(0.012 * longer), 0.01F * longer,
                         shadow_opacity);
    fill_rect(canvas, b.left, b.top, b.width, b.height, details.board, 1);
    fill_rect(canvas, b.left, b.top, b.width, 2, kWhite, 0.16F);
    fill_rect(canvas, b.left, b.top + b.height - 2, b.width, 2, kBlack, 0.22F);

    const PageEdges edges = page_edges(g, details.sheet_lines);
    // Total depth of the visible sheets, for example 5 lines with a step of 2 give 10 pixels.
    // Paper shows at the left, right and bottom but not at the top.
    const auto e = static_cast<float>(edges.count * edges.step);
    fill_rect(canvas, p.left - e, p.top, e, p.height + e, kPaper, 1);
    fill_rect(canvas, p.left + p.width, p.top, e, p.height + e, kPaper, 1);
    fill_rect(canvas, p.left - e, p.top + p.height, p.width + 2 * e, e, kPaper, 1);
    // Each line marks the outermost pixel of its sheet. With a step of 2 the third line has d = 6:
    // it starts 6 pixels left of the page and, on the right, covers the sixth pixel beyond it,
    // hence the - 1. The last line therefore ends exactly where the paper does.
    for (std::uint32_t i = 1; i <= edges.count; ++i) {
        const auto d = static_cast<float>(i * edges.step);
        fill_rect(canvas, p.left - d, p.top, 1, p.height + d, kBlack, 0.22F);
        fill_rect(canvas, p.left + p.width + d - 1, p.top, 1, p.height + d, kBlack, 0.22F);
        fill_rect(canvas, p.left - d, p.top + p.height + d - 1, p.width + 2 * d, 1, kBlack, 0.22F);
    }

    auto placed =
        compose::resample(picture, compose::CropRect{}, trunc_at_least_1(p.width), trunc_at_least_1(p.height));
    if (!placed) return std::unexpected(std::move(placed.error()));
    const auto pl = static_cast<std::int64_t>(std::trunc(p.left));
    const auto pt = static_cast<std::int64_t>(std::trunc(p.top));
    compose::blit(canvas, *placed, pl, pt);

    if (details.fold) {
        const double pw = std::trunc(p.width);
        const double ph = std::trunc(p.height);
        // Uses the same truncated origin and width as the blitted picture, so the shading lines up
        // with it. An origin of 100, a width of 1000 and a fold at 0.5 give a centre of 600 and a
        // band from 575 to 625.
        const double centre = double(pl) + double(details.fold_position) * pw;
        const double band = 0.05 * pw;
        const double x0 = centre - band / 2;
        const double x1 = centre + band / 2;
        if (std::isfinite(x0) && std::isfinite(x1) && x1 > x0 && ph > 0) {
            // Scoped to this block so that it is flushed and destroyed before fill_rect opens its
            // own surface on the same pixels.
            const CairoOn on(canvas);
            cairo_pattern_t* gradient = cairo_pattern_create_linear(x0, 0, x1, 0);
            add_stop(gradient, 0.0, kBlack, 0);
            add_stop(gradient, 0.5, kBlack, 0.18);
            add_stop(gradient, 1.0, kBlack, 0);
            cairo_pattern_set_extend(gradient, CAIRO_EXTEND_PAD);
            cairo_set_source(on.get(), gradient);
            // Multiplying by black at 0.18 keeps 82 % of the picture in the middle of the band, so
            // 200 becomes 164, and fades to no change at both ends.
            cairo_set_operator(on.get(), CAIRO_OPERATOR_MULTIPLY);
            cairo_rectangle(on.get(), x0, double(pt), x1 - x0, ph);
            cairo_fill(on.get());
            cairo_pattern_destroy(gradient);
        }
    }
    // These lines lie on the page itself, so the picture would hide them if it came later.
    fill_rect(canvas, p.left, p.top, p.width, 1, kWhite, 0.22F);
    fill_rect(canvas, p.left, p.top, 1, p.height, kWhite, 0.22F);
    return {};
}

std::expected<compose::Raster, ExportError> render_mockup(const domain::album::Album& album, SocialItem item,
                                                          MockupBackground background,
                                                          const compose::AssetContext& assets) {
    auto rect = compose::item_rect_mm(album, item);
    if (!rect) return std::unexpected(std::move(rect.error()));
    auto details = album_details(album, item);
    if (!details) return std::unexpected(std::move(details.error()));
    const auto c = static_cast<float>(rect->width / rect->height);
    const Size size = mockup_size(c);
    // Must stay the margin that mockup_size reserved: 0.07 * 2048 = 143.36 on each side.
    const float m = 0.07F * static_cast<float>(std::max(size.width, size.height));
    const MockupGeometry g =
        place_album(m, m, std::max(float(size.width) - 2 * m, 1.0F), std::max(float(size.height) - 2 * m, 1.0F), c);
    // The picture's size depends on the page, so the geometry has to be settled first.
    auto picture = compose::render_item(
        album, item, compose::round_u32(std::ceil(double(std::max(g.page.width, g.page.height)))), assets);
    if (!picture) return std::unexpected(std::move(picture.error()));
    auto canvas = compose::make_canvas(size.width, size.height);
    if (!canvas) return std::unexpected(std::move(canvas.error()));
    const BackdropStyle style = backdrop_style(background);
    compose::fill_canvas(*canvas, style.edge);
    paint_background(*canvas, style.edge, style.centre);
    if (auto painted = paint_album(*canvas, g, *picture, *details, style.shadow_opacity); !painted) {
        return std::unexpected(std::move(painted.error()));
    }
    return compose::to_raster(std::move(*canvas));
}

// One failing item fails the whole sheet. An empty list returns just the backdrop, at 2048 by
// 1365.
std::expected<compose::Raster, ExportError> render_contact_sheet(const domain::album::Album& album,
                                                                 const std::vector<SocialItem>& items,
                                                                 MockupBackground background,
                                                                 const compose::AssetContext& assets,
                                                                 const std::function<bool()>& is_cancelled) {
    const SheetGrid grid = sheet_grid(items.size());
    auto canvas = compose::make_canvas(2048, grid.height);
    if (!canvas) return std::unexpected(std::move(canvas.error()));
    const BackdropStyle style = backdrop_style(background);
    compose::fill_canvas(*canvas, style.edge);
    paint_background(*canvas, style.edge, style.centre);
    // One margin for both directions, from the cell's longer side; the lower bound of 1 below
    // keeps the area positive.
    const float cm = 0.07F * std::max(grid.cell_width, grid.cell_height);
    const float aw = std::max(grid.cell_width - 2 * cm, 1.0F);
    const float ah = std::max(grid.cell_height - 2 * cm, 1.0F);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Asked before each item, since rendering is the slow part. An empty function means the
        // sheet cannot be cancelled.
        if (is_cancelled && is_cancelled()) return std::unexpected(ExportError::cancelled());
        // Items fill the grid row by row: with 3 columns, index 4 lands in column 1 of row 1.
        const auto column = static_cast<float>(i % grid.columns);
        const auto row = static_cast<float>(i / grid.columns);
        auto rect = compose::item_rect_mm(album, items[i]);
        if (!rect) return std::unexpected(std::move(rect.error()));
        auto details = album_details(album, items[i]);
        if (!details) return std::unexpected(std::move(details.error()));
        const MockupGeometry g = place_album(column * grid.cell_width + cm, row * grid.cell_height + cm, aw, ah,
                                             static_cast<float>(rect->width / rect->height));
        auto picture = compose::render_item(
            album, items[i], compose::round_u32(std::ceil(double(std::max(g.page.width, g.page.height)))), assets);
        if (!picture) return std::unexpected(std::move(picture.error()));
        if (auto painted = paint_album(*canvas, g, *picture, *details, style.shadow_opacity); !painted) {
            return std::unexpected(std::move(painted.error()));
        }
    }
    return compose::to_raster(std::move(*canvas));
}

}  // namespace folio_harbor::export_engine::social::mockup
