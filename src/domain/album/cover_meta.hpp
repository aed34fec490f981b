#pragma once

// The cover as the project file keeps it beside the cover's element rows: every field of
// the cover but its elements, in its own key order, absent values left out.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/album/cover.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

struct CoverMeta {
    CoverType type = CoverType::HardcoverWrap;
    double spine_width_mm = 0.0;
    double wrap_mm = 0.0;
    double hinge_mm = 0.0;
    std::optional<SpineMode> spine_mode;
    CoverMode mode = CoverMode::Wrap;
    std::optional<std::array<double, 2>> panel_mm;
    double bleed_mm = 0.0;
    double safe_mm = 0.0;
    std::optional<CoverWindowSpec> window;
    std::optional<std::string> preview_material_hex;
    std::optional<SpreadBackground> background;
    std::optional<CoverTemplateOverlay> template_overlay;
    CoverGeometryMm geometry_mm;

    friend bool operator==(const CoverMeta&, const CoverMeta&) = default;
};

// Every field of the cover but its elements.
[[nodiscard]] CoverMeta cover_meta_from_cover(const CoverSpec& cover);
// The cover again, with the given elements; a meta without a spine mode gives "manual".
[[nodiscard]] CoverSpec cover_from_meta(CoverMeta meta, std::vector<SpreadElement> elements);

const json::Fields<CoverMeta>& json_record(json::Tag<CoverMeta>);

// Exactly one JSON object, only white space after it. A key "elements" (a whole cover's
// text) is skipped like any unknown key.
[[nodiscard]] std::expected<CoverMeta, json::JsonError> read_cover_meta_from_text(std::string_view text);
[[nodiscard]] std::string write_cover_meta_compact(const CoverMeta& meta);
// The stored text of a cover: its meta, written compactly.
[[nodiscard]] std::string write_cover_meta_compact(const CoverSpec& cover);

}  // namespace folio_harbor::domain::album
