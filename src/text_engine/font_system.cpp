/*
 * Keeps the list of faces that text is laid out and drawn with. load_source and add_face each put
 * a HarfBuzz font over the source's bytes and append a face whose key is its position in faces_;
 * face and ft_face later index by that key. match narrows the list to one family and leaves the
 * pick to choose_face. FreeType faces are made later, by ft_face, and the destructor releases both
 * kinds of handle.
 */
#include "text_engine/font_system.hpp"

#include <cstdlib>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>

#include "text_engine/sfnt.hpp"

namespace folio_harbor::text_engine {

namespace {

constexpr std::uint16_t kFsSelectionItalic = 1u << 0;

// A HarfBuzz font over the bytes (not copied), at a scale of one unit per font unit.
hb_font_t* make_hb_font(std::string_view bytes, std::uint32_t index, std::uint32_t& upem) {
    // The blob only points at the bytes, so they must outlive the font; load_source and add_face
    // see to that by storing the FaceSource, with its owner, in the face.
    hb_blob_t* blob =
        hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, index);
    hb_blob_destroy(blob);
    upem = hb_face_get_upem(face);
    // HarfBuzz returns an empty face, not null, for data it cannot read, so zero glyphs is the
    // sign of failure.
    if (hb_face_get_glyph_count(face) == 0 || upem == 0) {
        hb_face_destroy(face);
        return nullptr;
    }
    hb_font_t* font = hb_font_create(face);
    // The font holds its own reference to the face, as the face does to the blob, so the local
    // references can go at once.
    hb_face_destroy(face);
    hb_font_set_scale(font, int(upem), int(upem));
    return font;
}

std::string post_script_of(std::string_view bytes, std::uint32_t index) {
    const auto table = sfnt::find_table(bytes, index, sfnt::tag("name"));
    if (!table) return {};
    for (const auto& record : sfnt::name_records(*table)) {
        if (record.name_id != 6) continue;
        if (auto text = sfnt::decode_name(record)) return *text;
    }
    return {};
}

}  // namespace

std::optional<std::size_t> choose_face(const std::vector<FaceTraits>& faces, std::uint16_t weight, bool italic) {
    // The first italic face wins whatever its weight. With none, the request falls through to the
    // weight rules, which do not look at slant.
    if (italic) {
        for (std::size_t i = 0; i < faces.size(); ++i)
            if (faces[i].italic) return i;
    }
    const int target = weight < 600 ? 400 : 700;
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (faces[i].weight == target) return i;
    std::optional<std::size_t> best;
    long best_key = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const int w = faces[i].weight;
        // Doubling the distance leaves room for the tie-break: for target 400, weight 300 gives
        // 200 and 500 gives 201, so the lighter wins, while 450 gives 101 and beats both.
        const long key = 2L * std::abs(w - target) + (w > target ? 1 : 0);
        if (!best || key < best_key) {
            best = i;
            best_key = key;
        }
    }
    return best;
}

FontSystem::FontSystem() { FT_Init_FreeType(&ft_library_); }

FontSystem::~FontSystem() {
    // FontFace has no destructor, so its raw handles are released here: FreeType faces before
    // their library, and both while the members that own the bytes are still alive.
    for (auto& face : faces_) {
        if (face->hb != nullptr) hb_font_destroy(face->hb);
        if (face->ft != nullptr) FT_Done_Face(face->ft);
    }
    if (ft_library_ != nullptr) FT_Done_FreeType(ft_library_);
}

std::size_t FontSystem::load_source(const FaceSource& source) {
    std::size_t added = 0;
    const std::uint32_t count = sfnt::face_count(source.bytes);
    for (std::uint32_t index = 0; index < count; ++index) {
        auto face = std::make_unique<FontFace>();
        face->hb = make_hb_font(source.bytes, index, face->units_per_em);
        if (face->hb == nullptr) continue;
        std::optional<std::string> family = sfnt::family_name(source.bytes, index, 16);
        if (!family) family = sfnt::family_name(source.bytes, index, 1);
        if (!family) {
            // Dropping the unique_ptr would not release the HarfBuzz font, so a face without a
            // usable name gives it back by hand.
            hb_font_destroy(face->hb);
            continue;
        }
        face->family_names.push_back(*family);
        if (const auto os2 = sfnt::os2(source.bytes, index)) {
            face->weight = os2->weight_class;
            face->italic = (os2->fs_selection & kFsSelectionItalic) != 0;
        }
        face->post_script_name = post_script_of(source.bytes, index);
        face->source = source;
        face->face_index = index;
        // Taken before the push, so it equals the index the face is about to get. Removing or
        // reordering faces would break face and ft_face.
        face->key = static_cast<std::uint32_t>(faces_.size());
        faces_.push_back(std::move(face));
        ++added;
    }
    return added;
}

bool FontSystem::add_face(const ExtraFace& extra) {
    auto face = std::make_unique<FontFace>();
    face->hb = make_hb_font(extra.source.bytes, 0, face->units_per_em);
    if (face->hb == nullptr) return false;
    face->family_names.push_back(extra.family);
    face->post_script_name = post_script_of(extra.source.bytes, 0);
    face->weight = extra.weight;
    face->source = extra.source;
    face->key = static_cast<std::uint32_t>(faces_.size());
    faces_.push_back(std::move(face));
    return true;
}

const FontFace* FontSystem::face(std::uint32_t key) const { return key < faces_.size() ? faces_[key].get() : nullptr; }

const FontFace* FontSystem::match(std::string_view family, std::uint16_t weight, bool italic) const {
    std::vector<const FontFace*> candidates;
    // Filled in step with candidates, so the index from choose_face fits both lists.
    std::vector<FaceTraits> traits;
    for (const auto& face : faces_) {
        if (!face->family_names.empty() && face->family_names.front() == family) {
            candidates.push_back(face.get());
            traits.push_back({face->weight, face->italic});
        }
    }
    const auto chosen = choose_face(traits, weight, italic);
    return chosen ? candidates[*chosen] : nullptr;
}

FT_FaceRec_* FontSystem::ft_face(const FontFace& face) {
    // The caller's face is const, so the cached handle is reached through its key; the face must
    // belong to this system. A failed load leaves the slot null and is tried again on the next
    // call.
    auto& slot = faces_[face.key]->ft;
    if (slot == nullptr && ft_library_ != nullptr) {
        FT_Face made = nullptr;
        if (FT_New_Memory_Face(ft_library_, reinterpret_cast<const FT_Byte*>(face.source.bytes.data()),
                               static_cast<FT_Long>(face.source.bytes.size()), FT_Long(face.face_index), &made) == 0) {
            slot = made;
        }
    }
    return slot;
}

}  // namespace folio_harbor::text_engine
