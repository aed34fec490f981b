/*
 * Maps culling marks between rows of `photo_culling`, CullingEntry values and JSON. The json_enum
 * tables supply the words for JSON and, through to_word, for the columns that upsert_culling
 * writes; list_culling turns the words back with the separate *_from_word functions, so both sides
 * must agree on the spelling. The listing, the upsert and the delete each prepare one statement on
 * the caller's connection and pass the first error straight back. A caller that needs all or
 * nothing wraps the call in a transaction such as in_immediate_transaction.
 */
#include "storage/culling.hpp"

#include <algorithm>
#include <utility>

#include "storage/rows.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::storage::culling {

namespace {

// The match is exact and case-sensitive, so "Red" gives no label. A new colour needs a line here
// as well as in the json_enum table; otherwise it would be stored but read back as no label.
std::optional<ColorLabel> label_from_word(std::string_view word) {
    if (word == "red") return ColorLabel::Red;
    if (word == "yellow") return ColorLabel::Yellow;
    if (word == "green") return ColorLabel::Green;
    if (word == "blue") return ColorLabel::Blue;
    if (word == "purple") return ColorLabel::Purple;
    return std::nullopt;
}

// "none" needs no test of its own, since it falls through with the unknown words.
PickFlag flag_from_word(std::string_view word) {
    if (word == "pick") return PickFlag::Pick;
    if (word == "reject") return PickFlag::Reject;
    return PickFlag::None;
}

FieldSource source_from_word(std::string_view word) { return word == "xmp" ? FieldSource::Xmp : FieldSource::User; }

}  // namespace

// Changing a word in these tables changes the stored form too, and rows written with the former
// word would then be read as the fallback value.
std::string_view to_word(ColorLabel label) { return json_enum(json::Tag<ColorLabel>{}).to_name(label); }
std::string_view to_word(PickFlag flag) { return json_enum(json::Tag<PickFlag>{}).to_name(flag); }
std::string_view to_word(FieldSource source) { return json_enum(json::Tag<FieldSource>{}).to_name(source); }

const json::EnumNames<ColorLabel>& json_enum(json::Tag<ColorLabel>) {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; C++ makes this initialisation thread-safe.
    static const json::EnumNames<ColorLabel> names{"ColorLabel",
                                                   {{ColorLabel::Red, "red"},
                                                    {ColorLabel::Yellow, "yellow"},
                                                    {ColorLabel::Green, "green"},
                                                    {ColorLabel::Blue, "blue"},
                                                    {ColorLabel::Purple, "purple"}}};
    return names;
}

const json::EnumNames<PickFlag>& json_enum(json::Tag<PickFlag>) {
    static const json::EnumNames<PickFlag> names{
        "PickFlag", {{PickFlag::Pick, "pick"}, {PickFlag::Reject, "reject"}, {PickFlag::None, "none"}}};
    return names;
}

const json::EnumNames<FieldSource>& json_enum(json::Tag<FieldSource>) {
    static const json::EnumNames<FieldSource> names{"FieldSource",
                                                    {{FieldSource::Xmp, "xmp"}, {FieldSource::User, "user"}}};
    return names;
}

const json::Fields<CullingEntry>& json_record(json::Tag<CullingEntry>) {
    static const json::Fields<CullingEntry> fields{
        "CullingEntry",
        json::field("photoId", &CullingEntry::photo_id),
        json::field("rating", &CullingEntry::rating),
        json::optional_field("colorLabel", &CullingEntry::color_label),
        json::field("flag", &CullingEntry::flag),
        json::field("ratingSource", &CullingEntry::rating_source),
        json::field("labelSource", &CullingEntry::label_source),
        json::field("updatedAtIso", &CullingEntry::updated_at_iso),
    };
    return fields;
}

std::expected<std::vector<CullingEntry>, StorageError> list_culling(Connection& connection) {
    // Columns are read by position: the order of this list must match the arguments of
    // read_columns below.
    CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                               connection.prepare("SELECT photo_id, rating, color_label, flag, rating_source, "
                                                  "label_source, updated_at_iso FROM photo_culling ORDER BY photo_id"));
    return collect_rows<CullingEntry>(statement, [](const Statement& current, CullingEntry& entry) -> StorageResult {
        std::int64_t rating = 0;
        std::optional<std::string> label;
        std::string flag, rating_source, label_source;
        CORVANE_STORAGE_TRY(read_columns(current, entry.photo_id, rating, label, flag, rating_source, label_source,
                                         entry.updated_at_iso));
        // Clamping comes before the narrowing cast: a stored 260 becomes 5, where a bare cast
        // would wrap it to 4, and -1 becomes 0 instead of 255.
        entry.rating = static_cast<std::uint8_t>(std::clamp<std::int64_t>(rating, 0, 5));
        if (label) entry.color_label = label_from_word(*label);
        entry.flag = flag_from_word(flag);
        entry.rating_source = source_from_word(rating_source);
        entry.label_source = source_from_word(label_source);
        return {};
    });
}

StorageResult upsert_culling(Connection& connection, std::span<const CullingEntry> entries) {
    // A conflict on photo_id updates the existing row in place, with `excluded` naming the values
    // that could not be inserted. If a photo appears twice in the list, the later entry wins.
    CORVANE_STORAGE_TRY_ASSIGN(
        auto statement,
        connection.prepare("INSERT INTO photo_culling (photo_id, rating, color_label, flag, rating_source, "
                           "label_source, updated_at_iso) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
                           "ON CONFLICT(photo_id) DO UPDATE SET rating = excluded.rating, "
                           "color_label = excluded.color_label, flag = excluded.flag, "
                           "rating_source = excluded.rating_source, label_source = excluded.label_source, "
                           "updated_at_iso = excluded.updated_at_iso"));
    for (const CullingEntry& entry : entries) {
        CORVANE_STORAGE_TRY(statement.bind_text(1, entry.photo_id));
        CORVANE_STORAGE_TRY(statement.bind_int64(2, entry.rating));
        if (entry.color_label) {
            CORVANE_STORAGE_TRY(statement.bind_text(3, to_word(*entry.color_label)));
        } else {
            // Bindings survive the reset in execute, so NULL must be bound explicitly; without it,
            // an unlabelled entry after a red one would be stored as red.
            CORVANE_STORAGE_TRY(statement.bind_null(3));
        }
        CORVANE_STORAGE_TRY(statement.bind_text(4, to_word(entry.flag)));
        CORVANE_STORAGE_TRY(statement.bind_text(5, to_word(entry.rating_source)));
        CORVANE_STORAGE_TRY(statement.bind_text(6, to_word(entry.label_source)));
        CORVANE_STORAGE_TRY(statement.bind_text(7, entry.updated_at_iso));
        // Also resets the statement, which SQLite requires before parameters can be bound again
        // for the next entry.
        CORVANE_STORAGE_TRY(statement.execute());
    }
    return {};
}

// A repeated id matches no row the second time and still succeeds. Ids handled before a failure
// stay deleted unless the caller rolls back.
StorageResult delete_culling(Connection& connection, std::span<const std::string> photo_ids) {
    CORVANE_STORAGE_TRY_ASSIGN(auto statement, connection.prepare("DELETE FROM photo_culling WHERE photo_id = ?1"));
    for (const std::string& id : photo_ids) {
        CORVANE_STORAGE_TRY(statement.bind_text(1, id));
        CORVANE_STORAGE_TRY(statement.execute());
    }
    return {};
}

}  // namespace folio_harbor::storage::culling
