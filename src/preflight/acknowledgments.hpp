#pragma once

// Accepted preflight findings: a blocking face in a spread's gutter, once the photographer
// accepts it, is stored in the project and turned into a warning by every later preflight
// of that project. Only "preflight.gutter_face" can be accepted.
//
// Loading for a preflight opens the project read-only: a preflight never creates, migrates
// or writes a project file, and any failure simply means no acknowledgment.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preflight/preflight.hpp"
#include "storage/preflight_acknowledgment.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::preflight::acknowledgments {

using storage::PreflightAcknowledgment;

inline constexpr std::string_view kAcknowledgeableCode = "preflight.gutter_face";

class AcknowledgmentError {
public:
    enum class Kind : std::uint8_t { NotAllowed, InvalidIds, Storage };

    [[nodiscard]] static AcknowledgmentError not_allowed(std::string code) {
        return {Kind::NotAllowed, std::move(code)};
    }
    [[nodiscard]] static AcknowledgmentError invalid_ids() { return {Kind::InvalidIds, {}}; }
    [[nodiscard]] static AcknowledgmentError storage(std::string text) { return {Kind::Storage, std::move(text)}; }

    [[nodiscard]] Kind kind() const { return kind_; }
    // "issue code <code> cannot be acknowledged", "spread and element ids are required", or
    // the storage error's text.
    [[nodiscard]] std::string display() const;
    // "preflight.acknowledgment_not_allowed", "..._invalid" or "..._storage".
    [[nodiscard]] std::string_view code() const;

    friend bool operator==(const AcknowledgmentError&, const AcknowledgmentError&) = default;

private:
    AcknowledgmentError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

// Stores one acknowledgment (the code first, then the ids, then the project's uuid) and gives
// the stored record; `acknowledged_by` is trimmed, "user" when blank.
[[nodiscard]] std::expected<PreflightAcknowledgment, AcknowledgmentError> record(
    const storage::SqliteStorage& database, std::string_view spread_id, std::string_view element_id,
    std::string_view issue_code, std::string_view acknowledged_by, std::string_view acknowledged_at_iso);

[[nodiscard]] std::expected<std::vector<PreflightAcknowledgment>, AcknowledgmentError> list(
    const storage::SqliteStorage& database);

// The acknowledgments of a project file; none for no path, no regular file, a file that does
// not open read-only, or a listing that fails.
[[nodiscard]] std::vector<PreflightAcknowledgment> load_for_project(const std::optional<std::filesystem::path>& path);

// Blocking gutter faces matched by spread, element and code become warnings with
// "acknowledged": true; can-export is recomputed unless the list is empty.
[[nodiscard]] preflight::PreflightResult apply(preflight::PreflightResult result,
                                               const std::vector<PreflightAcknowledgment>& acknowledgments);

}  // namespace folio_harbor::preflight::acknowledgments
