#pragma once

// The album document as rows of `project_meta`, `spreads` and `spread_elements`, and back.
//
// Album-level records, each spread's background and every element are stored whole as JSON
// text, so they come back exactly. A spread's pages, dimensions and geometry are not
// stored: reading rebuilds them from the settings and the spread's index, as album creation
// builds them. Element rows also copy position, size, rotation, stacking, lock and opacity
// into plain columns; reading takes everything from the payload.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "domain/album/album.hpp"
#include "domain/spread/element.hpp"
#include "storage/connection.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::storage::serialization {

struct ProjectMetaRow {
    std::string project_uuid;
    std::string app_version;
    std::string created_at_iso;
    std::string updated_at_iso;
    std::string album_spec_json;
    std::optional<std::string> cover_json;
    std::optional<std::string> lab_profile_id;
    std::optional<std::string> style_kit_id;
    std::optional<std::string> chapters_json;
    std::optional<std::string> album_info_json;
    std::uint32_t schema_version = 0;
};

struct SpreadRow {
    std::string id;
    std::string background_color;
    std::optional<std::string> background_json;
    std::optional<std::string> applied_template_id;
    std::int64_t spread_index = 0;
    std::int64_t layout_seed = 0;
    bool is_locked = false;
};

struct ElementRow {
    // "spread:<spread id>:element:<element id>" or "cover:element:<element id>".
    std::string id;
    std::string kind;
    // The element's value form plus "_record" ("element") and "_sortIndex".
    std::string payload_json;
    std::optional<std::string> spread_id;
    // "1" (the project row) for a cover element.
    std::optional<std::string> cover_id;
    double x_mm = 0.0;
    double y_mm = 0.0;
    double width_mm = 0.0;
    double height_mm = 0.0;
    double rotation_deg = 0.0;
    std::int64_t z_index = 0;
    double opacity = 1.0;
    bool locked = false;
};

struct AlbumRows {
    ProjectMetaRow meta;
    std::vector<SpreadRow> spreads;
    // All spread elements spread by spread, then the cover's.
    std::vector<ElementRow> elements;
};

// The version text written into `app_version`.
[[nodiscard]] std::string_view app_version();

[[nodiscard]] std::expected<AlbumRows, StorageError> album_to_sql(const domain::album::Album& album);

// The payload text of an element row: the element's value form with "_record" set to
// "element" and, when given, "_sortIndex" with the given JSON text; every object's keys in
// ascending byte order. Fails with InvalidDatabase (`not_object_detail`) if the element
// does not write as an object.
[[nodiscard]] std::expected<std::string, StorageError> element_payload_json(
    const domain::album::SpreadElement& element, const std::optional<std::string>& sort_index_json,
    std::string_view not_object_detail);

[[nodiscard]] std::expected<ElementRow, StorageError> element_row(const std::optional<std::string>& spread_id,
                                                                  const std::optional<std::string>& cover_id,
                                                                  const domain::album::SpreadElement& element,
                                                                  std::uint64_t sort_index);

// Reads the album of an open connection; only reads, opens no transaction. Every damaged
// row fails the whole read.
[[nodiscard]] std::expected<domain::album::Album, StorageError> sql_to_album(Connection& connection);

}  // namespace folio_harbor::storage::serialization
