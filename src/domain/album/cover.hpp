#pragma once

// The album's cover: what the lab makes, how the printed piece is laid out, its
// measurements, the computed canvas rectangles and the cover's own background and elements.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/spread/background.hpp"
#include "domain/spread/element.hpp"
#include "domain/spread/geometry.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

// What kind of physical cover the lab makes.
enum class CoverType : std::uint8_t { HardcoverWrap, LayflatPhoto, Soft, Material };

// How the printed piece is laid out: one wrap-around piece, a front panel, or the photo
// behind a window cut into a material board.
enum class CoverMode : std::uint8_t { Wrap, FrontPanel, Window };

// Whether the spine width follows the lab's spine rule or is the number the user typed.
enum class SpineMode : std::uint8_t { Auto, Manual };

// The rectangles of the cover canvas in millimetres (origin: top-left of the printed canvas).
struct CoverGeometryMm {
    PhysicalRectMm back_rect;
    PhysicalRectMm spine_rect;
    PhysicalRectMm front_rect;
    PhysicalRectMm trim_rect_mm;

    friend bool operator==(const CoverGeometryMm&, const CoverGeometryMm&) = default;
};

// Size and position of the window opening, measured from the board's top-left corner.
struct CoverWindowSpec {
    std::array<double, 2> size_mm{};
    std::array<double, 2> offset_mm{};

    friend bool operator==(const CoverWindowSpec&, const CoverWindowSpec&) = default;
};

// A lab's template image laid over the cover as a guide; never printed.
struct CoverTemplateOverlay {
    std::string asset_path;
    double opacity = 0.0;

    friend bool operator==(const CoverTemplateOverlay&, const CoverTemplateOverlay&) = default;
};

struct CoverSpec {
    CoverType type = CoverType::HardcoverWrap;
    CoverMode mode = CoverMode::Wrap;
    std::optional<std::array<double, 2>> panel_mm;
    double spine_width_mm = 0.0;
    double wrap_mm = 0.0;
    double hinge_mm = 0.0;
    SpineMode spine_mode = SpineMode::Manual;
    double bleed_mm = 0.0;
    double safe_mm = 0.0;
    std::optional<CoverWindowSpec> window;
    std::optional<std::string> preview_material_hex;
    std::optional<SpreadBackground> background;
    std::optional<CoverTemplateOverlay> template_overlay;
    CoverGeometryMm geometry_mm;
    std::vector<SpreadElement> elements;

    friend bool operator==(const CoverSpec&, const CoverSpec&) = default;
};

const json::EnumNames<CoverType>& json_enum(json::Tag<CoverType>);
const json::EnumNames<CoverMode>& json_enum(json::Tag<CoverMode>);
const json::EnumNames<SpineMode>& json_enum(json::Tag<SpineMode>);
const json::Fields<CoverGeometryMm>& json_record(json::Tag<CoverGeometryMm>);
const json::Fields<CoverWindowSpec>& json_record(json::Tag<CoverWindowSpec>);
const json::Fields<CoverTemplateOverlay>& json_record(json::Tag<CoverTemplateOverlay>);
// All fifteen keys are written, an absent optional value as null.
const json::Fields<CoverSpec>& json_record(json::Tag<CoverSpec>);

[[nodiscard]] std::expected<CoverSpec, json::JsonError> read_cover_from_text(std::string_view text);
[[nodiscard]] std::expected<CoverSpec, json::JsonError> read_cover_from_value(const json::Value& value);
[[nodiscard]] std::string write_cover_compact(const CoverSpec& cover);

}  // namespace folio_harbor::domain::album
