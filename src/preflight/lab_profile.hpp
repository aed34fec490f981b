#pragma once

// A lab profile: the print rules of one product of one lab (page size, bleed, safe area,
// gutter, page counts, spine table, output files, cover), its JSON form (the imported
// profile file, the entries of the store file, command arguments and replies), the check
// that normalises it, and the error the profile store shares.
//
// Reading requires every key and drops keys it does not know; it does not validate.
// `LabProfile::validated` trims and lower-cases, then runs its checks in a fixed order and
// reports only the first that fails.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "domain/album/cover.hpp"
#include "json/record.hpp"

namespace folio_harbor::preflight::lab_profile {

// The largest profile text, profile file or store file read (256 KiB).
inline constexpr std::size_t kMaxProfileBytes = 262144;

enum class LabOutputFormat : std::uint8_t { Jpeg, Pdf };
enum class LabSpreadMode : std::uint8_t { Spread, Page };

struct LabPageCount {
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    std::uint64_t step = 0;
    friend bool operator==(const LabPageCount&, const LabPageCount&) = default;
};

struct LabOutput {
    LabOutputFormat format = LabOutputFormat::Pdf;
    std::uint32_t dpi = 0;
    std::string icc_profile;
    LabSpreadMode spread_mode = LabSpreadMode::Spread;
    std::string file_naming;
    double max_file_mb = 0.0;
    friend bool operator==(const LabOutput&, const LabOutput&) = default;
};

struct LabCover {
    domain::album::CoverType type = domain::album::CoverType::HardcoverWrap;
    double wrap_mm = 0.0;
    double hinge_mm = 0.0;
    friend bool operator==(const LabCover&, const LabCover&) = default;
};

class LabProfileError;

struct LabProfile {
    std::string id;
    std::string lab_name;
    std::string product_name;
    std::array<double, 2> page_size_mm{};
    double bleed_mm = 0.0;
    double safe_mm = 0.0;
    double gutter_mm = 0.0;
    LabPageCount page_count;
    // [page count, spine width mm], ascending by page count once validated.
    std::vector<std::array<double, 2>> spine_table_mm;
    LabOutput output;
    LabCover cover;

    // The normalised profile, or Invalid with the message of the first check that fails.
    [[nodiscard]] static std::expected<LabProfile, LabProfileError> validated(LabProfile profile);

    friend bool operator==(const LabProfile&, const LabProfile&) = default;
};

class LabProfileError {
public:
    enum class Kind : std::uint8_t { InvalidJson, Invalid, AlreadyExists, NotFound, BuiltInRemoval, TooLarge, Io };

    [[nodiscard]] static LabProfileError invalid_json(std::string message) {
        return {Kind::InvalidJson, std::move(message)};
    }
    [[nodiscard]] static LabProfileError invalid(std::string message) { return {Kind::Invalid, std::move(message)}; }
    [[nodiscard]] static LabProfileError already_exists(std::string id) { return {Kind::AlreadyExists, std::move(id)}; }
    [[nodiscard]] static LabProfileError not_found(std::string id) { return {Kind::NotFound, std::move(id)}; }
    [[nodiscard]] static LabProfileError built_in_removal(std::string id) {
        return {Kind::BuiltInRemoval, std::move(id)};
    }
    [[nodiscard]] static LabProfileError too_large() { return {Kind::TooLarge, {}}; }
    // `message`: the operating-system error's own text.
    [[nodiscard]] static LabProfileError io(std::string message) { return {Kind::Io, std::move(message)}; }

    [[nodiscard]] Kind kind() const { return kind_; }
    // The carried text (message, id or I/O text; empty for TooLarge).
    [[nodiscard]] const std::string& detail() const { return detail_; }
    // "invalid profile: output.dpi must be between 150 and 600" and the like.
    [[nodiscard]] std::string display() const;

    friend bool operator==(const LabProfileError&, const LabProfileError&) = default;

private:
    LabProfileError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

// One profile from JSON text (only white space around it) or from a parsed value; the
// reader's message on failure (with " at line L column C" for text).
[[nodiscard]] std::expected<LabProfile, json::JsonError> read_lab_profile_text(std::string_view text);
[[nodiscard]] std::expected<LabProfile, json::JsonError> read_lab_profile_value(const json::Value& value);

const json::EnumNames<LabOutputFormat>& json_enum(json::Tag<LabOutputFormat>);
const json::EnumNames<LabSpreadMode>& json_enum(json::Tag<LabSpreadMode>);
const json::Fields<LabPageCount>& json_record(json::Tag<LabPageCount>);
const json::Fields<LabOutput>& json_record(json::Tag<LabOutput>);
const json::Fields<LabCover>& json_record(json::Tag<LabCover>);
const json::Fields<LabProfile>& json_record(json::Tag<LabProfile>);

}  // namespace folio_harbor::preflight::lab_profile
