/*
 * Turns an album held in memory into SQL row values and rebuilds the album from stored rows. On
 * the way out, album_to_sql packs settings, cover data, chapters and info as JSON text into one
 * meta row, makes a row per spread, and lists the elements so that their JSON payloads can be
 * built in parallel; it returns the rows and runs no statement itself. On the way in, sql_to_album
 * reads the meta row, then the spreads, then the elements, whose payloads are parsed in parallel,
 * filed by spread or cover and sorted by a stored index. An element is rebuilt from its payload
 * alone, while the plain columns beside it are only checked for their type. Both parallel steps
 * report the first fault in row order, whichever thread finishes first.
 */
#include "storage/serialization.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "domain/album/cover_meta.hpp"
#include "domain/spread/background.hpp"
#include "domain/spread/legacy_placement.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "storage/parallel_work.hpp"
#include "storage/rows.hpp"
#include "storage/sorted_json_writer.hpp"
#include "storage/storage_try.hpp"

#ifndef CORVANE_APP_VERSION
// Stands in when the build defines no version; album_to_sql stores this text in the meta row,
// where loading needs it to be text but does not use its value.
#define CORVANE_APP_VERSION "0.0.0"
#endif

namespace folio_harbor::storage::serialization {

namespace {

namespace album = domain::album;

// Below this many element payloads per thread the work stays on the calling thread.
constexpr std::size_t kElementsPerThread = 400;

// Keeps only the message of the JSON error, so callers see one error type for database and JSON
// faults alike.
StorageError json_error(const json::JsonError& error) { return StorageError::json(error.message()); }

// The text goes into the plain kind column only. Loading does not choose the element's type by it,
// since that comes from the payload.
std::string_view kind_text(const album::SpreadElement& element) {
    switch (album::element_kind(element)) {
        case album::SpreadElementKind::Image: return "image";
        case album::SpreadElementKind::Text: return "text";
        case album::SpreadElementKind::Shape: return "shape";
    }
    // Reached only for a value outside the three cases above.
    return "image";
}

// The colour a spread row keeps of its pages.
std::string spread_background_color(const album::Spread& spread, const album::AlbumSettings& settings) {
    // The left page's colour wins, then the right page's, then the album's. One colour is kept per
    // spread, and rebuild_spread gives it to both pages.
    if (spread.left_page) return spread.left_page->background_color;
    if (spread.right_page) return spread.right_page->background_color;
    return settings.background_color;
}

// One element row as read: an element or a legacy placement, with its sort index.
struct ParsedRecord {
    // The alternative held here decides the later path: elements go straight into the spread's
    // list, placements are gathered apart and appended afterwards.
    std::variant<album::SpreadElement, album::SpreadPhotoPlacement> record;
    std::uint64_t sort_index = 0;
};

// Parses one payload and takes out the two bookkeeping keys before the rest is read as an element
// or placement. It touches nothing but its arguments and its result, which lets
// read_element_records run it on several threads; row_id serves only the error messages.
std::expected<ParsedRecord, StorageError> parse_record(const std::string& row_id, std::string_view payload) {
    auto parsed = json::parse(payload);
    if (!parsed) return std::unexpected(json_error(parsed.error()));
    json::Object* object = parsed->as_object();
    if (object == nullptr) {
        return std::unexpected(
            StorageError::invalid_database(fmt::format("payload for element {} is not an object", row_id)));
    }
    // A payload without "_record", or with one that is not a string, counts as an element. Any
    // other string than "element" or "placement" is refused below.
    std::string kind = "element";
    if (const json::Value* record = object->find("_record")) {
        // The word is copied into its own string because the erase below removes the value it was
        // read from.
        if (auto text = record->as_str()) kind = std::string(*text);
        object->erase("_record");
    }
    ParsedRecord result;
    if (const json::Value* sort_index = object->find("_sortIndex")) {
        // A missing index, or one that is not an unsigned number, becomes 0, so such a record
        // sorts to the front instead of failing the load.
        result.sort_index = sort_index->as_u64().value_or(0);
        object->erase("_sortIndex");
    }
    if (kind == "element") {
        // The object behind this value has already lost "_record" and "_sortIndex", so the reader
        // sees only the record's own keys.
        auto element = album::read_element_from_value(*parsed);
        if (!element) return std::unexpected(json_error(element.error()));
        result.record = std::move(*element);
    } else if (kind == "placement") {
        auto placement = json::read_from_value<album::SpreadPhotoPlacement>(*parsed);
        if (!placement) return std::unexpected(json_error(placement.error()));
        result.record = std::move(*placement);
    } else {
        return std::unexpected(
            StorageError::invalid_database(fmt::format("unknown record kind \"{}\" in element {}", kind, row_id)));
    }
    return result;
}

void sort_by_index(std::vector<ParsedRecord>& records) {
    // The sort must be stable: records with equal indexes keep the rowid order in which they were
    // filed. With indexes 1, 0, 0 the second row comes first, then the third, then the first.
    std::stable_sort(records.begin(), records.end(),
                     [](const ParsedRecord& a, const ParsedRecord& b) { return a.sort_index < b.sort_index; });
}

// Pages have no rows of their own, so a page is derived from its number, the album settings and
// the spread's colour. Page 7, for example, gets the id "page_7".
album::Page rebuilt_page(const album::AlbumSettings& settings, std::uint64_t number, album::PageSide side,
                         const std::string& background_color) {
    return album::Page{
        .id = fmt::format("page_{}", number),
        .page_number = number,
        .side = side,
        .kind = album::PageKind::Inner,
        .dimensions = settings.page_dimensions,
        .background_color = background_color,
    };
}

// The meta row as read, with its JSON columns still unparsed text. An empty optional stands for a
// null column and leaves the matching part of the album unset.
struct StoredMeta {
    std::string project_uuid;
    std::int64_t schema_version = 0;
    std::string created_at_iso;
    std::string updated_at_iso;
    std::string album_spec_json;
    std::optional<std::string> cover_json;
    std::optional<std::string> lab_profile_id;
    std::optional<std::string> style_kit_id;
    std::optional<std::string> chapters_json;
    std::optional<std::string> album_info_json;
};

// Columns are read by position, so the select list and the arguments of read_columns must stay in
// the same order, including the version column that is read and dropped.
std::expected<StoredMeta, StorageError> read_meta(Connection& connection) {
    CORVANE_STORAGE_TRY_ASSIGN(
        auto statement,
        connection.prepare("SELECT project_uuid, schema_version, app_version, created_at_iso, updated_at_iso, "
                           "album_spec_json, cover_json, lab_profile_id, style_kit_id, chapters_json, "
                           "album_info_json FROM project_meta WHERE id = 1"));
    CORVANE_STORAGE_TRY(statement.step_single_row());
    StoredMeta meta;
    std::string read_but_unused;  // column 2 must still be text
    CORVANE_STORAGE_TRY(read_columns(statement, meta.project_uuid, meta.schema_version, read_but_unused,
                                     meta.created_at_iso, meta.updated_at_iso, meta.album_spec_json, meta.cover_json,
                                     meta.lab_profile_id, meta.style_kit_id, meta.chapters_json, meta.album_info_json));
    return meta;
}

// The order of this query becomes the order of the album's spreads, since sql_to_album walks the
// rows as they come and does not sort them again.
std::expected<std::vector<SpreadRow>, StorageError> read_spread_rows(Connection& connection) {
    CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                               connection.prepare("SELECT id, spread_index, background_color, applied_template_id, "
                                                  "layout_seed, is_locked, background_json FROM spreads "
                                                  "ORDER BY spread_index ASC"));
    return collect_rows<SpreadRow>(statement, [](const Statement& current, SpreadRow& row) -> StorageResult {
        std::int64_t locked = 0;
        CORVANE_STORAGE_TRY(read_columns(current, row.id, row.spread_index, row.background_color,
                                         row.applied_template_id, row.layout_seed, locked, row.background_json));
        // Any value other than 0 counts as locked.
        row.is_locked = locked != 0;
        return {};
    });
}

// Element records sorted by owner, each list still in rowid order until sort_by_index runs on it.
struct FiledRecords {
    std::unordered_map<std::string, std::vector<ParsedRecord>> by_spread;
    std::vector<ParsedRecord> cover;
};

// One element row as read from the table, before its payload is parsed.
struct StoredElementRow {
    std::string id;
    // One of the two owner ids has to be set. When both are, the spread id decides; when neither
    // is, read_element_records fails the load.
    std::optional<std::string> spread_id;
    std::optional<std::string> cover_id;
    std::string payload;
};

// The type error of the first plain column (kind, geometry, z_index, locked, opacity) that
// does not have its row field's type.
std::optional<StorageError> check_copied_columns(const Statement& statement) {
    if (auto kind = statement.column_text(3); !kind) return std::move(kind.error());
    for (int column = 4; column <= 11; ++column) {
        // Columns 9 and 10 are z_index and locked, both integers. The others from 4 to 11 are the
        // five geometry values and the opacity, read as doubles. The numbers follow the select
        // list in read_stored_element_rows and must change with it.
        if (column == 9 || column == 10) {
            if (auto value = statement.column_int64(column); !value) return std::move(value.error());
        } else if (auto value = statement.column_double(column); !value) {
            return std::move(value.error());
        }
    }
    return std::nullopt;
}

// Reads the element rows in rowid order. A row whose columns cannot be read ends the
// reading; its error is returned with the rows before it, so that it is reported only
// after their own faults, as a row-by-row read would.
std::pair<std::vector<StoredElementRow>, std::optional<StorageError>> read_stored_element_rows(Connection& connection) {
    std::vector<StoredElementRow> rows;
    // Moves the rows gathered so far into the result, so it may be called only in a return
    // statement; rows is left without usable content afterwards.
    auto fail = [&rows](StorageError error) {
        return std::make_pair(std::move(rows), std::optional(std::move(error)));
    };
    // The rowid order decides which faulty row is reported first and how records with equal sort
    // indexes are arranged. The column numbers used below and in check_copied_columns depend on
    // this select list.
    auto statement = connection.prepare(
        "SELECT id, spread_id, cover_id, kind, x_mm, y_mm, width_mm, height_mm, rotation_deg, "
        "z_index, locked, opacity, payload_json FROM spread_elements ORDER BY rowid ASC");
    if (!statement) return fail(std::move(statement.error()));
    for (;;) {
        auto has_row = statement->step();
        if (!has_row) return fail(std::move(has_row.error()));
        if (!*has_row) break;
        StoredElementRow row;
        auto id = statement->column_text(0);
        if (!id) return fail(std::move(id.error()));
        row.id = std::move(*id);
        auto spread_id = statement->column_optional_text(1);
        if (!spread_id) return fail(std::move(spread_id.error()));
        row.spread_id = std::move(*spread_id);
        auto cover_id = statement->column_optional_text(2);
        if (!cover_id) return fail(std::move(cover_id.error()));
        row.cover_id = std::move(*cover_id);
        // The copies in plain columns play no part, but they must have their types.
        if (auto error = check_copied_columns(*statement)) return fail(std::move(*error));
        auto payload = statement->column_text(12);
        if (!payload) return fail(std::move(payload.error()));
        row.payload = std::move(*payload);
        rows.push_back(std::move(row));
    }
    return {std::move(rows), std::nullopt};
}

std::expected<FiledRecords, StorageError> read_element_records(Connection& connection) {
    // All rows are read on the calling thread first, so the connection is not used by the parallel
    // part. A read error is held back until the rows before it have been judged.
    auto [rows, read_error] = read_stored_element_rows(connection);

    // Parsing the payloads is the bulk of a load and each row stands alone.
    std::vector<std::optional<std::expected<ParsedRecord, StorageError>>> parsed(rows.size());
    // Each index has its own slot in parsed, sized beforehand, so threads working on separate
    // ranges need no lock. Both the try and the catch fill the slot, which the loop below relies
    // on when it dereferences it.
    parallel_ranges(rows.size(), kElementsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            try {
                parsed[i].emplace(parse_record(rows[i].id, rows[i].payload));
            } catch (const std::exception& error) {
                // An exception is turned into the row's own error here, so it does not leave the
                // worker and can be reported in row order like any other fault.
                parsed[i].emplace(std::unexpected(StorageError::json(error.what())));
            }
        }
    });

    FiledRecords filed;
    // Walking in row order makes the outcome independent of thread timing: if rows 3 and 900 are
    // both faulty, the error of row 3 is returned.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!*parsed[i]) return std::unexpected(std::move(parsed[i]->error()));
        StoredElementRow& row = rows[i];
        if (row.spread_id) {
            filed.by_spread[*row.spread_id].push_back(std::move(**parsed[i]));
        } else if (row.cover_id) {
            filed.cover.push_back(std::move(**parsed[i]));
        } else {
            return std::unexpected(
                StorageError::invalid_database(fmt::format("element {} has neither spread_id nor cover_id", row.id)));
        }
    }
    // Reached only when the rows before the unreadable one were all good. Returning the filed
    // records without this check would pass off a partial read as a whole album.
    if (read_error) return std::unexpected(std::move(*read_error));
    return filed;
}

// Builds one spread from its row, the records filed under its id and the album settings. It takes
// the records by value because it sorts them and moves their contents out; an empty list gives a
// spread without stored elements.
std::expected<album::Spread, StorageError> rebuild_spread(const SpreadRow& row, std::vector<ParsedRecord> records,
                                                          const album::AlbumSettings& settings,
                                                          const album::SpreadGeometryMm& geometry) {
    sort_by_index(records);
    // The check must come before the cast, which would turn -1 into a huge unsigned index and from
    // there into huge page numbers.
    if (row.spread_index < 0) {
        return std::unexpected(
            StorageError::invalid_database(fmt::format("invalid spread_index {}", row.spread_index)));
    }
    const auto index = static_cast<std::uint64_t>(row.spread_index);

    album::Spread spread;
    spread.id = row.id;
    spread.spread_index = index;
    spread.spread_number = index + 1;
    spread.kind = album::SpreadKind::InnerSpread;
    // Pages are numbered from 1, two to a spread: index 0 holds pages 1 and 2, index 3 holds pages
    // 7 and 8.
    spread.left_page = rebuilt_page(settings, 2 * index + 1, album::PageSide::Left, row.background_color);
    // The right page exists only if the album reaches its number. With 7 pages, the spread at
    // index 3 gets page 7 on the left and no right page, because 7 is less than 8.
    if (settings.page_count >= 2 * index + 2) {
        spread.right_page = rebuilt_page(settings, 2 * index + 2, album::PageSide::Right, row.background_color);
    }
    spread.trim_dimensions = {geometry.spread_trim_rect_mm.width_mm, geometry.spread_trim_rect_mm.height_mm};
    spread.bleed_dimensions = {geometry.spread_bleed_rect_mm.width_mm, geometry.spread_bleed_rect_mm.height_mm};
    spread.geometry_mm = geometry;

    std::vector<album::SpreadPhotoPlacement> placements;
    spread.elements.reserve(records.size());
    for (ParsedRecord& record : records) {
        // Splitting the records keeps the sorted order within each kind only. With an element at
        // 0, a placement at 1 and an element at 2, both elements are in the list before the
        // placement is handed over.
        if (auto* element = std::get_if<album::SpreadElement>(&record.record)) {
            spread.elements.push_back(std::move(*element));
        } else {
            placements.push_back(std::move(std::get<album::SpreadPhotoPlacement>(record.record)));
        }
    }
    album::append_placements_as_elements(spread.elements, placements);

    if (row.background_json) {
        auto background = album::read_background_from_text(*row.background_json);
        if (!background) return std::unexpected(json_error(background.error()));
        spread.background = std::move(*background);
    } else {
        // A row without background JSON falls back to a solid fill in the row's plain colour.
        spread.background = album::SolidBackground{row.background_color};
    }
    spread.locked = row.is_locked;
    return spread;
}

}  // namespace

std::string_view app_version() { return CORVANE_APP_VERSION; }

// Writes an element as a JSON object with the bookkeeping keys that parse_record takes out again.
// Without a sort index the key is left out, and parse_record then reads it as 0. The caller
// supplies the error text for a result that is not an object.
std::expected<std::string, StorageError> element_payload_json(const album::SpreadElement& element,
                                                              const std::optional<std::string>& sort_index_json,
                                                              std::string_view not_object_detail) {
    SortedJsonWriter writer;
    // The second argument is JSON text, not a plain string, hence the inner quotes. The sort index
    // likewise has to arrive as valid JSON, such as the bare digits element_row passes.
    writer.add_root_member("_record", "\"element\"");
    if (sort_index_json) writer.add_root_member("_sortIndex", *sort_index_json);
    json::write_json(writer, element);
    std::string text = writer.take();
    if (!text.starts_with('{')) return std::unexpected(StorageError::invalid_database(std::string(not_object_detail)));
    return text;
}

// Builds the row of one element for a spread or for the cover; if both ids are given, the spread
// id names the row. It reads only its arguments, so album_to_sql can call it from several threads.
std::expected<ElementRow, StorageError> element_row(const std::optional<std::string>& spread_id,
                                                    const std::optional<std::string>& cover_id,
                                                    const album::SpreadElement& element, std::uint64_t sort_index) {
    ElementRow row;
    // The same body is compiled for every element type, so a new type must offer these eight
    // fields too. The values are copies for the plain columns; the payload below carries the
    // element itself.
    std::visit(
        [&](const auto& variant) {
            row.x_mm = variant.x_mm;
            row.y_mm = variant.y_mm;
            row.width_mm = variant.width_mm;
            row.height_mm = variant.height_mm;
            row.rotation_deg = variant.rotation_deg;
            row.z_index = variant.z_index;
            row.opacity = variant.opacity;
            row.locked = variant.locked;
        },
        element);
    row.kind = std::string(kind_text(element));

    CORVANE_STORAGE_TRY_ASSIGN(row.payload_json, element_payload_json(element, std::to_string(sort_index),
                                                                      "element payload must be a JSON object"));

    // The row id includes the owner, so the same element id in two spreads gives two different row
    // ids. Element "e7" of spread "s1" becomes "spread:s1:element:e7", and on the cover
    // "cover:element:e7".
    const std::string& id = album::element_id(element);
    if (spread_id) {
        row.id = "spread:" + *spread_id + ":element:" + id;
    } else if (cover_id) {
        row.id = "cover:element:" + id;
    } else {
        return std::unexpected(StorageError::invalid_database("element row has neither spread_id nor cover_id"));
    }
    row.spread_id = spread_id;
    row.cover_id = cover_id;
    return row;
}

// Makes the small rows directly, collects the elements as jobs, then fills the element rows in
// parallel. If any element fails, no rows are returned at all.
std::expected<AlbumRows, StorageError> album_to_sql(const album::Album& album) {
    AlbumRows rows;
    ProjectMetaRow& meta = rows.meta;
    meta.album_spec_json = album::write_settings_compact(album.settings);
    if (album.cover) meta.cover_json = album::write_cover_meta_compact(*album.cover);
    if (album.chapters) meta.chapters_json = json::write_compact(*album.chapters);
    if (album.info) meta.album_info_json = json::write_compact(*album.info);
    meta.project_uuid = album.id;
    meta.created_at_iso = album.created_at_iso;
    meta.updated_at_iso = album.updated_at_iso;
    meta.lab_profile_id = album.lab_profile_id;
    meta.style_kit_id = album.style_kit_id;
    meta.schema_version = album.schema_version;
    meta.app_version = std::string(app_version());

    // Every element of every spread, then the cover's, in row order.
    struct ElementJob {
        // The job holds pointers only, into the album and the locals below, so these must stay in
        // place and unchanged until the parallel step is done.
        const std::optional<std::string>* spread_id;
        const std::optional<std::string>* cover_id;
        const album::SpreadElement* element;
        std::uint64_t sort_index;
    };
    std::vector<std::optional<std::string>> spread_ids;
    // The list is filled completely before any job takes an address in it. Adding to it later
    // could move the strings and leave the jobs with dangling pointers.
    spread_ids.reserve(album.spreads.size());
    for (const album::Spread& spread : album.spreads) spread_ids.emplace_back(spread.id);
    const std::optional<std::string> no_id;
    // Loading only asks whether cover_id is present and does not look at its value.
    const std::optional<std::string> cover_id = std::string("1");
    std::vector<ElementJob> jobs;
    rows.spreads.reserve(album.spreads.size());
    for (std::size_t s = 0; s < album.spreads.size(); ++s) {
        const album::Spread& spread = album.spreads[s];
        SpreadRow row;
        row.id = spread.id;
        row.spread_index = static_cast<std::int64_t>(spread.spread_index);
        row.is_locked = spread.locked;
        row.background_color = spread_background_color(spread, album.settings);
        row.background_json = album::write_background_compact(spread.background);
        rows.spreads.push_back(std::move(row));
        for (std::size_t i = 0; i < spread.elements.size(); ++i) {
            // The sort index is the position in the spread's own list and starts at 0 again for
            // each spread. Three elements get 0, 1 and 2, and sorting by these restores their
            // order on load.
            jobs.push_back({&spread_ids[s], &no_id, &spread.elements[i], i});
        }
    }
    if (album.cover) {
        for (std::size_t i = 0; i < album.cover->elements.size(); ++i) {
            jobs.push_back({&no_id, &cover_id, &album.cover->elements[i], i});
        }
    }

    // The payloads are independent of each other: write them on several threads.
    rows.elements.resize(jobs.size());
    // Failures are kept by job index, and rows.elements already has its full size, so each job
    // writes only to its own slots and the vectors do not grow while threads run.
    std::vector<std::optional<StorageError>> failures(jobs.size());
    parallel_ranges(jobs.size(), kElementsPerThread, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            try {
                auto row = element_row(*jobs[i].spread_id, *jobs[i].cover_id, *jobs[i].element, jobs[i].sort_index);
                if (row) {
                    rows.elements[i] = std::move(*row);
                } else {
                    failures[i] = std::move(row.error());
                }
            } catch (const std::exception& error) {
                // Catching here keeps the exception inside the worker and ties it to its job.
                failures[i] = StorageError::json(error.what());
            }
        }
    });
    // Going through the slots in job order returns the fault of the earliest element, even if a
    // later one failed sooner.
    for (auto& failure : failures) {
        if (failure) return std::unexpected(std::move(*failure));
    }
    return rows;
}

// Rebuilds the album step by step and stops at the first error, so a caller gets a complete album
// or none. The settings must be read before the spreads, as page size, page count and geometry all
// come from them.
std::expected<album::Album, StorageError> sql_to_album(Connection& connection) {
    CORVANE_STORAGE_TRY_ASSIGN(StoredMeta meta, read_meta(connection));

    album::Album result;
    {
        auto settings = album::read_settings_from_text(meta.album_spec_json);
        if (!settings) return std::unexpected(json_error(settings.error()));
        result.settings = std::move(*settings);
    }
    if (meta.chapters_json) {
        auto chapters = json::read_from_text<std::vector<album::AlbumChapter>>(*meta.chapters_json);
        if (!chapters) return std::unexpected(json_error(chapters.error()));
        result.chapters = std::move(*chapters);
    }
    if (meta.album_info_json) {
        auto info = json::read_from_text<album::AlbumInfo>(*meta.album_info_json);
        if (!info) return std::unexpected(json_error(info.error()));
        result.info = std::move(*info);
    }

    CORVANE_STORAGE_TRY_ASSIGN(auto spread_rows, read_spread_rows(connection));
    CORVANE_STORAGE_TRY_ASSIGN(FiledRecords filed, read_element_records(connection));

    // Computed once, because every spread shares the geometry that follows from the album
    // settings.
    const album::SpreadGeometryMm geometry = album::spread_geometry_from_settings(result.settings);
    result.spreads.reserve(spread_rows.size());
    for (const SpreadRow& row : spread_rows) {
        std::vector<ParsedRecord> records;
        if (auto found = filed.by_spread.find(row.id); found != filed.by_spread.end()) {
            records = std::move(found->second);
            // The records were moved out, so the emptied entry is removed. A second spread row
            // with the same id would find nothing and be built without records.
            filed.by_spread.erase(found);
        }
        CORVANE_STORAGE_TRY_ASSIGN(auto spread, rebuild_spread(row, std::move(records), result.settings, geometry));
        result.spreads.push_back(std::move(spread));
    }
    // Records left under a spread id that no spread row has are dropped.

    if (meta.cover_json) {
        // Cover elements are used only when the meta row has cover JSON. Without it the album gets
        // no cover, even if cover element rows were read.
        auto cover_meta = album::read_cover_meta_from_text(*meta.cover_json);
        if (!cover_meta) return std::unexpected(json_error(cover_meta.error()));
        // Cover records skip rebuild_spread, so they have to be put in order here.
        sort_by_index(filed.cover);
        std::vector<album::SpreadElement> elements;
        elements.reserve(filed.cover.size());
        for (ParsedRecord& record : filed.cover) {
            // Legacy placements of the cover are dropped.
            if (auto* element = std::get_if<album::SpreadElement>(&record.record))
                elements.push_back(std::move(*element));
        }
        result.cover = album::cover_from_meta(std::move(*cover_meta), std::move(elements));
    }

    // The value must fit 32 unsigned bits before the cast below: 4294967296 would otherwise wrap
    // to 0. As this test comes last, a fault in the spreads, elements or cover is reported before
    // a bad version.
    if (meta.schema_version < 0 || meta.schema_version > 4294967295LL) {
        return std::unexpected(
            StorageError::invalid_database(fmt::format("invalid schema version {}", meta.schema_version)));
    }
    // The meta strings are moved out from here on, so nothing after this point may read them from
    // meta.
    result.id = std::move(meta.project_uuid);
    result.schema_version = static_cast<std::uint32_t>(meta.schema_version);
    result.created_at_iso = std::move(meta.created_at_iso);
    result.updated_at_iso = std::move(meta.updated_at_iso);
    result.lab_profile_id = std::move(meta.lab_profile_id);
    result.style_kit_id = std::move(meta.style_kit_id);
    return result;
}

}  // namespace folio_harbor::storage::serialization
