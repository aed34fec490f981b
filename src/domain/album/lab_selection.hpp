#pragma once

// The print product an album is made for, and how its exported pictures are sharpened.

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"

namespace folio_harbor::domain::album {

// A product of a lab catalog: catalog, lab, product, size, paper and optional cover option.
struct LabSelection {
    std::string catalog_id;
    std::uint32_t catalog_version = 0;
    std::string lab_id;
    std::string product_id;
    std::string size_id;
    std::string paper_id;
    std::optional<std::string> cover_option_id;

    friend bool operator==(const LabSelection&, const LabSelection&) = default;
};

// The medium the output is made for; "off" sharpens nothing whatever the strength.
enum class SharpenMedium : std::uint8_t { Off, Screen, Matte, Glossy };

enum class SharpenStrength : std::uint8_t { Low, Standard, High };

struct OutputSharpening {
    SharpenMedium medium = SharpenMedium::Off;
    SharpenStrength strength = SharpenStrength::Standard;

    friend bool operator==(const OutputSharpening&, const OutputSharpening&) = default;
};

const json::Fields<LabSelection>& json_record(json::Tag<LabSelection>);
const json::EnumNames<SharpenMedium>& json_enum(json::Tag<SharpenMedium>);
const json::EnumNames<SharpenStrength>& json_enum(json::Tag<SharpenStrength>);
const json::Fields<OutputSharpening>& json_record(json::Tag<OutputSharpening>);

}  // namespace folio_harbor::domain::album
