#pragma once

// The client notes of a project (`client_notes`): what a client answered on a proof, one
// row per approval, change request or remark. Notes carry no link to their spread or frame,
// so they outlive both.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "storage/connection.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::storage::client_notes {

// A note's text is stored cut to this many characters.
inline constexpr std::size_t kMaxBodyChars = 2000;

struct ClientNoteRow {
    std::string id;
    std::string spread_id;
    std::optional<std::string> element_id;
    std::string kind;  // "note", "approved" or "changes" (the table refuses others)
    std::string text;
    std::optional<std::uint32_t> photo_index;
    std::string package_id;
    std::string created_at_iso;
    bool resolved = false;
    std::optional<std::string> request;  // "replace", "general" or "edit"
    bool old_version = false;
    friend bool operator==(const ClientNoteRow&, const ClientNoteRow&) = default;
};

// Keys id, spreadId, elementId, kind, text, photoIndex, packageId, createdAtIso, resolved,
// request, oldVersion, in this order (elementId, photoIndex and request may be missing or
// null, oldVersion missing reads false).
const json::Fields<ClientNoteRow>& json_record(json::Tag<ClientNoteRow>);

// Every note, by created_at_iso and then in the order first stored.
[[nodiscard]] std::expected<std::vector<ClientNoteRow>, StorageError> list_client_notes(Connection& connection);
// Inserts new notes unresolved and replaces (and reopens) stored ones whose kind, text or
// request changed, all in one transaction; the count of rows inserted or changed. A
// request other than the three refuses the whole list before any write (InvalidDatabase
// "client note <id>: unknown request").
[[nodiscard]] std::expected<std::uint64_t, StorageError> insert_client_notes(Connection& connection,
                                                                             std::span<const ClientNoteRow> notes);
// Whether a note with the id exists (it now has the given state).
[[nodiscard]] std::expected<bool, StorageError> set_client_note_resolved(Connection& connection, std::string_view id,
                                                                         bool resolved);

}  // namespace folio_harbor::storage::client_notes
