/*
 * Maps lab profiles to and from their JSON names and checks their values. The tables at the top
 * tell the JSON layer which member belongs to which key, and the two read functions do no more
 * than that conversion. Limits are enforced separately by LabProfile::validated, which tidies the
 * texts and then runs first_failure, so a profile that has only been read may still hold values
 * out of range. Only the first failed check is reported.
 */
#include "preflight/lab_profile.hpp"

#include <cmath>

#include "text/unicode_case.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::preflight::lab_profile {

using json::field;

const json::EnumNames<LabOutputFormat>& json_enum(json::Tag<LabOutputFormat>) {
    static const json::EnumNames<LabOutputFormat> names{
        "LabOutputFormat", {{LabOutputFormat::Jpeg, "jpeg"}, {LabOutputFormat::Pdf, "pdf"}}};
    return names;
}

const json::EnumNames<LabSpreadMode>& json_enum(json::Tag<LabSpreadMode>) {
    static const json::EnumNames<LabSpreadMode> names{
        "LabSpreadMode", {{LabSpreadMode::Spread, "spread"}, {LabSpreadMode::Page, "page"}}};
    return names;
}

// The table is a function-local static: built on the first call, then handed out by reference. The
// other tables here work the same way.
const json::Fields<LabPageCount>& json_record(json::Tag<LabPageCount>) {
    static const json::Fields<LabPageCount> fields{
        "LabPageCount",
        field("min", &LabPageCount::min),
        field("max", &LabPageCount::max),
        field("step", &LabPageCount::step),
    };
    return fields;
}

const json::Fields<LabOutput>& json_record(json::Tag<LabOutput>) {
    static const json::Fields<LabOutput> fields{
        "LabOutput",
        field("format", &LabOutput::format),
        field("dpi", &LabOutput::dpi),
        field("iccProfile", &LabOutput::icc_profile),
        field("spreadMode", &LabOutput::spread_mode),
        field("fileNaming", &LabOutput::file_naming),
        field("maxFileMb", &LabOutput::max_file_mb),
    };
    return fields;
}

const json::Fields<LabCover>& json_record(json::Tag<LabCover>) {
    static const json::Fields<LabCover> fields{
        "LabCover",
        field("type", &LabCover::type),
        field("wrapMm", &LabCover::wrap_mm),
        field("hingeMm", &LabCover::hinge_mm),
    };
    return fields;
}

const json::Fields<LabProfile>& json_record(json::Tag<LabProfile>) {
    using P = LabProfile;
    // The nested types (page count, output and cover) are read through their own tables above, so
    // a key added to one of them needs no change here.
    static const json::Fields<P> fields{
        "LabProfile",
        field("id", &P::id),
        field("labName", &P::lab_name),
        field("productName", &P::product_name),
        field("pageSizeMm", &P::page_size_mm),
        field("bleedMm", &P::bleed_mm),
        field("safeMm", &P::safe_mm),
        field("gutterMm", &P::gutter_mm),
        field("pageCount", &P::page_count),
        field("spineTableMm", &P::spine_table_mm),
        field("output", &P::output),
        field("cover", &P::cover),
    };
    return fields;
}

// A successful read says nothing about the limits: a dpi of 100 reads here and is refused by
// validated.
std::expected<LabProfile, json::JsonError> read_lab_profile_text(std::string_view text) {
    return json::read_from_text<LabProfile>(text);
}

std::expected<LabProfile, json::JsonError> read_lab_profile_value(const json::Value& value) {
    return json::read_from_value<LabProfile>(value);
}

namespace {

// Inclusive bounds on a finite number; -0.0 compares equal to 0.
bool within(double value, double low, double high) { return std::isfinite(value) && value >= low && value <= high; }

// Byte length equals character count for an id that passes, as only ASCII is let through. Capitals
// are refused here, which is why validated lowers the case first.
bool valid_id(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    for (const char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// Counts code points, not bytes: 120 letters "é" take 240 bytes in UTF-8 and still fit a limit of
// 120.
bool characters_within(std::string_view text, std::size_t low, std::size_t high) {
    const std::size_t n = text::count_code_points(text);
    return n >= low && n <= high;
}

// The message of the first check the normalised profile fails, or empty.
std::string_view first_failure(const LabProfile& p) {
    // The order of the checks decides which message a profile with several faults gets, and some
    // later checks rely on earlier ones.
    if (!valid_id(p.id)) return "id must be 1–64 lowercase ASCII letters, digits, or hyphens";
    if (!characters_within(p.lab_name, 1, 120)) return "labName must be 1–120 characters";
    if (!characters_within(p.product_name, 1, 120)) return "productName must be 1–120 characters";
    if (!within(p.page_size_mm[0], 50, 1000) || !within(p.page_size_mm[1], 50, 1000))
        return "pageSizeMm must be between 50 and 1000 mm";
    if (!within(p.bleed_mm, 0, 50)) return "bleedMm must be between 0 and 50 mm";
    if (!within(p.safe_mm, 0, 500)) return "safeMm must be between 0 and 500 mm";
    // The page width is already known to be finite and between 50 and 1000. The bound is strict:
    // on a page 300 mm wide a gutter of 299.5 passes and one of 300 does not.
    if (!std::isfinite(p.gutter_mm) || p.gutter_mm < 0 || !(p.gutter_mm < p.page_size_mm[0]))
        return "gutterMm must be non-negative and smaller than the page width";
    const LabPageCount& count = p.page_count;
    // The first three tests together keep min and max both within 2 to 200. The step may not
    // exceed max either, so 20 to 40 pages with a step of 50 is refused.
    if (count.min < 2 || count.max > 200 || count.min > count.max || count.step < 1 || count.step > count.max)
        return "pageCount must satisfy 2 <= min <= max <= 200 and step >= 1";
    if (p.spine_table_mm.empty() || p.spine_table_mm.size() > 200) return "spineTableMm must contain 1–200 entries";
    // Page count and width of each pair in turn: the first failure of either ends the walk.
    double previous = 0.0;
    for (const auto& [pages, width] : p.spine_table_mm) {
        // Equal counts fail too: after a pair for 20 pages, another for 20 is refused. Widths need
        // no order; each only has to lie within its range.
        if (!std::isfinite(pages) || !(pages > previous))
            return "spineTableMm page counts must be finite and strictly increasing";
        if (!within(width, 0, 100)) return "spineTableMm widths must be between 0 and 100 mm";
        previous = pages;
    }
    if (p.output.dpi < 150 || p.output.dpi > 600) return "output.dpi must be between 150 and 600";
    if (text::trim_white_space(p.output.icc_profile).empty()) return "output.iccProfile must not be empty";
    // Blankness is judged on the trimmed text but length on the full one, because validated stores
    // this field untrimmed and its outer spaces count towards the 200.
    if (text::trim_white_space(p.output.file_naming).empty() || text::count_code_points(p.output.file_naming) > 200)
        return "output.fileNaming must be 1–200 characters";
    // The finite test is needed for infinity, which would pass as greater than 0.
    if (!std::isfinite(p.output.max_file_mb) || !(p.output.max_file_mb > 0)) return "output.maxFileMb must be positive";
    if (!within(p.cover.wrap_mm, 0, 40)) return "cover.wrapMm must be between 0 and 40 mm";
    if (!within(p.cover.hinge_mm, 0, 30)) return "cover.hingeMm must be between 0 and 30 mm";
    return {};
}

}  // namespace

// Works on its own copy and returns it normalised, so callers must keep the returned profile and
// not the one they passed in.
std::expected<LabProfile, LabProfileError> LabProfile::validated(LabProfile profile) {
    // Normalising comes before the checks, which judge the stored form: "  Lab-7 " becomes "lab-7"
    // and passes, though the raw text would fail on its spaces and capital.
    profile.id = text::to_lower_full(text::trim_white_space(profile.id));
    // The trimmed view points into the string being assigned, so a separate string is built from
    // it first.
    profile.lab_name = std::string(text::trim_white_space(profile.lab_name));
    profile.product_name = std::string(text::trim_white_space(profile.product_name));
    // An empty text stands for success, so no check in first_failure may return an empty message.
    if (const std::string_view failure = first_failure(profile); !failure.empty())
        return std::unexpected(LabProfileError::invalid(std::string(failure)));
    return profile;
}

std::string LabProfileError::display() const {
    switch (kind_) {
        case Kind::InvalidJson: return "invalid profile JSON: " + detail_;
        case Kind::Invalid: return "invalid profile: " + detail_;
        case Kind::AlreadyExists: return "profile already exists: " + detail_;
        case Kind::NotFound: return "profile not found: " + detail_;
        case Kind::BuiltInRemoval: return "built-in profile cannot be removed: " + detail_;
        // The one text here that leaves detail_ out; 262144 bytes are 256 KiB.
        case Kind::TooLarge: return "profile file is too large (max 262144 bytes)";
        case Kind::Io: return "I/O error: " + detail_;
    }
    return detail_;
}

}  // namespace folio_harbor::preflight::lab_profile
