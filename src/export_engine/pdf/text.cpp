/*
 * Turns one text element into positioned PDF glyphs, and those glyphs into content-stream
 * operators. layout_text_element runs the text engine and converts its millimetres, measured
 * downward from the top, into points measured upward from the page bottom, turning each glyph
 * about the element's centre. text_operators takes that glyph list, the line geometry and the font
 * plans, which must already cover every font key in the list. watermark_element builds an ordinary
 * element that can go through the same two steps. Positions stay free of the page margin until
 * text_operators adds it.
 */
#include "export_engine/pdf/text.hpp"

#include <cmath>
#include <unordered_map>

#include <fmt/format.h>
#include <hb.h>

#include "export_engine/pdf/pdf_writer.hpp"
#include "rasterizer/rasterize_error.hpp"
#include "rasterizer/text/watermark.hpp"
#include "text/utf8.hpp"
#include "text_engine/language.hpp"
#include "text_engine/shaping.hpp"

namespace folio_harbor::export_engine::pdf {

namespace {

constexpr float kPointsPerMmFloat = 2.8346457F;

float round3(float value) { return std::round(value * 1000.0F) / 1000.0F; }

ExportError shaping_failed(const domain::album::TextElement& element, std::string_view reason) {
    return ExportError::rasterize(rasterizer::RasterizeError::text_shape(element.id, reason));
}

// The characters a glyph stands for, from the face's character map (its first code point).
class ReverseCmap {
public:
    // The map for a face is built on the first request and kept by face key, so later glyphs of
    // that face cost one lookup. The returned reference points into the map or at the static empty
    // string, and stays valid while this object lives.
    const std::string& text_of(const text_engine::FontFace& face, std::uint32_t glyph) {
        auto& map = maps_[face.key];
        if (!map.built) {
            map.built = true;
            hb_set_t* unicodes = hb_set_create();
            hb_face_collect_unicodes(hb_font_get_face(face.hb), unicodes);
            hb_codepoint_t cp = HB_SET_VALUE_INVALID;
            // The set is walked in ascending order and a glyph already present is left alone, so a
            // glyph shared by several characters reports the lowest code point.
            while (hb_set_next(unicodes, &cp)) {
                hb_codepoint_t g = 0;
                if (hb_font_get_nominal_glyph(face.hb, cp, &g) && !map.texts.contains(g)) {
                    std::string text;
                    text::append_utf8(text, static_cast<char32_t>(cp));
                    map.texts.emplace(g, std::move(text));
                }
            }
            hb_set_destroy(unicodes);
        }
        static const std::string kNone;
        const auto found = map.texts.find(glyph);
        return found == map.texts.end() ? kNone : found->second;
    }

private:
    struct Map {
        bool built = false;
        std::unordered_map<std::uint32_t, std::string> texts;
    };
    std::unordered_map<std::uint32_t, Map> maps_;
};

// The text of a glyph's cluster in its line; empty when the range is not a whole piece of
// valid text there.
std::string cluster_text(std::string_view line, const text_engine::PlacedGlyph& glyph) {
    // The range counts bytes in the line, not characters. For a two-byte "é" at the start, 0 to 2
    // yields the letter, while 0 to 1 passes this test and is refused by the UTF-8 check below.
    if (glyph.cluster_end <= glyph.cluster_start || glyph.cluster_end > line.size()) return {};
    const std::string_view piece = line.substr(glyph.cluster_start, glyph.cluster_end - glyph.cluster_start);
    if (!text::is_valid_utf8(piece)) return {};
    return std::string(piece);
}

}  // namespace

std::expected<std::vector<PdfGlyph>, ExportError> layout_text_element(const domain::album::TextElement& element,
                                                                      const rasterizer::CanvasFrame& page,
                                                                      std::vector<PdfLineGeometry>* lines) {
    if (element.content.empty()) return std::vector<PdfGlyph>{};
    const auto& s = element.style;
    text_engine::TextStyleMm style;
    style.font_family_id = s.font_family_id;
    style.font_size_pt = static_cast<float>(s.font_size_pt);
    style.line_height = static_cast<float>(s.line_height);
    style.letter_spacing_em = static_cast<float>(s.letter_spacing_em);
    style.align = s.align;
    style.color_hex = s.color_hex;
    // A weight outside these five falls back to regular: 450 becomes 400, not 500.
    style.weight =
        (s.weight == 300 || s.weight == 400 || s.weight == 500 || s.weight == 600 || s.weight == 700) ? s.weight : 400;
    style.italic = s.italic;
    style.underline = s.underline;
    const float box_w = static_cast<float>(element.width_mm);
    const float box_h = static_cast<float>(element.height_mm);
    if (auto box = text_engine::check_box(box_w, box_h); !box)
        return std::unexpected(shaping_failed(element, box.error().message()));

    const float k = kPointsPerMmFloat;
    const float cx = static_cast<float>(element.x_mm + element.width_mm / 2 - page.x_mm) * k;
    // The y axis flips here. On a page 200 mm high with its top at 0, an element at y 20 and 40
    // high has its centre 40 mm from the top, so 160 mm from the bottom, about 453.5 points.
    const float cy = static_cast<float>(page.height_mm - (element.y_mm + element.height_mm / 2 - page.y_mm)) * k;
    // Degrees to radians, with the sign turned because the y axis was flipped. text_operators
    // repeats this formula for the underline, and the two must agree or the bars leave the text.
    const float theta = static_cast<float>(element.rotation_deg) * -0.017453292F;
    const float sin_t = std::sin(theta);
    const float cos_t = std::cos(theta);

    std::vector<PdfGlyph> glyphs;
    ReverseCmap cmap;
    // The callback fills glyphs and lines while the layout is at hand. The result is checked only
    // afterwards, so on failure the error is returned and the glyph list is dropped.
    auto laid = text_engine::layout_text_and_draw(
        element.content, style, box_w, text_engine::published_language_tag(),
        [&](const text_engine::TextLayout& layout, text_engine::FontSystem&) {
            for (std::size_t l = 0; l < layout.lines.size() && l < layout.glyphs.size(); ++l) {
                const auto& line = layout.lines[l];
                // An empty line leaves no geometry either, so it gets no underline bar.
                if (line.text.empty()) continue;
                const float line_x = static_cast<float>(line.x_mm + element.x_mm - page.x_mm) * k;
                const float base_y = static_cast<float>(page.height_mm) * k -
                                     static_cast<float>(line.baseline_y_mm + element.y_mm - page.y_mm) * k;
                // Lines are appended to what the caller's vector already holds. They are stored
                // unturned, because text_operators turns all bars together with one matrix.
                if (lines != nullptr)
                    lines->push_back({round3(line_x), round3(base_y), round3(line.ink_width_mm * k), cx, cy});
                const auto& placed_glyphs = layout.glyphs[l];
                for (std::size_t g = 0; g < placed_glyphs.size(); ++g) {
                    const auto& placed = placed_glyphs[g];
                    // The glyph id is stored in 16 bits, so a larger one would be cut down to a
                    // different glyph.
                    if (placed.face == nullptr || placed.glyph_id > 0xFFFF) continue;
                    const float px = line_x + placed.x_mm * k;
                    const float py = base_y + placed.y_mm * k;
                    const float dx = px - cx;
                    const float dy = py - cy;
                    PdfGlyph glyph;
                    const auto& face = *placed.face;
                    glyph.key.family = face.family_names.empty() ? s.font_family_id : face.family_names.front();
                    // Weights collapse to two: 500 gives 400 and 600 gives 700. text_operators
                    // applies the same rule before its lookup, so a change here has to be made
                    // there as well.
                    glyph.key.weight = face.weight >= 600 ? 700 : 400;
                    glyph.key.italic = s.italic;
                    glyph.key.face = face.key;
                    glyph.file = face.source;
                    glyph.glyph_id = static_cast<std::uint16_t>(placed.glyph_id);
                    // This flag asks for an artificial slant when drawing, whereas the key's
                    // italic above records what the style requested. A face with real italic
                    // shapes must not be slanted again.
                    glyph.italic = placed.synthetic_italic;
                    glyph.rotation = theta;
                    // Standard rotation about the centre. With an element turned by 30 degrees
                    // theta is -30 degrees, so a glyph 10 points right of the centre lands 8.66
                    // right of it and 5 below.
                    glyph.x = round3(cx + dx * cos_t - dy * sin_t);
                    glyph.y = round3(cy + dx * sin_t + dy * cos_t);
                    // The glyphs of one cluster lie next to each other in visual order.
                    const auto same_cluster = [&](std::size_t other) {
                        return other < placed_glyphs.size() && placed_glyphs[other].face != nullptr &&
                               placed_glyphs[other].glyph_id <= 0xFFFF &&
                               placed_glyphs[other].cluster_start == placed.cluster_start &&
                               placed_glyphs[other].cluster_end == placed.cluster_end;
                    };
                    const bool first_of_cluster = g == 0 || !same_cluster(g - 1);
                    std::size_t cluster_size = 1;
                    while (same_cluster(g + cluster_size)) ++cluster_size;
                    const std::string cluster = cluster_text(line.text, placed);
                    // A ligature "fi" drawn as one glyph simply carries the text "fi". When a
                    // letter and its accent become two glyphs, each takes its own character from
                    // the face's map, and the first also carries the whole cluster as actual text
                    // with a span of 2. Later glyphs of a cluster never open a span.
                    if (first_of_cluster && cluster_size == 1 && !cluster.empty()) {
                        glyph.text = cluster;
                    } else {
                        glyph.text = cmap.text_of(face, placed.glyph_id);
                        if (first_of_cluster && !cluster.empty()) {
                            glyph.actual_text = cluster;
                            glyph.span_glyphs = static_cast<std::uint16_t>(std::min<std::size_t>(cluster_size, 0xFFFF));
                        }
                    }
                    glyphs.push_back(std::move(glyph));
                }
            }
        });
    if (!laid) return std::unexpected(shaping_failed(element, laid.error().message()));
    return glyphs;
}

std::optional<domain::album::TextElement> watermark_element(const rasterizer::CanvasFrame& page, std::string_view text,
                                                            float opacity, double luma) {
    // Written as a negation so that a NaN opacity is refused too.
    if (!(opacity > 0)) return std::nullopt;
    auto layout = rasterizer::watermark_layout(page, text, luma);
    // Covers both a layout that failed and one that succeeded with no mark to draw.
    if (!layout || !*layout) return std::nullopt;
    const rasterizer::MarkLayout& mark = **layout;
    domain::album::TextElement element;
    element.id = "watermark";
    element.content = std::string(text);
    element.style.font_family_id = "inter";
    element.style.color_hex = mark.colour;
    // Millimetres to points, at 25.4 / 72 mm each: a mark 7.0555556 mm high becomes 20 points.
    element.style.font_size_pt = mark.size_mm / 0.35277778;
    element.style.line_height = 1.1;
    element.style.letter_spacing_em = 0.02;
    element.style.weight = 400;
    element.style.align = domain::album::TextAlign::Center;
    element.x_mm = mark.left_mm;
    element.y_mm = mark.top_mm;
    element.width_mm = mark.box_width_mm;
    // The height is that of the shaped text, so the centre that layout_text_element turns about is
    // the middle of the mark.
    element.height_mm = mark.shaped.total_height_mm;
    element.rotation_deg = 30;
    element.opacity = std::min(opacity, 1.0F);
    return element;
}

std::expected<std::string, ExportError> text_operators(const domain::album::TextElement& element,
                                                       const std::vector<PdfGlyph>& glyphs, const FontPlans& fonts,
                                                       const color::OutputPipeline* pipeline, const std::string& gstate,
                                                       const std::vector<PdfLineGeometry>& lines) {
    if (glyphs.empty()) return std::string{};
    auto rgb = color::parse_hex_rgb(element.style.color_hex);
    // Leaves before anything is written, so there is never a "q" without its "Q".
    if (!rgb) return std::string{};
    if (pipeline != nullptr) *rgb = pipeline->transform_float(*rgb);
    std::string out = "q\n";
    if (!gstate.empty()) out += "/" + gstate + " gs\n";
    bool ok = true;
    // A number that can't be written only clears ok, and writing goes on. The single test at the
    // end then discards the whole string, which spares a check at each call.
    auto number = [&](float value) {
        if (!append_real(out, value)) ok = false;
        out += ' ';
    };
    out += "/CsOut cs\n";
    // std::clamp passes NaN through, so it is replaced by 0 first.
    for (float c : *rgb) number(std::clamp(std::isnan(c) ? 0.0F : c, 0.0F, 1.0F));
    out += "scn\nBT\n";
    std::string current;
    std::size_t span_left = 0;  // glyphs still to come in the open span
    for (const PdfGlyph& glyph : glyphs) {
        // A span opens only when none is open, so spans never nest. With span_glyphs 2, the count
        // goes to 1 at the first glyph and to 0 at the second, which writes the EMC.
        if (span_left == 0 && glyph.span_glyphs > 1) {
            out += "/Span << /ActualText ";
            append_text_string(out, glyph.actual_text);
            out += " >> BDC\n";
            span_left = glyph.span_glyphs;
        }
        const bool closes_span = span_left > 0 && --span_left == 0;
        const std::string_view end_span = closes_span ? "EMC\n" : "";
        FontKey key = glyph.key;
        key.weight = key.weight >= 600 ? 700 : 400;
        const auto found = fonts.index.find(key);
        if (found == fonts.index.end()) return std::unexpected(ExportError::pdf("text font was not planned"));
        const FontPlan& plan = fonts.plans[found->second];
        // The font stays set until the next Tf within this text object, so it is written again
        // only when the resource changes.
        if (plan.resource_name != current) {
            current = plan.resource_name;
            out += "/" + current + " ";
            number(static_cast<float>(element.style.font_size_pt));
            out += "Tf\n";
        }
        const auto id = plan.glyph_map.find(glyph.glyph_id);
        // A glyph absent from the subset is not drawn, but it has already been counted, so the end
        // of its span must still be written here to keep BDC and EMC paired.
        if (id == plan.glyph_map.end()) {
            out += end_span;
            continue;
        }
        const float s = glyph.italic ? kItalicSlant : 0.0F;
        const float c = std::cos(glyph.rotation);
        const float n = std::sin(glyph.rotation);
        // The slant is applied first, then the rotation; unrotated italic text gives 1 0 0.249 1.
        // Tm replaces the previous matrix, so glyph advances play no part in placement. The 18
        // points are the page margin.
        for (float v : {c, n, s * c - n, c + s * n, glyph.x + 18.0F, glyph.y + 18.0F}) number(v);
        // The subset id is written as a two-byte code in four hex digits: 26 becomes <001A>.
        out += fmt::format("Tm\n<{:04X}> Tj\n", id->second);
        out += end_span;
    }
    // Closes a span whose glyph list ended before its count ran out.
    if (span_left > 0) out += "EMC\n";
    out += "ET\nQ\n";
    const float thickness = round3(static_cast<float>(element.style.font_size_pt * 0.08));
    if (element.style.underline && !lines.empty() && thickness > 0) {
        out += "q\n";
        if (!gstate.empty()) out += "/" + gstate + " gs\n";
        out += "/CsOut cs\n";
        for (float c : *rgb) number(std::clamp(std::isnan(c) ? 0.0F : c, 0.0F, 1.0F));
        out += "scn\n";
        if (element.rotation_deg != 0.0 && std::isfinite(element.rotation_deg)) {
            // About the element's centre, as the glyphs turn.
            const float cx = lines.front().centre_x + 18.0F;
            const float cy = lines.front().centre_y + 18.0F;
            const float theta = static_cast<float>(element.rotation_deg) * -0.017453292F;
            const float c = std::cos(theta), n = std::sin(theta);
            // The last two numbers keep the centre fixed: putting (cx, cy) through this matrix
            // gives (cx, cy) back.
            for (float v : {c, n, -n, c, cx - c * cx + n * cy, cy - n * cx - c * cy}) number(v);
            out += "cm\n";
        }
        for (const PdfLineGeometry& line : lines) {
            if (!(line.width > 0)) continue;
            // The rectangle starts at its lower edge. With a baseline at 100 and 12-point text,
            // the thickness is 0.96 and the edge 100 + 18 - 2 - 0.96 = 115.04, so the top lies 2
            // points under the shifted baseline of 118.
            for (float v : {round3(line.x + 18.0F), round3(line.y + 18.0F - 2.0F - thickness), line.width, thickness})
                number(v);
            out += "re\n";
        }
        out += "f\nQ\n";
    }
    if (!ok) return std::unexpected(ExportError::pdf("a number in the document is not finite"));
    return out;
}

}  // namespace folio_harbor::export_engine::pdf
