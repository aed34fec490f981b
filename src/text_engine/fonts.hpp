#pragma once

// The carried font catalog: the 13 families and 22 faces inside the program image, described
// by the embedded fonts.json; the font systems built over them; and the font family ids, either
// a carried family's id ("inter") or "system:" + an installed family's name.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "text_engine/font_system.hpp"

namespace folio_harbor::text_engine {

inline constexpr std::string_view kSystemPrefix = "system:";
inline constexpr std::string_view kDefaultFontId = "inter";

struct FontWeightFace {
    std::uint16_t weight = 400;
    std::string style;
    std::string file;
};

struct FontFamily {
    std::string id;
    std::string display_name;
    std::string family;
    std::string category;
    bool cyrillic = false;
    std::string license_spdx;
    std::string license_file;
    std::string source_url;
    std::vector<FontWeightFace> weights;
};

struct FontManifest {
    std::uint32_t package_version = 0;
    std::vector<FontFamily> fonts;
};

// One family as the interface's font picker sees it.
struct FontInfo {
    std::string id;
    std::string display_name;
    std::string family;
    std::string category;
    std::vector<std::uint16_t> weights;
    std::string license_spdx;
    bool fs_type_embedding_ok = true;
    bool cyrillic = false;

    friend bool operator==(const FontInfo&, const FontInfo&) = default;
};

const json::Fields<FontWeightFace>& json_record(json::Tag<FontWeightFace>);
const json::Fields<FontFamily>& json_record(json::Tag<FontFamily>);
const json::Fields<FontManifest>& json_record(json::Tag<FontManifest>);
const json::Fields<FontInfo>& json_record(json::Tag<FontInfo>);

// A font system and the family name to ask it for.
struct ResolvedFont {
    std::string id;
    std::string family_name;
    std::shared_ptr<FontSystem> font_system;
    bool fell_back = false;
};

// Whether the id names a system family: at least 7 characters beginning with "system:".
[[nodiscard]] bool is_system_id(std::string_view id);

// The parsed manifest; the first call parses the embedded document (a broken document stops
// the process: it is part of the program).
[[nodiscard]] const FontManifest& manifest();

// The carried file of that exact name (case-sensitive), a view into the program image.
[[nodiscard]] std::optional<std::string_view> bytes_for_file(std::string_view name);

// The names of the 22 carried files, in table order.
[[nodiscard]] std::vector<std::string_view> carried_file_names();

// The bytes of the best face of a family for a weight and slant (the face the PDF embeds).
[[nodiscard]] std::optional<std::string_view> face_bytes(std::string_view id, std::uint16_t weight, bool italic);

struct FaceFamily {
    std::string id;
    std::uint16_t weight = 400;  // 400 or 700
};
// The font family id of a face of the font system, and its nominal weight.
[[nodiscard]] std::optional<FaceFamily> face_family(const FontSystem& system, std::uint32_t face_key);

// The carried families for the font picker, in manifest order.
[[nodiscard]] std::vector<FontInfo> font_info_list();

// The PostScript name for the first face of the file: name ID 6 reduced to A-Z, a-z, 0-9 and
// "-", or "CorvaneFont"; nothing when the bytes are not a font.
[[nodiscard]] std::optional<std::string> post_script_name(std::string_view bytes);

// A new font system with the 22 carried files and the extra faces.
[[nodiscard]] std::shared_ptr<FontSystem> build_font_system(const std::vector<ExtraFace>& extra);

// The process-wide font system of the carried fonts.
[[nodiscard]] const std::shared_ptr<FontSystem>& font_system();

// The font system and family name of an id; an unknown carried id gives nothing, a system id
// that cannot be loaded gives "inter" with fell_back.
[[nodiscard]] std::optional<ResolvedFont> resolve(std::string_view id);

// Whether the bytes parse as a font at the face slot.
[[nodiscard]] bool parses_as_font(std::string_view bytes, std::uint32_t face_index = 0);

}  // namespace folio_harbor::text_engine
