/*
 * Stores delivery packages in two tables, reads them back by code, and describes both structs for
 * JSON. Writing goes through insert_delivery_package, which checks the package, opens a
 * transaction and lets insert_rows add the package row and then its items. Long texts are
 * shortened on the way in, so a package read back can differ from the one given. Photo lists are
 * kept as JSON text in one column and parsed again by find_delivery_package.
 */
#include "storage/delivery_packages.hpp"

#include <fmt/format.h>

#include "json/record.hpp"
#include "json/write.hpp"
#include "storage/rows.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::storage::delivery_packages {

// The tag parameter carries no data; it only selects the overload for the type. The strings are
// the JSON keys and are independent of the column names in the SQL below.
const json::Fields<DeliveryItem>& json_record(json::Tag<DeliveryItem>) {
    using I = DeliveryItem;
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const json::Fields<I> fields{
        "DeliveryItem",
        json::field("position", &I::position),
        json::field("itemId", &I::item_id),
        json::field("fingerprint", &I::fingerprint),
        json::field("photoIds", &I::photo_ids),
    };
    return fields;
}

const json::Fields<DeliveryPackage>& json_record(json::Tag<DeliveryPackage>) {
    using P = DeliveryPackage;
    static const json::Fields<P> fields{
        "DeliveryPackage",
        json::field("code", &P::code),
        json::field("kind", &P::kind),
        json::field("formatVersion", &P::format_version),
        json::field("packageId", &P::package_id),
        json::field("albumId", &P::album_id),
        json::field("shootKey", &P::shoot_key),
        json::field("title", &P::title),
        json::field("createdAtIso", &P::created_at_iso),
        json::field("items", &P::items),
    };
    return fields;
}

// Walks the text one character at a time and moves a byte offset, so the cut never falls inside a
// well-formed sequence. With "aéb" and a limit of 2 the offset goes 0, 1, 3 and the result is
// "aé", three bytes long.
std::string cut_chars(std::string_view text, std::size_t max_chars) {
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < max_chars; ++count) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The top bits of the first byte give the length: 0xC3 >> 5 is 0x6, so two bytes; 0xE2 >>
        // 4 is 0xE, so three. A stray continuation byte such as 0x80 matches no pattern and counts
        // as one.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 1;
        // A sequence cut off by the end of the text counts byte by byte. This also keeps the
        // offset within the text, which the reads below and the final substr rely on.
        if (at + length > text.size()) length = 1;
        // Each following byte must have the form 10xxxxxx. Setting the length to 1 also ends the
        // loop, and the next round starts at the byte after the lead: in E2 41 42 the E2 counts
        // alone and 41 is then read as a letter.
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) length = 1;
        at += length;
    }
    return std::string(text.substr(0, at));
}

namespace {

// An absent text stays absent and is stored as NULL, distinct from an empty one.
std::optional<std::string> cut_optional(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return cut_chars(*text, kMaxTextChars);
}

// A damaged list costs only the photo ids of its item; the rest of the package still loads.
std::vector<std::string> photo_ids_of(std::string_view text) {
    auto parsed = json::read_from_text<std::vector<std::string>>(text);
    return parsed ? std::move(*parsed) : std::vector<std::string>{};
}

// Must run inside the caller's transaction: a failure returns at once and may leave some rows
// written, which insert_delivery_package then rolls back.
StorageResult insert_rows(Connection& connection, const DeliveryPackage& package) {
    CORVANE_STORAGE_TRY_ASSIGN(
        auto row, connection.prepare("INSERT INTO delivery_packages (code, kind, format_version, package_id, "
                                     "album_id, shoot_key, title, created_at_iso) VALUES (?1, ?2, ?3, ?4, ?5, ?6, "
                                     "?7, ?8)"));
    // The code is bound whole because it is the key that lookups and item rows use; a shortened
    // one would no longer match.
    CORVANE_STORAGE_TRY(row.bind_text(1, package.code));
    CORVANE_STORAGE_TRY(row.bind_text(2, package.kind));
    CORVANE_STORAGE_TRY(row.bind_int64(3, package.format_version));
    CORVANE_STORAGE_TRY(row.bind_text(4, cut_chars(package.package_id, kMaxTextChars)));
    CORVANE_STORAGE_TRY(row.bind_optional_text(5, cut_optional(package.album_id)));
    CORVANE_STORAGE_TRY(row.bind_optional_text(6, cut_optional(package.shoot_key)));
    CORVANE_STORAGE_TRY(row.bind_text(7, cut_chars(package.title, kMaxTextChars)));
    CORVANE_STORAGE_TRY(row.bind_text(8, cut_chars(package.created_at_iso, kMaxTextChars)));
    CORVANE_STORAGE_TRY(row.execute());

    // Prepared once and run again for each item. Every parameter is bound anew in each round, the
    // optional fingerprint included, so no value carries over from the item before.
    CORVANE_STORAGE_TRY_ASSIGN(
        auto item, connection.prepare("INSERT INTO delivery_package_items (code, position, item_id, fingerprint, "
                                      "photo_ids_json) VALUES (?1, ?2, ?3, ?4, ?5)"));
    for (const DeliveryItem& entry : package.items) {
        CORVANE_STORAGE_TRY(item.bind_text(1, package.code));
        CORVANE_STORAGE_TRY(item.bind_int64(2, entry.position));
        CORVANE_STORAGE_TRY(item.bind_text(3, cut_chars(entry.item_id, kMaxTextChars)));
        CORVANE_STORAGE_TRY(item.bind_optional_text(4, cut_optional(entry.fingerprint)));
        // Written without a length cut, since shortened JSON would not parse when read back.
        CORVANE_STORAGE_TRY(item.bind_text(5, json::write_compact(entry.photo_ids)));
        CORVANE_STORAGE_TRY(item.execute());
    }
    return {};
}

}  // namespace

std::expected<bool, StorageError> code_exists(Connection& connection, std::string_view code) {
    CORVANE_STORAGE_TRY_ASSIGN(auto statement, connection.prepare("SELECT 1 FROM delivery_packages WHERE code = ?1"));
    CORVANE_STORAGE_TRY(statement.bind_text(1, code));
    // The step yields true when there is a row, which is the whole answer; the selected value is
    // never read.
    return statement.step();
}

std::expected<std::optional<DeliveryPackage>, StorageError> find_delivery_package(Connection& connection,
                                                                                  std::string_view code) {
    CORVANE_STORAGE_TRY_ASSIGN(
        auto row, connection.prepare("SELECT code, kind, format_version, package_id, album_id, shoot_key, title, "
                                     "created_at_iso FROM delivery_packages WHERE code = ?1"));
    CORVANE_STORAGE_TRY(row.bind_text(1, code));
    CORVANE_STORAGE_TRY_ASSIGN(bool found, row.step());
    if (!found) return std::optional<DeliveryPackage>();
    DeliveryPackage package;
    // The column is read as a 64-bit integer and narrowed to the struct's 32-bit field afterwards.
    std::int64_t version = 0;
    // The arguments follow the order of the SELECT list; a column added or moved there must be
    // added or moved here too.
    CORVANE_STORAGE_TRY(read_columns(row, package.code, package.kind, version, package.package_id, package.album_id,
                                     package.shoot_key, package.title, package.created_at_iso));
    package.format_version = static_cast<std::uint32_t>(version);

    CORVANE_STORAGE_TRY_ASSIGN(auto items,
                               connection.prepare("SELECT position, item_id, fingerprint, photo_ids_json FROM "
                                                  "delivery_package_items WHERE code = ?1 ORDER BY position ASC"));
    CORVANE_STORAGE_TRY(items.bind_text(1, code));
    for (;;) {
        CORVANE_STORAGE_TRY_ASSIGN(bool has_row, items.step());
        if (!has_row) break;
        DeliveryItem item;
        // Result columns count from 0, while bound parameters count from 1.
        CORVANE_STORAGE_TRY_ASSIGN(item.position, items.column_int64(0));
        CORVANE_STORAGE_TRY_ASSIGN(item.item_id, items.column_text(1));
        CORVANE_STORAGE_TRY_ASSIGN(item.fingerprint, items.column_optional_text(2));
        CORVANE_STORAGE_TRY_ASSIGN(std::string photo_ids, items.column_text(3));
        item.photo_ids = photo_ids_of(photo_ids);
        package.items.push_back(std::move(item));
    }
    return std::optional<DeliveryPackage>(std::move(package));
}

StorageResult insert_delivery_package(Connection& connection, const DeliveryPackage& package) {
    // Both checks come before BEGIN, so a refused package leaves no transaction to undo.
    if (package.kind != "album" && package.kind != "selection")
        return std::unexpected(
            StorageError::invalid_database(fmt::format("delivery package {}: unknown kind", package.code)));
    // Exactly 5000 items are accepted; 5001 are refused.
    if (package.items.size() > kMaxItems)
        return std::unexpected(
            StorageError::invalid_database(fmt::format("delivery package {}: too many items", package.code)));
    // SQLite does not nest BEGIN, so the connection must have no transaction open when this is
    // called.
    CORVANE_STORAGE_TRY(connection.execute_batch("BEGIN"));
    // The result is kept instead of returned at once, so that the rollback runs before the error
    // goes back.
    auto inserted = insert_rows(connection, package);
    if (!inserted) {
        connection.rollback_if_open();
        return inserted;
    }
    return commit_or_rollback(connection);
}

}  // namespace folio_harbor::storage::delivery_packages
