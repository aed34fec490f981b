#pragma once

// The font road of one PDF document: the glyphs its text uses (absorb_glyphs), one embedded
// subset per font (plan_fonts: the face's file cut to the used glyphs with hb-subset, the
// widths from FreeType, five object numbers each) and their objects (write_fonts: Type0 with
// Identity-H, the CID font with its W array, the descriptor, the font file and a ToUnicode
// CMap). The subset's glyph ids are the character ids of the text drawn.

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "export_engine/export_error.hpp"
#include "export_engine/pdf/pdf_writer.hpp"
#include "text_engine/font_system.hpp"

namespace folio_harbor::export_engine::pdf {

struct FontKey {
    std::string family;
    std::uint16_t weight = 400;  // 400 or 700
    bool italic = false;
    std::uint32_t face = 0;  // the text engine's face: the file the glyph ids belong to

    auto operator<=>(const FontKey&) const = default;
};

// One glyph of laid-out text, positioned on the page (points, no margin, rounded to 0.001).
struct PdfGlyph {
    // The characters it stands for: its cluster's text when it is the cluster's only glyph
    // (a ligature stands for all its letters), else the face's character for it; empty when
    // unknown.
    std::string text;
    // On the first glyph of a cluster of several glyphs: the cluster's text and its number of
    // glyphs, so that the drawing marks them as one span that reads as that text.
    std::string actual_text;
    std::uint16_t span_glyphs = 0;
    FontKey key;
    float x = 0;
    float y = 0;
    float rotation = 0;  // radians, the element's rotation negated
    std::uint16_t glyph_id = 0;
    bool italic = false;
    // The face's file (kept alive by its owner while the document is built).
    text_engine::FaceSource file;
};

struct FontUsage {
    std::set<std::uint16_t> glyphs;
    std::map<std::uint16_t, std::string> texts;  // the first text seen for each glyph
    text_engine::FaceSource file;
};
using FontUsageMap = std::map<FontKey, FontUsage>;

struct FontPlan {
    FontKey key;
    std::string subset;
    std::string post_script_name;
    std::vector<float> widths;                                   // thousandths of the em, by new glyph id
    std::string resource_name;                                   // "F1", "F2", ...
    std::unordered_map<std::uint16_t, std::uint16_t> glyph_map;  // source id -> subset id
    std::map<std::uint16_t, std::string> texts;
    std::uint32_t type0_ref = 0;
    std::uint32_t cid_font_ref = 0;
    std::uint32_t descriptor_ref = 0;
    std::uint32_t font_file_ref = 0;
    std::uint32_t to_unicode_ref = 0;
    bool is_cff = false;
};

struct FontPlans {
    std::vector<FontPlan> plans;
    std::map<FontKey, std::size_t> index;
};

void absorb_glyphs(FontUsageMap& usage, const std::vector<PdfGlyph>& glyphs);

// One plan per key, in key order, taking five object numbers each from `next`.
[[nodiscard]] std::expected<FontPlans, ExportError> plan_fonts(const FontUsageMap& usage, std::uint32_t& next);

[[nodiscard]] std::expected<void, ExportError> write_fonts(PdfWriter& writer, const FontPlans& plans);

// The six capital letters of a subset's tag, from the BLAKE3 digest of its bytes.
[[nodiscard]] std::string subset_tag(std::string_view subset);

}  // namespace folio_harbor::export_engine::pdf
