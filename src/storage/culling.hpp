#pragma once

// The culling marks of a project's photos (star rating, colour label, pick flag and where
// the rating and label came from), one row per photo in `photo_culling`.
//
// A mark is removed only together with its photo (remove_photo_assets); rewriting the
// library's asset rows never touches marks.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "storage/connection.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::storage::culling {

enum class ColorLabel : std::uint8_t { Red, Yellow, Green, Blue, Purple };
enum class PickFlag : std::uint8_t { Pick, Reject, None };
enum class FieldSource : std::uint8_t { Xmp, User };

struct CullingEntry {
    std::string photo_id;
    std::uint8_t rating = 0;
    std::optional<ColorLabel> color_label;
    PickFlag flag = PickFlag::None;
    FieldSource rating_source = FieldSource::User;
    FieldSource label_source = FieldSource::User;
    std::string updated_at_iso;

    friend bool operator==(const CullingEntry&, const CullingEntry&) = default;
};

// The lower-case words used in JSON and in the stored columns.
[[nodiscard]] std::string_view to_word(ColorLabel label);
[[nodiscard]] std::string_view to_word(PickFlag flag);
[[nodiscard]] std::string_view to_word(FieldSource source);

const json::EnumNames<ColorLabel>& json_enum(json::Tag<ColorLabel>);
const json::EnumNames<PickFlag>& json_enum(json::Tag<PickFlag>);
const json::EnumNames<FieldSource>& json_enum(json::Tag<FieldSource>);
// Keys photoId, rating, colorLabel (null for none), flag, ratingSource, labelSource,
// updatedAtIso, all written in this order.
const json::Fields<CullingEntry>& json_record(json::Tag<CullingEntry>);

// These work on the connection they are given and open no transaction.
//
// Every mark, by photo id in byte order. Stored words are read leniently (an unknown flag
// is none, an unknown label is no label, an unknown source is user; the rating is
// clamped to 0..5); a value of the wrong type fails the whole listing.
[[nodiscard]] std::expected<std::vector<CullingEntry>, StorageError> list_culling(Connection& connection);
// Inserts or replaces each mark whole, in list order; stops at the first failure. A rating
// above 5 is refused by the table.
[[nodiscard]] StorageResult upsert_culling(Connection& connection, std::span<const CullingEntry> entries);
// Removes the marks of the given photos; ids without a mark are no error.
[[nodiscard]] StorageResult delete_culling(Connection& connection, std::span<const std::string> photo_ids);

}  // namespace folio_harbor::storage::culling
