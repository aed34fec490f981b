#pragma once

// The register of offline client packages (album proofs in a project file, selections in
// the culling delivery store): one row per package in `delivery_packages`, one per numbered
// item in `delivery_package_items`. Rows are never changed after insertion here.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "storage/connection.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::storage::delivery_packages {

// The most items one package may carry, and the cut of every stored text but code and kind.
inline constexpr std::size_t kMaxItems = 5000;
inline constexpr std::size_t kMaxTextChars = 512;

struct DeliveryItem {
    std::int64_t position = 0;
    std::string item_id;
    std::optional<std::string> fingerprint;
    std::vector<std::string> photo_ids;
    friend bool operator==(const DeliveryItem&, const DeliveryItem&) = default;
};

struct DeliveryPackage {
    std::string code;
    std::string kind;  // "album" or "selection"
    std::uint32_t format_version = 1;
    std::string package_id;
    std::optional<std::string> album_id;
    std::optional<std::string> shoot_key;
    std::string title;
    std::string created_at_iso;
    std::vector<DeliveryItem> items;
    friend bool operator==(const DeliveryPackage&, const DeliveryPackage&) = default;
};

// Keys position, itemId, fingerprint (null when none), photoIds.
const json::Fields<DeliveryItem>& json_record(json::Tag<DeliveryItem>);
// Keys code, kind, formatVersion, packageId, albumId, shootKey, title, createdAtIso, items.
const json::Fields<DeliveryPackage>& json_record(json::Tag<DeliveryPackage>);

// The first `max_chars` code points of a UTF-8 text (bytes that are not UTF-8 count one each).
[[nodiscard]] std::string cut_chars(std::string_view text, std::size_t max_chars);

// These work on the connection they are given.
[[nodiscard]] std::expected<bool, StorageError> code_exists(Connection& connection, std::string_view code);
// The package with its items in position order, none when no row has the code. A photo
// list that does not read as an array of texts reads as empty.
[[nodiscard]] std::expected<std::optional<DeliveryPackage>, StorageError> find_delivery_package(Connection& connection,
                                                                                                std::string_view code);
// Stores the package and its items in one transaction, or nothing. Refused (InvalidDatabase):
// an unknown kind ("delivery package <code>: unknown kind") and more than kMaxItems items
// ("delivery package <code>: too many items"); a taken code fails on the primary key.
[[nodiscard]] StorageResult insert_delivery_package(Connection& connection, const DeliveryPackage& package);

}  // namespace folio_harbor::storage::delivery_packages
