#pragma once

// The client notes of a saved project: importing a client's answer, listing the notes and
// ticking one off. Each call opens the project file anew; an album never saved has no notes.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/dispatcher.hpp"
#include "storage/client_notes.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::commands::client_notes {

using storage::client_notes::ClientNoteRow;

// The most notes one import takes and the longest note id, in bytes.
inline constexpr std::size_t kMaxImportNotes = 5000;
inline constexpr std::size_t kMaxNoteIdBytes = 512;

inline constexpr std::string_view kNotSaved = "project_not_saved: save the project before importing client notes";

[[nodiscard]] std::expected<storage::SqliteStorage, std::string> open_saved_project(std::string_view path);
// (inserted or changed, given).
[[nodiscard]] std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> import_notes(
    std::string_view path, std::span<const ClientNoteRow> notes);
[[nodiscard]] std::expected<std::vector<ClientNoteRow>, std::string> list_notes(std::string_view path);
[[nodiscard]] std::expected<bool, std::string> set_client_note_resolved(std::string_view path, std::string_view id,
                                                                        bool resolved);

[[nodiscard]] std::span<const CommandRow> client_note_command_rows();

}  // namespace folio_harbor::commands::client_notes
