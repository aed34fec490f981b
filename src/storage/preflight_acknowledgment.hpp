#pragma once

// The accepted preflight findings of a project, one row per project uuid, spread, element
// and issue code in `preflight_acknowledgments`. Recording one again replaces only its time
// and its name.

#include <expected>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::storage {

class SqliteStorage;

struct PreflightAcknowledgment {
    std::string project_uuid;
    std::string spread_id;
    std::string element_id;
    std::string issue_code;
    std::string acknowledged_at_iso;
    std::string acknowledged_by;

    friend bool operator==(const PreflightAcknowledgment&, const PreflightAcknowledgment&) = default;
};

// Keys projectUuid, spreadId, elementId, issueCode, acknowledgedAtIso, acknowledgedBy.
const json::Fields<PreflightAcknowledgment>& json_record(json::Tag<PreflightAcknowledgment>);

// Every row, oldest first (then by spread id, then element id); the first row that does not
// read fails the listing.
[[nodiscard]] std::expected<std::vector<PreflightAcknowledgment>, StorageError> list_preflight_acknowledgments(
    const SqliteStorage& database);

// Inserts the record, or on its key replaces the time and the name.
[[nodiscard]] StorageResult upsert_preflight_acknowledgment(const SqliteStorage& database,
                                                            const PreflightAcknowledgment& record);

}  // namespace folio_harbor::storage
