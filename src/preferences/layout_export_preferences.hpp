#pragma once

// The `layout` section (how the main window's panels were arranged) and the `export` section
// (defaults of print exports), with the two checks other sections share.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "preferences/file_name_template.hpp"

namespace folio_harbor::preferences {

inline constexpr std::size_t kMaxStoredPathChars = 4096;

struct LayoutPreferences {
    std::optional<std::uint32_t> library_width_px;
    bool storyboard_open = false;
    bool browser_at_bottom = false;
    std::uint32_t browser_height_percent = 32;
    bool library_open = true;
    bool inspector_open = true;
    bool face_detail_open = true;

    void normalize();

    friend bool operator==(const LayoutPreferences&, const LayoutPreferences&) = default;
};

struct ExportPreferences {
    std::uint32_t jpeg_quality = 95;
    std::uint32_t pdf_quality = 95;
    std::optional<std::string> output_folder;
    std::string file_name_template{file_name_template::kDefaultFileNameTemplate};

    void normalize();

    friend bool operator==(const ExportPreferences&, const ExportPreferences&) = default;
};

// An album size preset id's form: 1 to 64 characters, the first a-z or 0-9, the rest a-z, 0-9,
// "_" or "-". Looks up no list of presets.
[[nodiscard]] bool is_valid_page_preset_id(std::string_view id);

// A stored absolute path: trimmed of white space; none when it is then empty, longer than 4,096
// characters, holds a NUL or does not begin with "/". Nothing else changes (no tilde
// expansion, no resolution of ".." or links, no check that it exists).
[[nodiscard]] std::optional<std::string> normalize_output_folder(const std::optional<std::string>& path);

const json::Fields<LayoutPreferences>& json_record(json::Tag<LayoutPreferences>);
const json::Fields<ExportPreferences>& json_record(json::Tag<ExportPreferences>);

}  // namespace folio_harbor::preferences
