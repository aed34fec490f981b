/*
 * Stores accepted findings and uses them to lower matching blocking issues to warnings. record and
 * list work on a database the caller already has open and report what went wrong, while
 * load_for_project opens the file itself and turns every failure into an empty list. apply touches
 * no storage: it takes a finished preflight result and the loaded rows, and derives the export
 * permission again from the levels that remain.
 */
#include "preflight/acknowledgments.hpp"

#include <algorithm>
#include <system_error>

#include "domain/spread/sorted_value.hpp"
#include "storage/recovery_slot.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::preflight::acknowledgments {

std::string AcknowledgmentError::display() const {
    switch (kind_) {
        case Kind::NotAllowed: return "issue code " + detail_ + " cannot be acknowledged";
        case Kind::InvalidIds: return "spread and element ids are required";
        case Kind::Storage: return detail_;
    }
    // Reached only if kind_ holds a value outside the enumerators; the switch has no default, so
    // without this line the function could end without returning.
    return detail_;
}

std::string_view AcknowledgmentError::code() const {
    switch (kind_) {
        case Kind::NotAllowed: return "preflight.acknowledgment_not_allowed";
        case Kind::InvalidIds: return "preflight.acknowledgment_invalid";
        case Kind::Storage: return "preflight.acknowledgment_storage";
    }
    return "preflight.acknowledgment_storage";
}

std::expected<PreflightAcknowledgment, AcknowledgmentError> record(
    const storage::SqliteStorage& database, std::string_view spread_id, std::string_view element_id,
    std::string_view issue_code, std::string_view acknowledged_by, std::string_view acknowledged_at_iso) {
    if (issue_code != kAcknowledgeableCode)
        return std::unexpected(AcknowledgmentError::not_allowed(std::string(issue_code)));
    if (spread_id.empty() || element_id.empty()) return std::unexpected(AcknowledgmentError::invalid_ids());
    // A project without its project row has no uuid to file the acknowledgment under.
    auto uuid = storage::read_project_uuid(database);
    if (!uuid) return std::unexpected(AcknowledgmentError::invalid_ids());
    const std::string_view by = text::trim_white_space(acknowledged_by);
    // The views are copied into strings because the row outlives the call's arguments. A name of
    // spaces only trims to empty and is stored as "user"; the timestamp is stored as given,
    // without being parsed.
    PreflightAcknowledgment row{std::move(*uuid),
                                std::string(spread_id),
                                std::string(element_id),
                                std::string(kAcknowledgeableCode),
                                std::string(acknowledged_at_iso),
                                by.empty() ? std::string("user") : std::string(by)};
    if (auto stored = storage::upsert_preflight_acknowledgment(database, row); !stored)
        return std::unexpected(AcknowledgmentError::storage(stored.error().message()));
    return row;
}

std::expected<std::vector<PreflightAcknowledgment>, AcknowledgmentError> list(const storage::SqliteStorage& database) {
    auto rows = storage::list_preflight_acknowledgments(database);
    if (!rows) return std::unexpected(AcknowledgmentError::storage(rows.error().message()));
    return std::move(*rows);
}

std::vector<PreflightAcknowledgment> load_for_project(const std::optional<std::filesystem::path>& path) {
    if (!path) return {};
    std::error_code error;
    // The error_code overload reports a file system failure through its argument instead of
    // throwing, so an unreadable path gives no acknowledgments and does not end the preflight.
    if (!std::filesystem::is_regular_file(*path, error) || error) return {};
    auto database = storage::SqliteStorage::open_read_only(*path);
    if (!database) return {};
    auto rows = storage::list_preflight_acknowledgments(*database);
    return rows ? std::move(*rows) : std::vector<PreflightAcknowledgment>{};
}

preflight::PreflightResult apply(preflight::PreflightResult result,
                                 const std::vector<PreflightAcknowledgment>& acknowledgments) {
    if (acknowledgments.empty()) return result;
    for (auto& issue : result.issues) {
        // Both optional ids are tested here because the lambda below dereferences them. An issue
        // that names no spread or no element can therefore never be acknowledged.
        if (issue.level != preflight::IssueLevel::Blocking || issue.code != kAcknowledgeableCode || !issue.spread_id ||
            !issue.element_id)
            continue;
        // All three parts must agree: a row for the same element id in another spread does not
        // match, nor does one stored under another code.
        const bool matched = std::ranges::any_of(acknowledgments, [&](const PreflightAcknowledgment& a) {
            return a.spread_id == *issue.spread_id && a.element_id == *issue.element_id && a.issue_code == issue.code;
        });
        if (!matched) continue;
        issue.level = preflight::IssueLevel::Warning;
        if (auto* object = issue.message_args.as_object()) {
            object->insert_or_assign("acknowledged", true);
            // Inserting may leave the new key out of order, so the arguments are sorted again. The
            // assignment replaces the value that `object` points into, so that pointer must not be
            // used after it.
            issue.message_args = domain::album::with_sorted_keys(issue.message_args);
        }
    }
    // Looks at issues of every code, not just those lowered above. With two blocking gutter faces
    // and one acknowledged, one blocking issue remains and export stays refused.
    result.can_export = std::ranges::none_of(
        result.issues, [](const preflight::PreflightIssue& i) { return i.level == preflight::IssueLevel::Blocking; });
    return result;
}

}  // namespace folio_harbor::preflight::acknowledgments
