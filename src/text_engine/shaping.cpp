/*
 * Turns styled UTF-8 text into lines of positioned glyphs measured in millimetres. The layout
 * function validates the style, resolves the font, takes the font system's lock, then treats each
 * newline-separated paragraph in turn: bidi levels, segments of one face, script and level,
 * shaping, line breaking, and finally visual placement. Glyphs stay in logical order until
 * placement, and their byte ranges tie them back to the paragraph. The measuring and box-fitting
 * entry points are thin wrappers that call the layout and reduce its result. Break iterators and
 * the shaping buffer are kept per thread, while fallback choices last for one layout.
 */
#include "text_engine/shaping.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include "domain/spread/enum_codec.hpp"
#include "text/utf8.hpp"
#include "text_engine/fonts.hpp"

namespace folio_harbor::text_engine {

namespace {

// ---- text helpers ----

std::string normalise_line_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A carriage return becomes a newline and swallows a newline right after it, so
        // "a\r\nb\rc" turns into "a\nb\nc". The layout splits paragraphs at '\n' alone and depends
        // on this.
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Covers controls, spaces, zero-width and direction marks, and variation selectors. These draw
// nothing of their own, so reporting them as missing or substituted would only put invisible
// entries in the lists.
bool dropped_from_diagnosis(char32_t c) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    if (c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200F) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
        c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF || (c >= 0xFE00 && c <= 0xFE0F)) {
        return true;
    }
    return false;
}

// Copies the original bytes of each kept character instead of re-encoding it. Ill-formed bytes
// make U8_NEXT yield a negative value and are skipped, so the result is valid UTF-8, and it is
// empty when nothing visible remains.
std::string clean_cluster(std::string_view text) {
    std::string out;
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(text.data(), i, length, c);
        if (c < 0 || dropped_from_diagnosis(char32_t(c))) continue;
        out.append(text.substr(std::size_t(start), std::size_t(i - start)));
    }
    return out;
}

// Compares after cleaning, so a letter with and without a trailing variation selector gives one
// entry. The list keeps the order of first appearance; a cluster that cleans to nothing adds no
// entry.
void add_once(std::vector<std::string>& list, std::string_view cluster) {
    std::string cleaned = clean_cluster(cluster);
    if (cleaned.empty() || std::ranges::find(list, cleaned) != list.end()) return;
    list.push_back(std::move(cleaned));
}

// A character that stays with the face of the one before it.
bool joins_previous(UChar32 c) {
    // Joiners, variation selectors, emoji skin tones and tag characters are listed by hand;
    // combining marks come from their Unicode category below. Choosing a face for one of these on
    // its own could split a sequence over two fonts, and the shaper could then no longer form one
    // glyph or attach the mark.
    if (c == 0x200D || c == 0x200C || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
        (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F)) {
        return true;
    }
    const auto category = u_charType(c);
    return category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_COMBINING_SPACING_MARK;
}

// Looks only at the font's character map, before any substitution. A true result means the
// character has a glyph by itself, not that a whole sequence containing it will form a ligature.
bool has_glyph(const FontFace& face, UChar32 c) {
    hb_codepoint_t glyph = 0;
    return hb_font_get_nominal_glyph(face.hb, hb_codepoint_t(c), &glyph) != 0;
}

// ---- line break iterators, one per locale and thread ----

icu::BreakIterator* line_breaker(const std::optional<std::string>& language) {
    // A break iterator carries its text and position, so threads must not share one; hence a cache
    // per thread. The cache owns the iterators and callers only borrow the pointer. Without a
    // language the root locale is used. A failed creation leaves the slot null, which the caller
    // must handle, and the next call tries again.
    thread_local std::map<std::string, std::unique_ptr<icu::BreakIterator>> cache;
    const std::string key = language.value_or("");
    auto& slot = cache[key];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale locale = key.empty() ? icu::Locale::getRoot() : icu::Locale(key.c_str());
        slot.reset(icu::BreakIterator::createLineInstance(locale, status));
        if (U_FAILURE(status)) slot.reset();
    }
    return slot.get();
}

// ---- one paragraph ----

struct Glyph {
    // Borrowed from the font system, as are the face pointers in the segments and the fallback
    // map.
    const FontFace* face = nullptr;
    std::uint32_t id = 0;
    std::uint32_t start = 0;  // byte range of the cluster in the paragraph
    std::uint32_t end = 0;
    float advance = 0;  // mm, letter spacing included
    float x_offset = 0;
    float y_offset = 0;
    std::uint8_t level = 0;
    bool space = false;
};

// A byte range of the paragraph that can go to the shaper in one call. Segments are built left to
// right without gaps, so together they cover the paragraph exactly.
struct Segment {
    std::uint32_t start = 0, end = 0;
    const FontFace* face = nullptr;
    UScriptCode script = USCRIPT_COMMON;
    std::uint8_t level = 0;
};

// The settings of one layout call, shared by the paragraph helpers. It holds only references and
// borrowed pointers besides plain values, so it must not outlive the call that fills it. Lengths
// are in millimetres, and an empty wrap means that lines end only at newlines.
struct Context {
    FontSystem& system;
    // Characters the primary face lacks, and the face found for each, for this layout.
    std::unordered_map<UChar32, const FontFace*>* fallback;
    const FontFace* primary;
    float size_mm;
    float line_height_mm;
    float spacing_mm;
    std::optional<float> wrap;
    bool italic;
    hb_language_t language;
    const std::optional<std::string>& tag;
    hb_buffer_t* buffer;
};

// The invalid result means "leave the script unset", which lets HarfBuzz guess it from the text.
// Other scripts pass through their four-letter short name, such as "Latn".
hb_script_t hb_script_of(UScriptCode script) {
    if (script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_INVALID_CODE)
        return HB_SCRIPT_INVALID;
    return hb_script_from_string(uscript_getShortName(script), -1);
}

// The primary face wins whenever it has the character. Otherwise the first other face with the
// glyph and the same side of the 600 weight line is taken, then the first face with the glyph at
// any weight. With a primary of weight 700, a 600 face is thus preferred to an earlier 400 one.
const FontFace* face_for(const Context& ctx, UChar32 c) {
    if (has_glyph(*ctx.primary, c)) return ctx.primary;
    if (const auto it = ctx.fallback->find(c); it != ctx.fallback->end()) return it->second;
    const FontFace* found = nullptr;
    const FontFace* any = nullptr;
    for (const auto& face : ctx.system.faces()) {
        if (face.get() == ctx.primary || !has_glyph(*face, c)) continue;
        if ((face->weight >= 600) == (ctx.primary->weight >= 600)) {
            found = face.get();
            break;
        }
        if (any == nullptr) any = face.get();
    }
    // With no face at all the primary is kept, and its glyph 0 later puts the character among the
    // missing ones. That outcome is cached too, so a repeated character does not walk all faces
    // again.
    if (found == nullptr) found = any != nullptr ? any : ctx.primary;
    ctx.fallback->emplace(c, found);
    return found;
}

// Returns the glyphs in logical order, also for right-to-left text, with clusters given as byte
// offsets into the paragraph. An empty paragraph gives no glyphs. The paragraph direction is
// reported through rtl and stays false unless the bidi pass finds a right-to-left base level.
std::vector<Glyph> shape_paragraph(const Context& ctx, std::string_view para, std::vector<std::uint8_t>& levels_out,
                                   bool& rtl) {
    std::vector<Glyph> glyphs;
    rtl = false;
    if (para.empty()) return glyphs;
    // Bidi levels per byte.
    std::vector<std::uint8_t> levels(para.size(), 0);
    {
        icu::UnicodeString utf16 =
            icu::UnicodeString::fromUTF8(icu::StringPiece(para.data(), std::int32_t(para.size())));
        // The bidi algorithm runs only if some character has a right-to-left class. Otherwise the
        // levels keep their initial zeros, which mean plain left-to-right.
        bool needs_bidi = false;
        for (std::int32_t i = 0; i < utf16.length() && !needs_bidi; ++i) {
            const auto dir = u_charDirection(utf16.char32At(i));
            needs_bidi = dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC || dir == U_RIGHT_TO_LEFT_EMBEDDING ||
                         dir == U_RIGHT_TO_LEFT_OVERRIDE || dir == U_RIGHT_TO_LEFT_ISOLATE;
        }
        if (needs_bidi) {
            UErrorCode status = U_ZERO_ERROR;
            UBiDi* bidi = ubidi_openSized(utf16.length(), 0, &status);
            // The default level takes the direction from the first strong character and falls back
            // to left-to-right. Hebrew followed by Latin therefore gives an odd paragraph level
            // and sets rtl.
            ubidi_setPara(bidi, utf16.getBuffer(), utf16.length(), UBIDI_DEFAULT_LTR, nullptr, &status);
            if (U_SUCCESS(status)) {
                rtl = (ubidi_getParaLevel(bidi) & 1) != 0;
                const UBiDiLevel* unit_levels = ubidi_getLevels(bidi, &status);
                std::int32_t u = 0;
                std::int32_t b = 0;
                const auto length = std::int32_t(para.size());
                while (b < length && U_SUCCESS(status)) {
                    const std::int32_t start = b;
                    UChar32 c;
                    U8_NEXT(para.data(), b, length, c);
                    // ICU gives levels per UTF-16 unit while the rest of the code works in bytes,
                    // so two indices advance together. A character of 4 bytes outside the basic
                    // plane moves b by 4 and u by 2; a 2-byte "é" moves them by 2 and 1. An
                    // ill-formed sequence counts as one unit.
                    const std::uint8_t level = unit_levels[u];
                    for (std::int32_t k = start; k < b; ++k) levels[std::size_t(k)] = level;
                    u += (c >= 0x10000) ? 2 : 1;
                }
            }
            ubidi_close(bidi);
        }
    }
    levels_out = levels;
    // Segments of one face, script and level.
    std::vector<Segment> segments;
    {
        std::int32_t b = 0;
        const auto length = std::int32_t(para.size());
        while (b < length) {
            const std::int32_t start = b;
            UChar32 c;
            U8_NEXT(para.data(), b, length, c);
            // Ill-formed input is treated as the replacement character, so face and script lookup
            // get a valid code point.
            if (c < 0) c = 0xFFFD;
            UErrorCode status = U_ZERO_ERROR;
            UScriptCode script = uscript_getScript(c, &status);
            const std::uint8_t level = levels[std::size_t(start)];
            const bool joins = !segments.empty() && joins_previous(c);
            // A joining character skips the face search and inherits the previous segment's face,
            // even if that face has no glyph for it. At the very start of a paragraph there is
            // nothing to join, so the normal search applies.
            const FontFace* face = joins ? segments.back().face : face_for(ctx, c);
            if (!segments.empty()) {
                Segment& last = segments.back();
                const bool common = script == USCRIPT_COMMON || script == USCRIPT_INHERITED;
                const bool same_script = common || last.script == USCRIPT_COMMON || last.script == script;
                if (last.face == face && last.level == level && same_script) {
                    // A segment that began with neutral characters takes the first real script
                    // that follows. In "(abc" the bracket opens a Common segment, which becomes
                    // Latin at "a", so both are shaped together. A later neutral character never
                    // changes a script already set.
                    if (last.script == USCRIPT_COMMON && !common) last.script = script;
                    last.end = std::uint32_t(b);
                    continue;
                }
            }
            // Stored as Common so that a segment opened by an inherited mark can still adopt a
            // real script through the test above.
            if (script == USCRIPT_INHERITED) script = USCRIPT_COMMON;
            segments.push_back({std::uint32_t(start), std::uint32_t(b), face, script, level});
        }
    }
    // Shape each segment with the paragraph as context.
    for (const Segment& seg : segments) {
        // The buffer is shared by all segments, so its contents and properties are cleared first;
        // a direction or script left from the previous segment would otherwise carry over.
        hb_buffer_t* buf = ctx.buffer;
        hb_buffer_clear_contents(buf);
        // Passing the whole paragraph with an offset and length lets the shaper see the
        // neighbouring characters, which matters for joined scripts such as Arabic. It also makes
        // the cluster values offsets from the paragraph's start, as the later steps expect.
        hb_buffer_add_utf8(buf, para.data(), int(para.size()), seg.start, int(seg.end - seg.start));
        hb_buffer_set_direction(buf, (seg.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        const hb_script_t script = hb_script_of(seg.script);
        if (script != HB_SCRIPT_INVALID) hb_buffer_set_script(buf, script);
        if (ctx.language != HB_LANGUAGE_INVALID) hb_buffer_set_language(buf, ctx.language);
        // Fills in only what is still unset, so it has to come after the explicit direction,
        // script and language.
        hb_buffer_guess_segment_properties(buf);
        hb_shape(seg.face->hb, buf, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
        // Converts font units to millimetres: at 10 mm and 1000 units per em the factor is 0.01,
        // so an advance of 600 becomes 6 mm. Letter spacing is already in millimetres and is added
        // unscaled after each glyph.
        const float scale = ctx.size_mm / float(seg.face->units_per_em);
        const std::size_t first = glyphs.size();
        for (unsigned i = 0; i < count; ++i) {
            Glyph g;
            g.face = seg.face;
            g.id = info[i].codepoint;
            g.start = info[i].cluster;
            g.advance = float(pos[i].x_advance) * scale + ctx.spacing_mm;
            g.x_offset = float(pos[i].x_offset) * scale;
            g.y_offset = float(pos[i].y_offset) * scale;
            g.level = seg.level;
            glyphs.push_back(g);
        }
        // Logical order within the segment.
        if (seg.level & 1) std::reverse(glyphs.begin() + std::ptrdiff_t(first), glyphs.end());
        // Cluster ends: the next greater cluster start, or the segment's end.
        std::vector<std::uint32_t> starts;
        // Several glyphs can share one cluster, and the glyph order need not follow the cluster
        // order, so ends are looked up in a sorted copy. Starts 0, 0, 2, 5 in a segment ending at
        // 6 give ends 2, 2, 5, 6.
        for (std::size_t i = first; i < glyphs.size(); ++i) starts.push_back(glyphs[i].start);
        std::ranges::sort(starts);
        for (std::size_t i = first; i < glyphs.size(); ++i) {
            const auto next = std::upper_bound(starts.begin(), starts.end(), glyphs[i].start);
            glyphs[i].end = next == starts.end() ? seg.end : *next;
            UChar32 c;
            std::int32_t at = std::int32_t(glyphs[i].start);
            U8_NEXT(para.data(), at, std::int32_t(para.size()), c);
            // Decided by the first character of the cluster alone. Line breaking uses this to let
            // trailing spaces hang beyond the width.
            glyphs[i].space = c >= 0 && u_isWhitespace(c);
        }
    }
    return glyphs;
}

// Break opportunities (byte offsets, ascending, the paragraph's end last).
std::vector<std::uint32_t> break_points(const Context& ctx, std::string_view para) {
    std::vector<std::uint32_t> points;
    icu::BreakIterator* breaker = line_breaker(ctx.tag);
    if (breaker == nullptr) {
        // Without an iterator the paragraph counts as one word, which break_lines can still split
        // between clusters when it is too wide.
        points.push_back(std::uint32_t(para.size()));
        return points;
    }
    const icu::UnicodeString utf16 =
        icu::UnicodeString::fromUTF8(icu::StringPiece(para.data(), std::int32_t(para.size())));
    // UTF-16 index to byte offset.
    std::vector<std::uint32_t> byte_at(std::size_t(utf16.length()) + 1, std::uint32_t(para.size()));
    {
        std::int32_t b = 0, u = 0;
        const auto length = std::int32_t(para.size());
        while (b < length) {
            byte_at[std::size_t(u)] = std::uint32_t(b);
            UChar32 c;
            U8_NEXT(para.data(), b, length, c);
            u += (c >= 0x10000) ? 2 : 1;
        }
    }
    // The iterator refers to this string, which must stay alive and unchanged during the walk.
    // Since iterators are reused, new text is set before each walk.
    breaker->setText(utf16);
    for (std::int32_t p = breaker->next(); p != icu::BreakIterator::DONE; p = breaker->next())
        points.push_back(byte_at[std::size_t(std::min(p, utf16.length()))]);
    // break_lines consumes glyphs up to each point, so a missing final point would leave the last
    // glyphs unmeasured.
    if (points.empty() || points.back() != para.size()) points.push_back(std::uint32_t(para.size()));
    return points;
}

// Ranges are half-open. For "ab " broken after the space, begin is 0, end is 3 and width_end is 2,
// given one glyph per character.
struct LineRange {
    std::size_t begin = 0, end = 0;  // glyph indices, logical order
    std::size_t width_end = 0;       // glyphs up to here count for the width (trailing spaces hang)
};

// Greedy filling: each word goes on the current line if its width without trailing spaces still
// fits. The ranges join without gaps, so every glyph belongs to exactly one line.
std::vector<LineRange> break_lines(const Context& ctx, std::string_view para, const std::vector<Glyph>& glyphs) {
    std::vector<LineRange> lines;
    // An empty paragraph also yields one range, an empty one, so a blank line takes its place in
    // the height.
    if (!ctx.wrap || glyphs.empty()) {
        lines.push_back({0, glyphs.size(), glyphs.size()});
        return lines;
    }
    // Widths leave the layout rounded to 0.001 mm: a box as wide as a reported width must fit it.
    const float wrap = *ctx.wrap + 0.0005f;
    const std::vector<std::uint32_t> points = break_points(ctx, para);
    LineRange line{0, 0, 0};
    float width = 0;  // all glyphs of the line
    float solid = 0;  // without the trailing spaces
    std::size_t g = 0;
    // Closes the line before glyph `at` and opens the next one there. width_end is left as last
    // set, which excludes the spaces hanging at the break.
    const auto finish = [&](std::size_t at) {
        line.end = at;
        lines.push_back(line);
        line = {at, at, at};
        width = solid = 0;
    };
    for (const std::uint32_t point : points) {
        // The word: glyphs whose cluster starts before the break point.
        const std::size_t word_begin = g;
        float word = 0, word_solid = 0;
        std::size_t word_solid_end = g;
        while (g < glyphs.size() && glyphs[g].start < point) {
            word += glyphs[g].advance;
            if (!glyphs[g].space) {
                word_solid = word;
                word_solid_end = g + 1;
            }
            ++g;
        }
        // Two break points can fall inside one cluster, such as a ligature. The second then finds
        // no glyphs and is passed over.
        if (word_begin == g) continue;
        // With a limit of 10, a line at 6 mm takes a word of 4 mm plus a 1 mm space, since the
        // space is not counted; a word of 5 mm moves to the next line. The check on the line's
        // start keeps an empty line from being closed.
        if (line.begin != word_begin && width + word_solid > wrap) finish(word_begin);
        if (line.begin == word_begin && word_solid > wrap) {
            // A word wider than the line: break it between glyph clusters.
            std::size_t i = word_begin;
            while (i < word_solid_end) {
                const std::uint32_t cluster = glyphs[i].start;
                float cluster_width = 0;
                std::size_t j = i;
                while (j < g && glyphs[j].start == cluster) cluster_width += glyphs[j++].advance;
                // Clusters of 4 mm against a limit of 10 go two to a line, because the third would
                // reach 12. A cluster wider than the limit still gets a line of its own, so the
                // loop always moves on.
                if (line.begin != i && width + cluster_width > wrap) finish(i);
                width += cluster_width;
                solid = width;
                line.width_end = j;
                i = j;
            }
            while (i < g) width += glyphs[i++].advance;
            // The split word has already been added to the width, spaces included, and must not be
            // counted again below.
            continue;
        }
        // The full width with spaces is kept, as the next word starts after them. A word made of
        // spaces alone adds here but leaves width_end where it was.
        width += word;
        if (word_solid_end > word_begin) {
            solid = width - (word - word_solid);
            line.width_end = word_solid_end;
        }
    }
    line.end = glyphs.size();
    // The paragraph's last line keeps its trailing spaces in its width.
    line.width_end = glyphs.size();
    if (line.end > line.begin || lines.empty()) lines.push_back(line);
    return lines;
}

struct Extents {
    float ascent = 0, descent = 0;
};
// HarfBuzz gives the descender as negative below the baseline, so it is negated and both values
// are normally positive. An ascender of 800 and descender of -200 at 1000 units per em and 10 mm
// give 8 and 2.
Extents extents_of(const FontFace& face, float size_mm) {
    hb_font_extents_t e{};
    hb_font_get_h_extents(face.hb, &e);
    const float scale = size_mm / float(face.units_per_em);
    return {float(e.ascender) * scale, float(-e.descender) * scale};
}

// The end of the text counts as a boundary and anything past it does not. UTF-8 continuation bytes
// have the form 10xxxxxx, which the mask detects.
bool is_char_boundary(std::string_view text, std::uint32_t at) {
    return at == text.size() || (at < text.size() && (std::uint8_t(text[at]) & 0xC0) != 0x80);
}

}  // namespace

// ---- records ----

const json::Fields<TextStyleMm>& json_record(json::Tag<TextStyleMm>) {
    // Built once on the first call, even if threads arrive together, and handed out by reference
    // afterwards. The strings are the serialised names and must match what the other side reads.
    static const json::Fields<TextStyleMm> fields{
        "TextStyleMm",
        json::field("fontFamilyId", &TextStyleMm::font_family_id),
        json::field("fontSizePt", &TextStyleMm::font_size_pt),
        json::field("lineHeight", &TextStyleMm::line_height),
        json::field("letterSpacingEm", &TextStyleMm::letter_spacing_em),
        json::field("align", &TextStyleMm::align),
        json::field("colorHex", &TextStyleMm::color_hex),
        json::field_with_default("weight", &TextStyleMm::weight, std::uint16_t{400}),
        json::field_with_default("italic", &TextStyleMm::italic, false),
        json::field_with_default("underline", &TextStyleMm::underline, false),
    };
    return fields;
}

const json::Fields<ShapedLineMm>& json_record(json::Tag<ShapedLineMm>) {
    static const json::Fields<ShapedLineMm> fields{
        "ShapedLineMm",
        json::field("text", &ShapedLineMm::text),
        json::field("xMm", &ShapedLineMm::x_mm),
        json::field("baselineYMm", &ShapedLineMm::baseline_y_mm),
        json::field("advanceWidthMm", &ShapedLineMm::advance_width_mm),
        json::field("inkWidthMm", &ShapedLineMm::ink_width_mm),
        json::field("rtl", &ShapedLineMm::rtl),
    };
    return fields;
}

const json::Fields<ShapedTextMm>& json_record(json::Tag<ShapedTextMm>) {
    // Lets the two diagnosis lists be left out of the output when they hold nothing. The unary
    // plus below turns this captureless lambda into a plain function pointer.
    static constexpr auto empty = [](const std::vector<std::string>& list) { return list.empty(); };
    static const json::Fields<ShapedTextMm> fields{
        "ShapedTextMm",
        json::field("lines", &ShapedTextMm::lines),
        json::field("totalHeightMm", &ShapedTextMm::total_height_mm),
        json::field("overflow", &ShapedTextMm::overflow),
        json::field("shapingVersion", &ShapedTextMm::shaping_version),
        json::field("fontFamilyId", &ShapedTextMm::font_family_id),
        json::field("fontMissing", &ShapedTextMm::font_missing),
        json::field_with_default("substitutedChars", &ShapedTextMm::substituted_chars).omit_when(+empty),
        json::field_with_default("missingChars", &ShapedTextMm::missing_chars).omit_when(+empty),
    };
    return fields;
}

// ---- errors ----

TextShapeError TextShapeError::unknown_font(std::string_view id) {
    return {Kind::UnknownFont, fmt::format("unknown font family: {}", id)};
}
TextShapeError TextShapeError::invalid_font_size(float value) {
    return {Kind::InvalidFontSize,
            fmt::format("invalid font size: {} pt (allowed {}..={})", value, kMinFontSizePt, kMaxFontSizePt)};
}
TextShapeError TextShapeError::invalid_line_height(float value) {
    return {Kind::InvalidLineHeight,
            fmt::format("invalid line height: {} (allowed {}..={})", value, kMinLineHeight, kMaxLineHeight)};
}
TextShapeError TextShapeError::invalid_letter_spacing(float value) {
    return {Kind::InvalidLetterSpacing, fmt::format("invalid letter spacing: {} em (allowed {}..={})", value,
                                                    kMinLetterSpacingEm, kMaxLetterSpacingEm)};
}
TextShapeError TextShapeError::invalid_box(float width, float height) {
    return {Kind::InvalidBox, fmt::format("invalid text box: width={} mm height={} mm", width, height)};
}
TextShapeError TextShapeError::text_too_long(std::size_t chars) {
    return {Kind::TextTooLong, fmt::format("text is too long: {} chars (max {})", chars, kMaxTextChars)};
}
TextShapeError TextShapeError::font_system_unavailable() {
    return {Kind::FontSystemUnavailable, "font system is unavailable"};
}

// These strings are separate from the messages, so wording can change without changing a code. The
// return after the switch covers a value outside the listed kinds.
std::string_view TextShapeError::code() const {
    switch (kind_) {
        case Kind::UnknownFont: return "unknown_font";
        case Kind::InvalidFontSize: return "invalid_font_size";
        case Kind::InvalidLineHeight: return "invalid_line_height";
        case Kind::InvalidLetterSpacing: return "invalid_letter_spacing";
        case Kind::InvalidBox: return "invalid_box";
        case Kind::TextTooLong: return "text_too_long";
        case Kind::FontSystemUnavailable: return "font_system_unavailable";
    }
    return "font_system_unavailable";
}

std::string TextShapeError::reply_text() const { return fmt::format("{}: {}", code(), message_); }

// ---- layout ----

float round_mm(float value) {
    // Infinity and NaN become 0, and other values go to the nearest thousandth: 1.2346 gives
    // 1.235. A small negative such as -0.0002 rounds to negative zero, which the last line turns
    // into plain zero.
    if (!std::isfinite(value)) return 0.0f;
    const float rounded = std::round(value * 1000.0f) / 1000.0f;
    return rounded == 0.0f ? 0.0f : rounded;
}

std::expected<void, TextShapeError> check_box(float w, float h) {
    if (!(std::isfinite(w) && w > 0 && std::isfinite(h) && h > 0))
        return std::unexpected(TextShapeError::invalid_box(w, h));
    return {};
}

// Checks run from cheap to costly, and the first failure is returned. Empty text succeeds with no
// lines and without a font system, but only after the style, the font id and the length have
// passed. The box width is optional; without it nothing wraps or shifts.
std::expected<TextLayout, TextShapeError> layout_text_and_draw(std::string_view content, const TextStyleMm& style,
                                                               std::optional<float> box_width_mm,
                                                               const std::optional<std::string>& language,
                                                               const DrawLayout& draw) {
    const auto within = [](float v, float lo, float hi) { return std::isfinite(v) && v >= lo && v <= hi; };
    if (!within(style.font_size_pt, kMinFontSizePt, kMaxFontSizePt))
        return std::unexpected(TextShapeError::invalid_font_size(style.font_size_pt));
    if (!within(style.line_height, kMinLineHeight, kMaxLineHeight))
        return std::unexpected(TextShapeError::invalid_line_height(style.line_height));
    if (!within(style.letter_spacing_em, kMinLetterSpacingEm, kMaxLetterSpacingEm))
        return std::unexpected(TextShapeError::invalid_letter_spacing(style.letter_spacing_em));
    auto resolved = resolve(style.font_family_id);
    if (!resolved) return std::unexpected(TextShapeError::unknown_font(style.font_family_id));
    const std::string text = normalise_line_breaks(content);
    const std::size_t chars = text::count_code_points(text);
    if (chars > kMaxTextChars) return std::unexpected(TextShapeError::text_too_long(chars));

    TextLayout layout;
    layout.font_family_id = resolved->id;
    layout.fell_back = resolved->fell_back;
    if (text.empty()) return layout;
    if (!resolved->font_system) return std::unexpected(TextShapeError::font_system_unavailable());
    FontSystem& system = *resolved->font_system;
    // Held until the function returns, so setting the language, matching, shaping and the draw
    // callback all see one unchanged state of the shared font system.
    const std::lock_guard lock(system.mutex());

    // With a size of 4 mm, a line height of 1.5 gives 6 mm and a letter spacing of 0.05 em gives
    // 0.2 mm.
    const float size_mm = style.font_size_pt * kMmPerPt;
    const float line_height_mm = style.line_height * size_mm;
    const float spacing_mm = size_mm * style.letter_spacing_em;
    layout.font_size_mm = size_mm;
    system.set_language(language);
    // Any weight outside these five falls back to 400 and not to the nearest one, so 800 is
    // matched as 400.
    const std::uint16_t weight = (style.weight == 300 || style.weight == 400 || style.weight == 500 ||
                                  style.weight == 600 || style.weight == 700)
                                     ? style.weight
                                     : 400;
    const FontFace* primary = system.match(resolved->family_name, weight, style.italic);
    if (primary == nullptr) return std::unexpected(TextShapeError::font_system_unavailable());

    thread_local std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(),
                                                                                   &hb_buffer_destroy);
    std::unordered_map<UChar32, const FontFace*> fallback;
    // The initialisers follow the field order of Context. The wrap width gets one extra letter
    // spacing because every advance includes one while the last is not ink: three glyphs of 3 mm
    // with 1 mm spacing advance 12 but fill a box of 11. The floor of 0.1 keeps the limit positive
    // when negative spacing exceeds the box.
    const Context ctx{system,
                      &fallback,
                      primary,
                      size_mm,
                      line_height_mm,
                      spacing_mm,
                      box_width_mm ? std::optional<float>(std::max(*box_width_mm + spacing_mm, 0.1f)) : std::nullopt,
                      style.italic,
                      language ? hb_language_from_string(language->c_str(), -1) : HB_LANGUAGE_INVALID,
                      language,
                      buffer.get()};
    const Extents primary_extents = extents_of(*primary, size_mm);
    // Per face of this layout: its extents and whether it belongs to another family.
    struct FaceFacts {
        Extents extents;
        bool other_family = false;
    };
    std::unordered_map<const FontFace*, FaceFacts> facts;
    const auto facts_of = [&](const FontFace* face) -> const FaceFacts& {
        // Each face is measured and looked up once per layout. References into an unordered_map
        // survive later insertions, so returning one is fine. A face whose family is unknown does
        // not count as foreign.
        auto [it, added] = facts.try_emplace(face);
        if (added) {
            it->second.extents = extents_of(*face, size_mm);
            const auto family = face_family(system, face->key);
            it->second.other_family = family && family->id != resolved->id;
        }
        return it->second;
    };

    std::size_t line_index = 0;
    std::size_t para_start = 0;
    while (true) {
        // A trailing newline leaves an empty last paragraph, so "a\n" gives two lines.
        const std::size_t newline = text.find('\n', para_start);
        const std::string_view para = std::string_view(text).substr(
            para_start, newline == std::string::npos ? std::string::npos : newline - para_start);
        std::vector<std::uint8_t> levels;
        bool rtl = false;
        const std::vector<Glyph> glyphs = shape_paragraph(ctx, para, levels, rtl);
        for (const LineRange& range : break_lines(ctx, para, glyphs)) {
            const float top = float(line_index) * line_height_mm;
            ++line_index;
            // A line with glyphs starts from zero and grows to the largest ascent and descent
            // among its faces; an empty one uses the primary face so that its baseline still has a
            // sensible place.
            Extents ext = range.end > range.begin ? Extents{} : primary_extents;
            float width = 0;
            std::uint32_t min_start = std::numeric_limits<std::uint32_t>::max(), max_end = 0;
            for (std::size_t i = range.begin; i < range.end; ++i) {
                const Glyph& g = glyphs[i];
                const FaceFacts& face_facts = facts_of(g.face);
                const Extents& e = face_facts.extents;
                ext.ascent = std::max(ext.ascent, e.ascent);
                ext.descent = std::max(ext.descent, e.descent);
                if (i < range.width_end) width += g.advance;
                min_start = std::min(min_start, g.start);
                max_end = std::max(max_end, g.end);
                // Diagnosis.
                if (g.end < g.start || g.end > para.size() || !is_char_boundary(para, g.start) ||
                    !is_char_boundary(para, g.end))
                    continue;
                const std::string_view cluster = para.substr(g.start, g.end - g.start);
                // Glyph 0 is the font's "not defined" glyph. It is tested first, so a glyph is
                // reported as missing or substituted, not both.
                if (g.id == 0) {
                    add_once(layout.missing_chars, cluster);
                } else if (face_facts.other_family) {
                    add_once(layout.substituted_chars, cluster);
                }
            }
            const bool has_glyphs = range.end > range.begin;
            // The spacing after the last counted glyph is not ink, and alignment uses the width
            // without it.
            const float ink = has_glyphs ? width - spacing_mm : 0.0f;
            float x = 0;
            if (box_width_mm && style.align != domain::album::TextAlign::Left) {
                // In a box of 100 with 40 of ink, centring gives 30 and the other branch 60. A
                // line wider than the box would start at a negative position and is moved to 0.
                x = style.align == domain::album::TextAlign::Center ? (*box_width_mm - ink) * 0.5f
                                                                    : (*box_width_mm - ink);
                if (!(x > 0)) x = 0;
            }
            // The space left over from the line height is split evenly above and below. A height
            // of 6 with ascent 4 and descent 1 puts the baseline 4.5 below the top. If the font is
            // taller than the line, the share is negative and neighbouring lines can overlap.
            const float baseline = top + (line_height_mm - (ext.ascent + ext.descent)) / 2 + ext.ascent;
            ShapedLineMm line;
            if (has_glyphs && max_end > min_start && max_end <= para.size())
                line.text = std::string(para.substr(min_start, max_end - min_start));
            line.x_mm = round_mm(x);
            line.baseline_y_mm = round_mm(baseline);
            line.advance_width_mm = round_mm(width);
            line.ink_width_mm = round_mm(ink);
            line.rtl = rtl;
            // A view into the stored line, valid only until the next line is appended, since
            // growing the vector may move the string. It is used within this pass alone.
            const std::string_view line_text = layout.lines.emplace_back(std::move(line)).text;

            // Visual order: runs of one level, reordered by the bidi rule.
            std::vector<PlacedGlyph> placed;
            if (has_glyphs) {
                std::vector<std::pair<std::size_t, std::size_t>> runs;
                std::vector<UBiDiLevel> run_levels;
                for (std::size_t i = range.begin; i < range.end;) {
                    std::size_t j = i;
                    while (j < range.end && glyphs[j].level == glyphs[i].level) ++j;
                    runs.emplace_back(i, j);
                    run_levels.push_back(glyphs[i].level);
                    i = j;
                }
                std::vector<std::int32_t> order(runs.size());
                // Fills order with run indices from left to right. Levels 0, 1, 0 keep the order
                // 0, 1, 2, while 1, 2, 1 become 2, 1, 0.
                ubidi_reorderVisual(run_levels.data(), std::int32_t(runs.size()), order.data());
                float pen = 0;
                for (const std::int32_t r : order) {
                    const auto [b, e] = runs[std::size_t(r)];
                    const bool reversed = (run_levels[std::size_t(r)] & 1) != 0;
                    for (std::size_t k = 0; k < e - b; ++k) {
                        // The order above arranges whole runs; the glyphs inside an odd-level run
                        // still need reversing. Offsets shift only the drawn position, and the pen
                        // moves by advances alone. The last member is true when italic was asked
                        // for and the chosen face is upright.
                        const Glyph& g = glyphs[reversed ? e - 1 - k : b + k];
                        PlacedGlyph& glyph = placed.emplace_back(
                            PlacedGlyph{g.face, g.id, pen + g.x_offset, g.y_offset, style.italic && !g.face->italic});
                        if (!line_text.empty() && g.start >= min_start && g.end >= g.start) {
                            // Rebased from the paragraph to the line's own text: a cluster at 12
                            // to 14 on a line starting at 10 becomes 2 to 4.
                            glyph.cluster_start = g.start - min_start;
                            glyph.cluster_end = g.end - min_start;
                        }
                        pen += g.advance;
                    }
                }
            }
            // Pushed for empty lines as well, so glyphs and lines share the same index.
            layout.glyphs.push_back(std::move(placed));
        }
        if (newline == std::string::npos) break;
        para_start = newline + 1;
    }
    if (line_index > 0) layout.total_height_mm = float(line_index - 1) * line_height_mm + line_height_mm;
    // Runs while the font lock is still held and after the layout is complete. layout_text passes
    // a null callback, which skips this.
    if (draw) draw(layout, system);
    return layout;
}

std::expected<TextLayout, TextShapeError> layout_text(std::string_view content, const TextStyleMm& style,
                                                      std::optional<float> box_width_mm,
                                                      const std::optional<std::string>& language) {
    return layout_text_and_draw(content, style, box_width_mm, language, nullptr);
}

// Lays out without a width, so the line count follows the newlines and the widest ink width is the
// natural width of the text. Empty text measures as zero lines with no height.
std::expected<TextMeasure, TextShapeError> measure_text_in(std::string_view content, const TextStyleMm& style,
                                                           const std::optional<std::string>& language) {
    auto layout = layout_text(content, style, std::nullopt, language);
    if (!layout) return std::unexpected(std::move(layout.error()));
    TextMeasure measure{std::uint32_t(layout->lines.size()), round_mm(layout->total_height_mm), 0.0f};
    for (const ShapedLineMm& line : layout->lines)
        if (line.ink_width_mm > measure.max_line_width_mm) measure.max_line_width_mm = line.ink_width_mm;
    measure.max_line_width_mm = round_mm(measure.max_line_width_mm);
    return measure;
}

std::expected<ShapedTextMm, TextShapeError> shape_text_in_box(std::string_view content, const TextStyleMm& style,
                                                              float box_width_mm, float box_height_mm,
                                                              const std::optional<std::string>& language) {
    // The layout itself does not reject a bad box, so zero, negative and non-finite sizes are
    // refused here first.
    if (auto box = check_box(box_width_mm, box_height_mm); !box) return std::unexpected(std::move(box.error()));
    auto layout = layout_text(content, style, box_width_mm, language);
    if (!layout) return std::unexpected(std::move(layout.error()));
    ShapedTextMm shaped;
    // The parts are moved out of the layout, which is discarded afterwards along with its glyphs;
    // the fields read further down are not among those moved.
    shaped.lines = std::move(layout->lines);
    shaped.font_family_id = std::move(layout->font_family_id);
    shaped.substituted_chars = std::move(layout->substituted_chars);
    shaped.missing_chars = std::move(layout->missing_chars);
    shaped.total_height_mm = round_mm(layout->total_height_mm);
    // Compares heights only. Both are rounded to 0.001 mm and half a step is allowed for float
    // noise: in a box of 20, a height of 20.0004 fits and 20.001 overflows.
    shaped.overflow = shaped.total_height_mm > round_mm(box_height_mm) + 0.0005f;
    shaped.font_missing = layout->fell_back;
    return shaped;
}

}  // namespace folio_harbor::text_engine
