#pragma once

// The preflight's findings: each check pushes issues (a code, a level, the spread and the
// element concerned, message arguments for the interface, an optional fix) into one
// collector; finishing sorts them into a fixed order and says whether the album may be
// exported. Also the geometry every check shares: element bounds and the tolerant
// lies-within test.
//
// Message arguments are JSON objects with their keys in ascending byte order, nested
// objects too; a number that is not finite is written as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/spread/geometry.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

namespace folio_harbor::preflight {

// In sort order.
enum class IssueLevel : std::uint8_t { Blocking, Warning, Info };

struct PreflightIssue {
    std::string code;
    IssueLevel level = IssueLevel::Warning;
    std::optional<std::string> spread_id;
    std::optional<std::string> element_id;
    json::Value message_args;
    std::optional<std::string> fix_action;

    friend bool operator==(const PreflightIssue&, const PreflightIssue&) = default;
};

struct PreflightResult {
    std::vector<PreflightIssue> issues;
    bool can_export = true;

    // The codes of the blocking issues, in list order, repeats kept.
    [[nodiscard]] std::vector<std::string> blocking_codes() const;

    friend bool operator==(const PreflightResult&, const PreflightResult&) = default;
};

class IssueCollector {
public:
    // Appends one issue without a fix action; the arguments' keys are sorted here.
    void push(IssueLevel level, std::string_view code, std::optional<std::string> spread_id,
              std::optional<std::string> element_id, json::Value message_args);
    // Sets the fix action of the issue pushed last.
    void set_last_fix_action(std::string fix_action);
    // Whether an issue with the code and element id has been pushed.
    [[nodiscard]] bool holds(std::string_view code, std::string_view element_id) const;
    [[nodiscard]] const std::vector<PreflightIssue>& issues() const { return issues_; }

    // Sorts the issues (stable: level, code, spread id, element id, message arguments as
    // sorted compact text; an absent id counts as empty) and decides can-export.
    [[nodiscard]] PreflightResult finish() &&;

private:
    std::vector<PreflightIssue> issues_;
};

// An axis-aligned box in millimetres.
struct Box {
    double left = 0, top = 0, width = 0, height = 0;
    [[nodiscard]] double right() const { return left + width; }
    [[nodiscard]] double bottom() const { return top + height; }
};

// The box an element covers: negative sizes count as 0; a finite, non-zero rotation turns
// it about its centre.
[[nodiscard]] Box element_bounds(double x, double y, double width, double height, double rotation_deg);
// B lies within R, each edge allowed `tolerance` mm beyond.
[[nodiscard]] bool lies_within(const Box& b, const domain::album::PhysicalRectMm& r, double tolerance);

// Half away from zero, to 2 or 3 decimals (a non-finite value stays so and writes as null).
[[nodiscard]] double round_to(double value, int decimals);

// {"heightMm","widthMm","xMm","yMm"} rounded to 3 decimals.
[[nodiscard]] json::Value rect_json(double x, double y, double width, double height);
[[nodiscard]] json::Value rect_json(const Box& box);
// The same keys, unrounded.
[[nodiscard]] json::Value plain_rect_json(const domain::album::PhysicalRectMm& rect);
[[nodiscard]] json::Value plain_rect_json(const Box& box);

// A message-arguments object from key/value pairs (any order).
[[nodiscard]] json::Value args(std::initializer_list<json::Member> members);

const json::EnumNames<IssueLevel>& json_enum(json::Tag<IssueLevel>);
const json::Fields<PreflightIssue>& json_record(json::Tag<PreflightIssue>);
const json::Fields<PreflightResult>& json_record(json::Tag<PreflightResult>);

}  // namespace folio_harbor::preflight
