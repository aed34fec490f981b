#pragma once

// The album's settings: name, page count and size, margins, colour of new pages, spread
// style and print settings; and the check that decides whether settings can build an album.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "domain/album/album_error.hpp"
#include "domain/album/lab_selection.hpp"
#include "domain/spread/enum_codec.hpp"
#include "domain/spread/geometry.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

// The unit in which the interface shows lengths; stored lengths are always millimetres.
enum class MeasurementUnit : std::uint8_t { Mm, Inch };

// The shape of a single page.
enum class AlbumOrientation : std::uint8_t { Horizontal, Vertical, Square };

// Bleed beyond the trim edge; there is none at the fold, so "outer" is the outside edge.
struct BleedSettings {
    double top_mm = 0.0;
    double bottom_mm = 0.0;
    double outer_mm = 0.0;

    friend bool operator==(const BleedSettings&, const BleedSettings&) = default;
};

// Inset from the trim edge inside which content is safe; at the fold half the gutter
// takes the place of "outer".
struct SafeAreaSettings {
    double top_mm = 0.0;
    double bottom_mm = 0.0;
    double outer_mm = 0.0;

    friend bool operator==(const SafeAreaSettings&, const SafeAreaSettings&) = default;
};

// Width of the band centred on the fold.
struct GutterSettings {
    double width_mm = 0.0;

    friend bool operator==(const GutterSettings&, const GutterSettings&) = default;
};

struct AlbumPrintSettings {
    std::optional<LabSelection> lab_selection;
    std::optional<OutputSharpening> output_sharpening;

    friend bool operator==(const AlbumPrintSettings&, const AlbumPrintSettings&) = default;
};

struct AlbumSettings {
    std::string name;
    MeasurementUnit unit = MeasurementUnit::Mm;
    std::uint32_t page_count = 0;
    AlbumOrientation orientation = AlbumOrientation::Square;
    PhysicalDimensions page_dimensions;
    BleedSettings bleed;
    SafeAreaSettings safe_area;
    GutterSettings gutter;
    std::string background_color;
    std::optional<SpreadStyle> spread_style;
    AlbumPrintSettings print;

    friend bool operator==(const AlbumSettings&, const AlbumSettings&) = default;

    // Whether the settings can build an album: nothing, or the first failing rule's message
    // (kind "internal"). Only the name, page count, page size, bleed, safe area and gutter
    // are looked at.
    [[nodiscard]] std::expected<void, AlbumError> validate() const;
};

// The validation messages, in the order the rules are applied.
inline constexpr std::string_view kAlbumNameEmpty = "Album name cannot be empty";
inline constexpr std::string_view kPageCountRange = "Page count must be between 2 and 200 pages";
inline constexpr std::string_view kPageSizeRange = "Single page dimensions must be between 50 mm and 1000 mm";
inline constexpr std::string_view kBleedRange = "Bleed must be between 0 mm and 50 mm";
inline constexpr std::string_view kSafeAreaNegative = "Safe area margins must be non-negative";
inline constexpr std::string_view kGutterRange = "Gutter width must be non-negative and smaller than page width";
inline constexpr std::string_view kMarginsExceedPage = "Safe area and gutter margins exceed single page dimensions";

// The page size, margins and gutter of the settings as the geometry rule takes them.
[[nodiscard]] SpreadGeometryInputs geometry_inputs(const AlbumSettings& settings);
[[nodiscard]] SpreadGeometryMm spread_geometry_from_settings(const AlbumSettings& settings);

const json::EnumNames<MeasurementUnit>& json_enum(json::Tag<MeasurementUnit>);
const json::EnumNames<AlbumOrientation>& json_enum(json::Tag<AlbumOrientation>);
const json::Fields<BleedSettings>& json_record(json::Tag<BleedSettings>);
const json::Fields<SafeAreaSettings>& json_record(json::Tag<SafeAreaSettings>);
const json::Fields<GutterSettings>& json_record(json::Tag<GutterSettings>);
const json::Fields<AlbumPrintSettings>& json_record(json::Tag<AlbumPrintSettings>);
const json::Fields<AlbumSettings>& json_record(json::Tag<AlbumSettings>);

[[nodiscard]] std::expected<AlbumSettings, json::JsonError> read_settings_from_text(std::string_view text);
[[nodiscard]] std::expected<AlbumSettings, json::JsonError> read_settings_from_value(const json::Value& value);
[[nodiscard]] std::string write_settings_compact(const AlbumSettings& settings);

}  // namespace folio_harbor::domain::album
