/*
 * Gathers issues in the order the checks push them and turns them into one sorted result with an
 * export verdict. Each push puts the argument keys in order; finish then sorts positions instead
 * of issues, moves the issues out in that order and clears the verdict on a blocking one. The box
 * functions are free of state: they give an element's covered area, test it against a rectangle
 * and write rectangles as message arguments.
 */
#include "preflight/preflight.hpp"

#include <algorithm>
#include <cmath>

#include "domain/spread/sorted_value.hpp"
#include "json/write.hpp"

namespace folio_harbor::preflight {

using json::field;

// The table is a function-local static because a reference to it is returned; the same holds for
// the record tables below.
const json::EnumNames<IssueLevel>& json_enum(json::Tag<IssueLevel>) {
    static const json::EnumNames<IssueLevel> names{
        "IssueLevel",
        {{IssueLevel::Blocking, "blocking"}, {IssueLevel::Warning, "warning"}, {IssueLevel::Info, "info"}}};
    return names;
}

const json::Fields<PreflightIssue>& json_record(json::Tag<PreflightIssue>) {
    using I = PreflightIssue;
    static const json::Fields<I> fields{
        "PreflightIssue",
        field("code", &I::code),
        field("level", &I::level),
        json::optional_field("spreadId", &I::spread_id).omit_when_none(),
        json::optional_field("elementId", &I::element_id).omit_when_none(),
        field("messageArgs", &I::message_args),
        json::optional_field("fixAction", &I::fix_action).omit_when_none(),
    };
    return fields;
}

const json::Fields<PreflightResult>& json_record(json::Tag<PreflightResult>) {
    static const json::Fields<PreflightResult> fields{
        "PreflightResult",
        field("issues", &PreflightResult::issues),
        field("canExport", &PreflightResult::can_export),
    };
    return fields;
}

std::vector<std::string> PreflightResult::blocking_codes() const {
    std::vector<std::string> codes;
    for (const auto& issue : issues)
        if (issue.level == IssueLevel::Blocking) codes.push_back(issue.code);
    return codes;
}

namespace {

// Sorts the keys of every object in the value, nested ones too, in ascending byte order
// (stable for equal keys), moving the members rather than copying them.
void sort_keys(json::Value& value) {
    if (json::Object* object = value.as_object()) {
        std::ranges::stable_sort(*object, [](const json::Member& a, const json::Member& b) { return a.key < b.key; });
        for (json::Member& member : *object) sort_keys(member.value);
    } else if (json::Array* array = value.as_array()) {
        for (json::Value& item : *array) sort_keys(item);
    }
}

}  // namespace

void IssueCollector::push(IssueLevel level, std::string_view code, std::optional<std::string> spread_id,
                          std::optional<std::string> element_id, json::Value message_args) {
    // Sorting now makes two issues with the same arguments compare equal, whatever order their
    // callers listed the keys in.
    sort_keys(message_args);
    issues_.push_back(PreflightIssue{std::string(code), level, std::move(spread_id), std::move(element_id),
                                     std::move(message_args), std::nullopt});
}

void IssueCollector::set_last_fix_action(std::string fix_action) {
    // Has to follow the push it belongs to, before any other push; with no issues yet it does
    // nothing.
    if (!issues_.empty()) issues_.back().fix_action = std::move(fix_action);
}

bool IssueCollector::holds(std::string_view code, std::string_view element_id) const {
    return std::ranges::any_of(issues_, [&](const PreflightIssue& issue) {
        // An issue without an element id never matches, not even when the id asked for is empty.
        return issue.code == code && issue.element_id && *issue.element_id == element_id;
    });
}

PreflightResult IssueCollector::finish() && {
    // The issues stay where they are while their places are sorted; the arguments' text is
    // written only for issues that tie on everything before it.
    std::vector<std::size_t> order(issues_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // One slot per issue, filled on first use, so each text is written at most once however often
    // the sort compares it. The vector is never resized, which keeps the returned references
    // valid.
    std::vector<std::optional<std::string>> args_text(issues_.size());
    const auto args_of = [&](std::size_t i) -> const std::string& {
        if (!args_text[i]) args_text[i] = json::write_sorted(issues_[i].message_args);
        return *args_text[i];
    };
    // The views point into issues_, so nothing may be moved out of it until the sort is done. An
    // absent id sorts ahead of any non-empty one.
    const auto id = [](const std::optional<std::string>& v) { return v ? std::string_view(*v) : std::string_view(); };
    std::ranges::stable_sort(order, [&](std::size_t i, std::size_t j) {
        const PreflightIssue& a = issues_[i];
        const PreflightIssue& b = issues_[j];
        // Relies on the declaration order of IssueLevel: blocking first, info last.
        if (a.level != b.level) return a.level < b.level;
        if (a.code != b.code) return a.code < b.code;
        if (id(a.spread_id) != id(b.spread_id)) return id(a.spread_id) < id(b.spread_id);
        if (id(a.element_id) != id(b.element_id)) return id(a.element_id) < id(b.element_id);
        return args_of(i) < args_of(j);
    });
    PreflightResult result;
    result.issues.reserve(order.size());
    for (const std::size_t i : order) {
        if (issues_[i].level == IssueLevel::Blocking) result.can_export = false;
        result.issues.push_back(std::move(issues_[i]));
    }
    return result;
}

// Example: a 100 × 50 element at (10, 20) turned by 90° has its centre at (60, 45) and covers
// about 50 × 100, so the box starts at about (35, -5).
Box element_bounds(double x, double y, double width, double height, double rotation_deg) {
    const double w = std::max(width, 0.0);
    const double h = std::max(height, 0.0);
    // Returning early keeps the unrotated box free of trigonometric rounding, and treats a
    // rotation that is not finite as none.
    if (!std::isfinite(rotation_deg) || rotation_deg == 0) return {x, y, w, h};
    const double theta = rotation_deg * 0.017453292519943295;
    const double c = std::abs(std::cos(theta));
    const double s = std::abs(std::sin(theta));
    // The absolute sine and cosine make the extents right for any quadrant and direction of turn.
    const double bw = w * c + h * s;
    const double bh = w * s + h * c;
    return {x + w / 2 - bw / 2, y + h / 2 - bh / 2, bw, bh};
}

// With a tolerance of 0.5, a box from -0.5 to 300.5 still fits a rectangle from 0 to 300. A NaN
// edge fails its comparison, so such a box never lies within.
bool lies_within(const Box& b, const domain::album::PhysicalRectMm& r, double tolerance) {
    return b.left >= r.x_mm - tolerance && b.top >= r.y_mm - tolerance &&
           b.right() <= r.x_mm + r.width_mm + tolerance && b.bottom() <= r.y_mm + r.height_mm + tolerance;
}

double round_to(double value, int decimals) {
    // Any count other than 1 or 2 rounds to 3 decimals: 12.3456 becomes 12345.6, then 12346, then
    // 12.346.
    const double scale = decimals == 2 ? 100.0 : decimals == 1 ? 10.0 : 1000.0;
    return std::round(value * scale) / scale;
}

// Rounding drops the tiny remainders that rotation leaves in the numbers, so they do not show up
// in the arguments.
json::Value rect_json(double x, double y, double width, double height) {
    return args({{"xMm", round_to(x, 3)},
                 {"yMm", round_to(y, 3)},
                 {"widthMm", round_to(width, 3)},
                 {"heightMm", round_to(height, 3)}});
}

json::Value rect_json(const Box& box) { return rect_json(box.left, box.top, box.width, box.height); }

json::Value plain_rect_json(const domain::album::PhysicalRectMm& r) {
    return args({{"xMm", r.x_mm}, {"yMm", r.y_mm}, {"widthMm", r.width_mm}, {"heightMm", r.height_mm}});
}

json::Value plain_rect_json(const Box& b) {
    return args({{"xMm", b.left}, {"yMm", b.top}, {"widthMm", b.width}, {"heightMm", b.height}});
}

json::Value args(std::initializer_list<json::Member> members) {
    // The collector sorts the keys when the issue is pushed.
    return json::Value(json::Object(members));
}

}  // namespace folio_harbor::preflight
