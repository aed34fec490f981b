/*
 * Normalises the layout and export sections and maps both to JSON. Plain numeric fields go through
 * rule tables, while the optional panel width, the output folder and the file name template get
 * steps of their own. Out-of-range numbers move to the nearest bound, but an unusable folder is
 * dropped and an invalid template is replaced whole. The preset id check stands apart: neither
 * normalize here calls it.
 */
#include "preferences/layout_export_preferences.hpp"

#include "preferences/number_rules.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::preferences {

namespace {

using L = LayoutPreferences;
using E = ExportPreferences;

constexpr std::size_t kMaxPresetIdChars = 64;
constexpr std::uint32_t kMinLibraryWidthPx = 240;
constexpr std::uint32_t kMaxLibraryWidthPx = 480;

constexpr NumberRule<L, std::uint32_t> kLayoutCounts[] = {
    clamp_rule(&L::browser_height_percent, 20u, 50u),
};

// A quality of 80 becomes 90, 100 becomes 98 and the default 95 stays.
constexpr NumberRule<E, std::uint32_t> kExportCounts[] = {
    clamp_rule(&E::jpeg_quality, 90u, 98u),
    clamp_rule(&E::pdf_quality, 90u, 98u),
};

// Explicit ranges keep the test independent of the locale and well defined for negative char
// values, which the <cctype> functions do not accept.
bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool is_valid_page_preset_id(std::string_view id) {
    // Every accepted character is ASCII, so bytes are characters here.
    if (id.empty() || id.size() > kMaxPresetIdChars) return false;
    // front() relies on the empty check above. "30x30_cm_square" passes, while "_square" fails
    // here and "a4 wide" fails at the space in the loop.
    if (!is_lower_or_digit(id.front())) return false;
    for (const char c : id.substr(1)) {
        if (!is_lower_or_digit(c) && c != '_' && c != '-') return false;
    }
    return true;
}

std::optional<std::string> normalize_output_folder(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    // This view borrows from `path`; the text is copied only once every check has passed.
    const std::string_view trimmed = text::trim_white_space(*path);
    // The length is measured after trimming, so surrounding white space does not count towards the
    // limit. Testing for empty here also makes the front() call below valid.
    if (trimmed.empty() || text::count_code_points(trimmed) > kMaxStoredPathChars) return std::nullopt;
    if (trimmed.find('\0') != std::string_view::npos || trimmed.front() != '/') return std::nullopt;
    return std::string(trimmed);
}

void LayoutPreferences::normalize() {
    // An unset width stays unset. The rule is applied directly because a NumberRule for
    // std::uint32_t cannot point at an optional member. A stored 100 becomes 240 and 600 becomes
    // 480.
    if (library_width_px) {
        *library_width_px = apply_number_rule<std::uint32_t>(*library_width_px, NumberRuleKind::Clamp,
                                                             kMinLibraryWidthPx, kMaxLibraryWidthPx, {}, 0);
    }
    apply_number_rules(*this, std::span<const NumberRule<L, std::uint32_t>>(kLayoutCounts));
}

void ExportPreferences::normalize() {
    apply_number_rules(*this, std::span<const NumberRule<E, std::uint32_t>>(kExportCounts));
    // " /home/x " is stored as "/home/x", while the relative "exports" leaves no folder at all.
    output_folder = normalize_output_folder(output_folder);
    if (!file_name_template::is_valid_file_name_template(file_name_template)) {
        file_name_template = std::string(file_name_template::kDefaultFileNameTemplate);
    }
}

const json::Fields<LayoutPreferences>& json_record(json::Tag<LayoutPreferences>) {
    static const L d{};
    static const json::Fields<L> fields{
        "LayoutPreferences",
        json::optional_field("libraryWidthPx", &L::library_width_px),
        json::field_with_default("storyboardOpen", &L::storyboard_open, d.storyboard_open),
        json::field_with_default("browserAtBottom", &L::browser_at_bottom, d.browser_at_bottom),
        json::field_with_default("browserHeightPercent", &L::browser_height_percent, d.browser_height_percent),
        json::field_with_default("libraryOpen", &L::library_open, d.library_open),
        json::field_with_default("inspectorOpen", &L::inspector_open, d.inspector_open),
        json::field_with_default("faceDetailOpen", &L::face_detail_open, d.face_detail_open),
    };
    return fields;
}

const json::Fields<ExportPreferences>& json_record(json::Tag<ExportPreferences>) {
    static const E d{};
    static const json::Fields<E> fields{
        "ExportPreferences",
        json::field_with_default("jpegQuality", &E::jpeg_quality, d.jpeg_quality),
        json::field_with_default("pdfQuality", &E::pdf_quality, d.pdf_quality),
        json::optional_field("outputFolder", &E::output_folder),
        json::field_with_default("fileNameTemplate", &E::file_name_template, d.file_name_template),
    };
    return fields;
}

}  // namespace folio_harbor::preferences
