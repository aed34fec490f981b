/*
 * Builds the embedded fonts of a PDF from the glyphs its text uses. Usage is gathered first,
 * because a subset can be cut only when its glyphs are known: absorb_glyphs fills a map per font,
 * plan_fonts turns that map into subsets, widths and reserved object numbers, and write_fonts
 * emits the objects under those numbers. HarfBuzz cuts the subsets and FreeType measures both the
 * source files and the results. Glyph ids change on the way, so each plan carries the map from
 * source ids to subset ids that the widths and the text mapping go through. The font files must
 * stay alive until planning is done.
 */
#include "export_engine/pdf/fonts.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-subset.h>
#include <hb.h>

#include "export_engine/pdf/layers.hpp"
#include "platform/blake3_hash.hpp"
#include "text/utf8.hpp"
#include "text_engine/fonts.hpp"
#include "text_engine/sfnt.hpp"

namespace folio_harbor::export_engine::pdf {

namespace {

// FreeType faces over bytes that outlive them.
class FtFace {
public:
    // A failure of either step leaves face_ null, which callers must test through get(). FreeType
    // reads the bytes in place and makes no copy of them.
    explicit FtFace(std::string_view bytes) {
        if (FT_Init_FreeType(&library_) != 0) return;
        if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes.data()),
                               static_cast<FT_Long>(bytes.size()), 0, &face_) != 0)
            face_ = nullptr;
    }
    // The face goes before its library: FT_Done_FreeType also destroys the faces still open, so
    // the other order would release the face twice.
    ~FtFace() {
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    // A copy would hold the same two handles and release them a second time.
    FtFace(const FtFace&) = delete;
    FtFace& operator=(const FtFace&) = delete;
    [[nodiscard]] FT_Face get() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// One deleter for the four HarfBuzz types, the overload chosen by the pointer. Each call gives
// back one reference, so a blob that a face still refers to lives on until the face is gone too.
struct HbDestroy {
    void operator()(hb_blob_t* b) const { hb_blob_destroy(b); }
    void operator()(hb_face_t* f) const { hb_face_destroy(f); }
    void operator()(hb_subset_input_t* i) const { hb_subset_input_destroy(i); }
    void operator()(hb_subset_plan_t* p) const { hb_subset_plan_destroy(p); }
};
template <class T>
using HbPtr = std::unique_ptr<T, HbDestroy>;

// The map runs from the source font's glyph ids to those in bytes; a glyph that was cut has no
// entry.
struct Subset {
    std::string bytes;
    std::unordered_map<std::uint16_t, std::uint16_t> map;
};

// Glyph 0 and the used glyphs; hb-subset numbers them in that order, and composite glyphs
// may bring their components, so the map is read back from the plan.
std::expected<Subset, std::string> subset_font(std::string_view file, const std::set<std::uint16_t>& glyphs) {
    // Read-only mode without a destroy callback makes the blob borrow the file's bytes, so they
    // must outlive the objects built on it here.
    HbPtr<hb_blob_t> blob(
        hb_blob_create(file.data(), static_cast<unsigned>(file.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr));
    HbPtr<hb_face_t> face(hb_face_create(blob.get(), 0));
    HbPtr<hb_subset_input_t> input(hb_subset_input_create_or_fail());
    if (!input) return std::unexpected("the subsetter could not start");
    // The set belongs to the input object and must not be destroyed separately.
    hb_set_t* set = hb_subset_input_glyph_set(input.get());
    hb_set_add(set, 0);
    for (const std::uint16_t g : glyphs) hb_set_add(set, g);
    HbPtr<hb_subset_plan_t> plan(hb_subset_plan_create_or_fail(face.get(), input.get()));
    if (!plan) return std::unexpected("the font cannot be subset");
    Subset out;
    // The map belongs to the plan, so it is copied out while the plan is alive. With glyphs 5 and
    // 9 used and no components added, 0, 5 and 9 become 0, 1 and 2.
    const hb_map_t* mapping = hb_subset_plan_old_to_new_glyph_mapping(plan.get());
    // Glyph ids are kept in 16 bits, so 65535 is the last one looked at.
    const unsigned glyph_count = std::min(hb_face_get_glyph_count(face.get()), 65536U);
    for (hb_codepoint_t old_id = 0; old_id < glyph_count; ++old_id) {
        const hb_codepoint_t new_id = hb_map_get(mapping, old_id);
        // Glyphs outside the subset come back as HB_MAP_VALUE_INVALID and get no entry.
        if (new_id != HB_MAP_VALUE_INVALID && new_id <= 0xFFFF) {
            out.map.emplace(static_cast<std::uint16_t>(old_id), static_cast<std::uint16_t>(new_id));
        }
    }
    HbPtr<hb_face_t> result(hb_subset_plan_execute_or_fail(plan.get()));
    if (!result) return std::unexpected("the subset could not be written");
    HbPtr<hb_blob_t> bytes(hb_face_reference_blob(result.get()));
    unsigned length = 0;
    const char* data = hb_blob_get_data(bytes.get(), &length);
    if (data == nullptr || length == 0) return std::unexpected("the subset is empty");
    // The data belongs to the blob, which is released on return, hence the copy.
    out.bytes.assign(data, length);
    return out;
}

// Font units to thousandths of the em, with scale being 1000 / units per em: in an em of 2048
// units, 1024 becomes 500.
float thousandths(FT_Pos value, float scale) { return static_cast<float>(value) * scale; }

// A bfchar line needs a target, so text that yields no UTF-16 is written as FFFD, the replacement
// character.
std::string utf16_hex(std::string_view utf8) {
    std::string out;
    append_utf16be_hex(out, utf8);
    return out.empty() ? "FFFD" : out;
}

// The CMap that lets a reader turn the drawn character ids back into text. plan.texts is keyed by
// source id while the page shows subset ids, so each entry is translated through glyph_map.
std::string to_unicode_cmap(const FontPlan& plan) {
    std::vector<std::pair<std::uint16_t, std::string>> entries;
    for (const auto& [source, text] : plan.texts) {
        // Glyph 0 (.notdef) stands for every character the font lacks: it reads as no text,
        // never as the first of them that was seen.
        if (source == 0) continue;
        const auto found = plan.glyph_map.find(source);
        if (found != plan.glyph_map.end()) entries.emplace_back(found->second, utf16_hex(text));
    }
    // The codespace covers all two-byte codes, matching the Identity-H encoding of the Type0 font.
    std::string out =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Custom def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A bfchar block may hold at most 100 entries, so 250 of them go out as blocks of 100, 100 and
    // 50. Without entries no block is written.
    for (std::size_t start = 0; start < entries.size(); start += 100) {
        const std::size_t end = std::min(entries.size(), start + 100);
        out += fmt::format("{} beginbfchar\n", end - start);
        for (std::size_t i = start; i < end; ++i)
            out += fmt::format("<{:04X}> <{}>\n", entries[i].first, entries[i].second);
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
    return out;
}

// A view without a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// The tag depends on the bytes alone, so equal subsets get equal tags. Each of the first six
// digest bytes gives a letter by its remainder: 27 % 26 is 1, a B.
std::string subset_tag(std::string_view subset) {
    const auto digest = platform::blake3_digest(subset);
    std::string tag;
    for (int i = 0; i < 6; ++i) tag += static_cast<char>('A' + digest[static_cast<std::size_t>(i)] % 26);
    return tag;
}

void absorb_glyphs(FontUsageMap& usage, const std::vector<PdfGlyph>& glyphs) {
    for (const PdfGlyph& glyph : glyphs) {
        FontKey key = glyph.key;
        // Weights fold into two, so 500 is filed under 400 and 600 under 700. The face stays in
        // the key, which keeps glyph ids of different files apart.
        key.weight = key.weight >= 600 ? 700 : 400;
        FontUsage& entry = usage[key];
        // The first glyph that brings bytes settles the file for its key; later ones add only ids
        // and texts.
        if (entry.file.bytes.empty()) entry.file = glyph.file;
        entry.glyphs.insert(glyph.glyph_id);
        entry.texts.emplace(glyph.glyph_id, glyph.text);
    }
}

// The map's order fixes resource names and object numbers, so the same usage gives the same
// numbering. The first font that fails ends the planning, and next then stays advanced past the
// fonts already planned.
std::expected<FontPlans, ExportError> plan_fonts(const FontUsageMap& usage, std::uint32_t& next) {
    FontPlans out;
    std::size_t position = 0;
    for (const auto& [key, use] : usage) {
        if (use.file.bytes.empty())
            return std::unexpected(ExportError::pdf("font family is not available: " + key.family));
        const std::string_view file = use.file.bytes;
        // Only a stated fsType that forbids embedding stops here; a font without an OS/2 table or
        // that field goes on.
        if (const auto os2 = text_engine::sfnt::os2(file, 0);
            os2 && os2->fs_type && !text_engine::sfnt::fs_type_permits_embedding(*os2->fs_type)) {
            std::string name = key.family;
            // The message shows the name after the 7 characters of the prefix: "system:Foo" is
            // reported as "Foo".
            if (const auto cut = name.find("system:"); cut != std::string::npos) name = name.substr(cut + 7);
            return std::unexpected(ExportError::font_not_embeddable(name));
        }
        const FtFace source(file);
        if (source.get() == nullptr) {
            return std::unexpected(ExportError::pdf("invalid font " + key.family + ": the font file does not parse"));
        }
        auto subset = subset_font(file, use.glyphs);
        if (!subset) return std::unexpected(ExportError::pdf("font subset failed: " + subset.error()));
        FontPlan plan;
        plan.key = key;
        plan.glyph_map = std::move(subset->map);
        plan.subset = std::move(subset->bytes);
        // An em size of 0 counts as 1000, which avoids a division by zero. With 2048 units per em,
        // an advance of 1229 becomes 600.1 and is rounded to 600.
        const float per_unit =
            1000.0F / static_cast<float>(source.get()->units_per_EM == 0 ? 1000 : source.get()->units_per_EM);
        // The map is unordered, so the array grows whenever a higher subset id turns up, and gaps
        // hold 0 until their glyph is visited. Glyphs are loaded by source id but stored by subset
        // id.
        for (const auto& [old_id, new_id] : plan.glyph_map) {
            if (plan.widths.size() <= new_id) plan.widths.resize(std::size_t{new_id} + 1, 0.0F);
            float advance = 0;
            // FT_LOAD_NO_SCALE gives the advance in font units, independent of any pixel size. A
            // glyph that does not load keeps a width of 0.
            if (FT_Load_Glyph(source.get(), old_id, FT_LOAD_NO_SCALE) == 0) {
                advance = static_cast<float>(source.get()->glyph->metrics.horiAdvance);
            }
            plan.widths[new_id] = std::round(advance * per_unit);
        }
        plan.post_script_name = text_engine::post_script_name(file).value_or("CorvaneFont");
        plan.resource_name = fmt::format("F{}", position + 1);
        plan.is_cff = text_engine::sfnt::find_table(file, 0, text_engine::sfnt::tag("CFF ")).has_value();
        plan.texts = use.texts;
        // Five numbers in a row: with next at 20 the font takes 20 to 24 and next becomes 25.
        // write_fonts must write all five.
        plan.type0_ref = next;
        plan.cid_font_ref = next + 1;
        plan.descriptor_ref = next + 2;
        plan.font_file_ref = next + 3;
        plan.to_unicode_ref = next + 4;
        next += 5;
        // The position is recorded just before the plan is appended, so it is the plan's index in
        // out.plans.
        out.index.emplace(key, position);
        out.plans.push_back(std::move(plan));
        ++position;
    }
    return out;
}

// Emits five objects per plan in the order of their numbers and stops at the first error, leaving
// the earlier ones already handed to the writer.
std::expected<void, ExportError> write_fonts(PdfWriter& writer, const FontPlans& plans) {
    for (const FontPlan& plan : plans.plans) {
        // The three dictionaries that name the font must agree, so the tagged name is built once.
        const std::string base = subset_tag(plan.subset) + "+" + plan.post_script_name;
        PdfDict type0;
        type0.name("Type", "Font")
            .name("Subtype", "Type0")
            .name("BaseFont", base)
            .name("Encoding", "Identity-H")
            .raw("DescendantFonts", "[" + reference(plan.cid_font_ref) + "]")
            .reference("ToUnicode", plan.to_unicode_ref);
        if (auto r = writer.object(plan.type0_ref, type0); !r) return r;

        auto widths = real_array(plan.widths);
        if (!widths) return std::unexpected(ExportError::pdf("a number in the document is not finite"));
        PdfDict cid;
        cid.name("Type", "Font")
            .name("Subtype", plan.is_cff ? "CIDFontType0" : "CIDFontType2")
            .name("BaseFont", base)
            .raw("CIDSystemInfo", "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>")
            .reference("FontDescriptor", plan.descriptor_ref);
        // CIDToGIDMap applies to TrueType outlines only; Identity makes the character id the
        // subset's glyph id.
        if (!plan.is_cff) cid.name("CIDToGIDMap", "Identity");
        // W starts at character id 0, so the index in plan.widths is the id itself. Ids past its
        // end fall back to 1000.
        cid.raw("W", "[0 " + *widths + "]").integer("DW", 1000);
        if (auto r = writer.object(plan.cid_font_ref, cid); !r) return r;

        // The subset is parsed again, so the descriptor's box and heights come from the font that
        // is embedded, not from its source.
        const FtFace subset(plan.subset);
        if (subset.get() == nullptr) {
            return std::unexpected(ExportError::pdf("invalid subset font: the subset does not parse"));
        }
        const FT_Face face = subset.get();
        const float scale = 1000.0F / static_cast<float>(face->units_per_EM == 0 ? 1000 : face->units_per_EM);
        // sCapHeight exists only from version 2 of the OS/2 table on; older fonts use the ascender
        // instead.
        float cap_height = thousandths(face->ascender, scale);
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
            os2 != nullptr && os2->version >= 2) {
            cap_height = static_cast<float>(os2->sCapHeight) * scale;
        }
        const float bbox[] = {thousandths(face->bbox.xMin, scale), thousandths(face->bbox.yMin, scale),
                              thousandths(face->bbox.xMax, scale), thousandths(face->bbox.yMax, scale)};
        // Flags 4 marks the font as symbolic and 68 adds the italic bit, 64. The italic angle and
        // StemV are fixed values, not measured from the font.
        PdfDict descriptor;
        descriptor.name("Type", "FontDescriptor")
            .name("FontName", base)
            .integer("Flags", plan.key.italic ? 68 : 4)
            .reals("FontBBox", bbox)
            .integer("ItalicAngle", plan.key.italic ? -14 : 0)
            .real("Ascent", thousandths(face->ascender, scale))
            .real("Descent", thousandths(face->descender, scale))
            .real("CapHeight", cap_height)
            .integer("StemV", 80)
            .reference(plan.is_cff ? "FontFile3" : "FontFile2", plan.font_file_ref);
        if (auto r = writer.object(plan.descriptor_ref, descriptor); !r) return r;

        std::string_view program = plan.subset;
        // FontFile3 with CIDFontType0C holds the bare CFF table, while FontFile2 takes the whole
        // TrueType file.
        if (plan.is_cff) {
            const auto table = text_engine::sfnt::find_table(plan.subset, 0, text_engine::sfnt::tag("CFF "));
            if (!table) return std::unexpected(ExportError::pdf("subset font has no CFF table"));
            program = *table;
        }
        auto compressed = zlib(bytes_of(program));
        if (!compressed) return std::unexpected(std::move(compressed.error()));
        PdfDict file_dict;
        file_dict.name("Filter", "FlateDecode");
        if (plan.is_cff) file_dict.name("Subtype", "CIDFontType0C");
        if (auto r = writer.stream(plan.font_file_ref, file_dict, *compressed); !r) return r;

        // The CMap string is a temporary that lives until the end of this statement, long enough
        // for the span over it.
        auto cmap = zlib(bytes_of(to_unicode_cmap(plan)));
        if (!cmap) return std::unexpected(std::move(cmap.error()));
        PdfDict cmap_dict;
        cmap_dict.name("Filter", "FlateDecode");
        if (auto r = writer.stream(plan.to_unicode_ref, cmap_dict, *cmap); !r) return r;
    }
    return {};
}

}  // namespace folio_harbor::export_engine::pdf
