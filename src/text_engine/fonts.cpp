/*
 * Answers questions about the fonts built into the program: which families there are, which file
 * serves a weight and slant, and which font system to lay text out with. The manifest, parsed once
 * from the embedded JSON, maps family ids to file names, and the kCarried table maps those names
 * to bytes in the program image. Ids with the system prefix go to loaded first instead. resolve
 * gives layout a font system and family name, while face_bytes gives the raw file; both carried
 * paths rest on choose_face, so the two agree on the face as long as the manifest and the files'
 * own tables describe the same weights.
 */
#include "text_engine/fonts.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>

#include <hb.h>

#include "text_engine/sfnt.hpp"
#include "text_engine/system_fonts.hpp"

// The carried files and fonts.json, assembled into the program image in table order.
#define CORVANE_CARRIED(n) extern "C" const char corvane_carried_##n[], corvane_carried_##n##_end[];
// Each number declares a start symbol and an end symbol, and the same number is used again in
// kCarried, so the numbering here, in that table and in the build list must change together.
CORVANE_CARRIED(0)
CORVANE_CARRIED(1)
CORVANE_CARRIED(2)
CORVANE_CARRIED(3)
CORVANE_CARRIED(4)
CORVANE_CARRIED(5)
CORVANE_CARRIED(6)
CORVANE_CARRIED(7)
CORVANE_CARRIED(8)
CORVANE_CARRIED(9)
CORVANE_CARRIED(10)
CORVANE_CARRIED(11)
CORVANE_CARRIED(12)
CORVANE_CARRIED(13)
CORVANE_CARRIED(14)
CORVANE_CARRIED(15)
CORVANE_CARRIED(16)
CORVANE_CARRIED(17)
CORVANE_CARRIED(18)
CORVANE_CARRIED(19)
CORVANE_CARRIED(20)
CORVANE_CARRIED(21)
CORVANE_CARRIED(22)
#undef CORVANE_CARRIED

namespace folio_harbor::text_engine {

namespace {

// A named stretch of the program image. The end pointer is one past the last byte, so the length
// is the difference of the two, and views from bytes() stay valid for the whole run.
struct CarriedFile {
    std::string_view name;
    const char* begin;
    const char* end;
    [[nodiscard]] std::string_view bytes() const { return {begin, std::size_t(end - begin)}; }
};

#define CORVANE_ENTRY(n, file) \
    CarriedFile { file, corvane_carried_##n, corvane_carried_##n##_end }
// The order of src/text_engine/CMakeLists.txt.
const std::array kCarried{
    CORVANE_ENTRY(0, "Inter-Regular.ttf"),
    CORVANE_ENTRY(1, "Inter-Bold.ttf"),
    CORVANE_ENTRY(2, "Roboto-Regular.ttf"),
    CORVANE_ENTRY(3, "Roboto-Bold.ttf"),
    CORVANE_ENTRY(4, "OpenSans-Regular.ttf"),
    CORVANE_ENTRY(5, "OpenSans-Bold.ttf"),
    CORVANE_ENTRY(6, "Montserrat-Regular.ttf"),
    CORVANE_ENTRY(7, "Montserrat-Bold.ttf"),
    CORVANE_ENTRY(8, "SourceSerif4-Regular.ttf"),
    CORVANE_ENTRY(9, "SourceSerif4-Bold.ttf"),
    CORVANE_ENTRY(10, "CormorantGaramond-Regular.ttf"),
    CORVANE_ENTRY(11, "CormorantGaramond-Bold.ttf"),
    CORVANE_ENTRY(12, "EBGaramond-Regular.ttf"),
    CORVANE_ENTRY(13, "EBGaramond-Bold.ttf"),
    CORVANE_ENTRY(14, "CrimsonText-Regular.ttf"),
    CORVANE_ENTRY(15, "CrimsonText-Bold.ttf"),
    CORVANE_ENTRY(16, "BebasNeue-Regular.ttf"),
    CORVANE_ENTRY(17, "AbrilFatface-Regular.ttf"),
    CORVANE_ENTRY(18, "Pacifico-Regular.ttf"),
    CORVANE_ENTRY(19, "Caveat-Regular.ttf"),
    CORVANE_ENTRY(20, "Caveat-Bold.ttf"),
    CORVANE_ENTRY(21, "GreatVibes-Regular.ttf"),
};
// Kept out of kCarried, so it is neither listed by carried_file_names nor loaded as a font.
const CarriedFile kManifestFile = CORVANE_ENTRY(22, "fonts.json");
#undef CORVANE_ENTRY

// The pointer leads into the static manifest, so it stays valid after the call. Ids are compared
// exactly, and the first match wins.
const FontFamily* carried_family(std::string_view id) {
    for (const FontFamily& family : manifest().fonts)
        if (family.id == id) return &family;
    return nullptr;
}

// Answers yes only when the permission can be read: a file that does not parse, or has no OS/2
// table or one too short to reach the fs_type field at bytes 8 and 9, counts as not permitted.
bool face_permits_embedding(std::string_view bytes) {
    if (!parses_as_font(bytes)) return false;
    const auto table = sfnt::find_table(bytes, 0, sfnt::tag("OS/2"));
    if (!table || table->size() < 10) return false;
    const auto os2 = sfnt::os2(bytes, 0);
    return os2 && os2->fs_type && sfnt::fs_type_permits_embedding(*os2->fs_type);
}

}  // namespace

// The json_record overloads are told apart by their tag type. Each pairs the JSON key with the
// member it belongs to, and the list is a function-local static, so the returned reference stays
// valid.
const json::Fields<FontWeightFace>& json_record(json::Tag<FontWeightFace>) {
    static const json::Fields<FontWeightFace> fields{
        "FontWeightFace",
        json::field("weight", &FontWeightFace::weight),
        json::field("style", &FontWeightFace::style),
        json::field("file", &FontWeightFace::file),
    };
    return fields;
}

// The keys are those of fonts.json in camel case, so renaming a member is harmless but renaming a
// key means changing the document too.
const json::Fields<FontFamily>& json_record(json::Tag<FontFamily>) {
    static const json::Fields<FontFamily> fields{
        "FontFamily",
        json::field("id", &FontFamily::id),
        json::field("displayName", &FontFamily::display_name),
        json::field("family", &FontFamily::family),
        json::field("category", &FontFamily::category),
        json::field("cyrillic", &FontFamily::cyrillic),
        json::field("licenseSpdx", &FontFamily::license_spdx),
        json::field("licenseFile", &FontFamily::license_file),
        json::field("sourceUrl", &FontFamily::source_url),
        json::field("weights", &FontFamily::weights),
    };
    return fields;
}

const json::Fields<FontManifest>& json_record(json::Tag<FontManifest>) {
    static const json::Fields<FontManifest> fields{
        "FontManifest",
        json::field("packageVersion", &FontManifest::package_version),
        json::field("fonts", &FontManifest::fonts),
    };
    return fields;
}

// The outward form of a family: it has the computed fsTypeEmbeddingOk and plain weight numbers,
// and leaves out file names, the license file and the source address.
const json::Fields<FontInfo>& json_record(json::Tag<FontInfo>) {
    static const json::Fields<FontInfo> fields{
        "FontInfo",
        json::field("id", &FontInfo::id),
        json::field("displayName", &FontInfo::display_name),
        json::field("family", &FontInfo::family),
        json::field("category", &FontInfo::category),
        json::field("weights", &FontInfo::weights),
        json::field("licenseSpdx", &FontInfo::license_spdx),
        json::field("fsTypeEmbeddingOk", &FontInfo::fs_type_embedding_ok),
        json::field("cyrillic", &FontInfo::cyrillic),
    };
    return fields;
}

bool is_system_id(std::string_view id) { return id.size() >= kSystemPrefix.size() && id.starts_with(kSystemPrefix); }

const FontManifest& manifest() {
    // Initialisation of a local static runs once even when threads race to it, so later calls just
    // return the parsed value.
    static const FontManifest parsed = [] {
        auto read = json::read_from_text<FontManifest>(kManifestFile.bytes());
        if (!read) {
            std::fprintf(stderr, "bundled fonts.json must be valid and checked in: %s\n",
                         read.error().message().c_str());
            std::abort();
        }
        return std::move(*read);
    }();
    return parsed;
}

std::optional<std::string_view> bytes_for_file(std::string_view name) {
    for (const CarriedFile& file : kCarried)
        if (file.name == name) return file.bytes();
    return std::nullopt;
}

std::vector<std::string_view> carried_file_names() {
    std::vector<std::string_view> names;
    for (const CarriedFile& file : kCarried) names.push_back(file.name);
    return names;
}

std::optional<std::string_view> face_bytes(std::string_view id, std::uint16_t weight, bool italic) {
    if (is_system_id(id)) {
        // A loaded family has at most two files to offer: the bold one from weight 600 up, if
        // there is one, and otherwise the regular one. Slant plays no part. An id that does not
        // load goes on to the manifest lookup below.
        if (const LoadedFamily* family = loaded(id)) {
            if (weight >= 600 && family->bold) return std::string_view(*family->bold);
            return std::string_view(*family->regular);
        }
    }
    const FontFamily* family = carried_family(id);
    if (family == nullptr) return std::nullopt;
    std::vector<FaceTraits> traits;
    // Built in the order of family->weights, so the chosen index can be used on that list
    // directly.
    for (const FontWeightFace& face : family->weights) traits.push_back({face.weight, face.style == "italic"});
    const auto chosen = choose_face(traits, weight, italic);
    if (!chosen) return std::nullopt;
    return bytes_for_file(family->weights[*chosen].file);
}

std::optional<FaceFamily> face_family(const FontSystem& system, std::uint32_t face_key) {
    const FontFace* face = system.face(face_key);
    if (face == nullptr || face->family_names.empty()) return std::nullopt;
    const std::string& name = face->family_names.front();
    // Rounds to the two nominal weights with the same boundary choose_face uses: 500 gives 400,
    // and 600 gives 700.
    const std::uint16_t weight = face->weight >= 600 ? 700 : 400;
    // Faces of system families go by their full id as family name, as resolve also assumes, so the
    // name is already the id. Carried faces bear the manifest's family name, which has to be
    // mapped back.
    if (name.starts_with(kSystemPrefix)) return FaceFamily{name, weight};
    for (const FontFamily& family : manifest().fonts)
        if (family.family == name) return FaceFamily{family.id, weight};
    return std::nullopt;
}

std::vector<FontInfo> font_info_list() {
    std::vector<FontInfo> list;
    for (const FontFamily& family : manifest().fonts) {
        FontInfo info{family.id, family.display_name, family.family, family.category,
                      {},        family.license_spdx, true,          family.cyrillic};
        for (const FontWeightFace& face : family.weights) {
            info.weights.push_back(face.weight);
            // One face that fails settles the answer for the whole family, so the costly check is
            // skipped from then on, while the loop goes on collecting weights.
            if (!info.fs_type_embedding_ok) continue;
            const auto bytes = bytes_for_file(face.file);
            info.fs_type_embedding_ok = bytes && face_permits_embedding(*bytes);
        }
        list.push_back(std::move(info));
    }
    return list;
}

bool parses_as_font(std::string_view bytes, std::uint32_t face_index) {
    // Rules out slots the file does not have before HarfBuzz is asked; the glyph count then tells
    // a real face from the empty one it returns for unreadable data.
    if (sfnt::face_count(bytes) <= face_index) return false;
    hb_blob_t* blob =
        hb_blob_create(bytes.data(), static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, face_index);
    const bool ok = hb_face_get_glyph_count(face) > 0;
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return ok;
}

std::optional<std::string> post_script_name(std::string_view bytes) {
    if (!parses_as_font(bytes)) return std::nullopt;
    std::string name = "CorvaneFont";
    if (const auto table = sfnt::find_table(bytes, 0, sfnt::tag("name"))) {
        for (const auto& record : sfnt::name_records(*table)) {
            if (record.name_id != 6) continue;
            if (auto text = sfnt::decode_name(record)) {
                name = std::move(*text);
                break;
            }
        }
    }
    // The default name passes through the same filter unchanged. A name such as "My Font_1"
    // becomes "MyFont1", and one with no permitted character falls back to the default.
    std::string kept;
    for (char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') kept.push_back(c);
    }
    return kept.empty() ? std::string("CorvaneFont") : kept;
}

std::shared_ptr<FontSystem> build_font_system(const std::vector<ExtraFace>& extra) {
    auto system = std::make_shared<FontSystem>();
    // The image bytes need no owner. Carried files go in first, so their faces have the same keys
    // in every system built here, and extra faces get the keys after them.
    for (const CarriedFile& file : kCarried) system->load_source(FaceSource{file.bytes(), nullptr});
    for (const ExtraFace& face : extra) system->add_face(face);
    return system;
}

const std::shared_ptr<FontSystem>& font_system() {
    static const std::shared_ptr<FontSystem> system = build_font_system({});
    return system;
}

std::optional<ResolvedFont> resolve(std::string_view id) {
    if (!is_system_id(id)) {
        const FontFamily* family = carried_family(id);
        if (family == nullptr) return std::nullopt;
        return ResolvedFont{std::string(id), family->family, font_system(), false};
    }
    if (const LoadedFamily* family = loaded(id)) {
        return ResolvedFont{std::string(id), std::string(id), family->font_system, false};
    }
    // The default id has no system prefix, so this recursion goes one level deep. The result
    // carries the default's id, not the one asked for; fell_back is how a caller can tell.
    auto fallback = resolve(kDefaultFontId);
    if (!fallback) return std::nullopt;
    fallback->fell_back = true;
    return fallback;
}

}  // namespace folio_harbor::text_engine
