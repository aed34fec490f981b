#pragma once

// The offline selections of the culling delivery store (delivery.sqlite in the culling data
// folder): the section rows of each export and the parts of the clients' replies, tied to
// the delivery register by package code.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "storage/connection.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::storage::selection_replies {

inline constexpr std::size_t kMaxNamesPerPart = 5000;
inline constexpr std::size_t kMaxNameChars = 255;
inline constexpr std::size_t kMaxNoteChars = 2000;
inline constexpr std::uint32_t kMaxParts = 99;

struct SelectionSection {
    std::string code;
    std::string set_id;
    std::uint32_t section = 0;
    std::uint32_t sections = 0;
    std::uint32_t first_number = 0;
    std::uint32_t last_number = 0;
    std::optional<std::uint32_t> limit;
    friend bool operator==(const SelectionSection&, const SelectionSection&) = default;
};
// Keys code, setId, section, sections, firstNumber, lastNumber, limit.
const json::Fields<SelectionSection>& json_record(json::Tag<SelectionSection>);

struct ReplyPart {
    std::uint32_t part = 0;
    std::vector<std::string> names;
    std::optional<std::string> note;
};
const json::Fields<ReplyPart>& json_record(json::Tag<ReplyPart>);

enum class ReplyOutcome { New, Same, Replaced, Added };
[[nodiscard]] std::string_view to_word(ReplyOutcome outcome);

struct OfflinePick {
    std::string name;
    std::int64_t sent_at = 0;
    std::string set_id;
    friend bool operator==(const OfflinePick&, const OfflinePick&) = default;
};
struct OfflineNote {
    std::string code;
    std::string note;
    std::int64_t sent_at = 0;
    friend bool operator==(const OfflineNote&, const OfflineNote&) = default;
};
struct OfflinePicks {
    std::vector<OfflinePick> picks;
    std::vector<OfflineNote> notes;
};
const json::Fields<OfflinePick>& json_record(json::Tag<OfflinePick>);
const json::Fields<OfflineNote>& json_record(json::Tag<OfflineNote>);
const json::Fields<OfflinePicks>& json_record(json::Tag<OfflinePicks>);

// Opens (creating when missing, 0600) the store and runs its two scripts.
[[nodiscard]] std::expected<Connection, StorageError> open_store_connection(const std::filesystem::path& path);

[[nodiscard]] StorageResult insert_section(Connection& connection, const SelectionSection& section);
[[nodiscard]] std::expected<std::optional<SelectionSection>, StorageError> find_section(Connection& connection,
                                                                                        std::string_view code);
// Every row of the codes: replies, section, items, register entry; in one transaction.
[[nodiscard]] StorageResult forget_codes(Connection& connection, std::span<const std::string> codes);
// The same for every package registered under the shoot key.
[[nodiscard]] StorageResult forget_shoot(Connection& connection, std::string_view shoot_key);
// Moves the code's export (its package and the sections of its set under the same key) to
// the new key; the codes moved, ascending.
[[nodiscard]] std::expected<std::vector<std::string>, StorageError> adopt_selection_set(Connection& connection,
                                                                                        std::string_view code,
                                                                                        std::string_view new_key);
// Stores a reply message part by part (refusals: InvalidDatabase "selection reply <code>:
// unknown code | not a selection | part out of range | too many names").
[[nodiscard]] std::expected<ReplyOutcome, StorageError> store_reply(Connection& connection, std::string_view code,
                                                                    std::uint32_t parts,
                                                                    std::span<const ReplyPart> received,
                                                                    std::int64_t received_at_ms);
[[nodiscard]] std::expected<OfflinePicks, StorageError> shoot_picks(Connection& connection, std::string_view shoot_key);

}  // namespace folio_harbor::storage::selection_replies
