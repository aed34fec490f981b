#pragma once

// What the photographer chose for one offline selection package in the culling studio's send
// dialog, read from the request's `options` value (an object, or an array of the values in
// declaration order), and the one check every user of the options runs first.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "export_engine/export_error.hpp"
#include "export_engine/proof_package/options.hpp"
#include "json/record.hpp"
#include "preferences/language_preference.hpp"

namespace folio_harbor::export_engine::selection_package {

using proof_package::ProofImageFormat;

// The byte budget of one section file when the options set none.
inline constexpr std::uint64_t kDefaultSectionBytes = 25'000'000;
inline constexpr std::uint32_t kMaxLimit = 5000;

struct SelectionFileOptions {
    std::uint32_t long_edge_px = 1024;
    ProofImageFormat image_format = ProofImageFormat::Webp;
    std::string title;
    std::optional<std::string> studio_name;
    std::optional<std::string> studio_logo_path;
    std::optional<std::string> pin;
    preferences::LanguagePreference locale = preferences::LanguagePreference::En;
    std::optional<std::uint32_t> limit;
    std::optional<std::string> studio_whatsapp;
    std::optional<std::string> studio_email;
    std::optional<std::string> note;
    // Not read from JSON: the tests' way to make small sections.
    std::optional<std::uint64_t> max_section_bytes;

    // The first failing rule as "invalid_proof_options".
    [[nodiscard]] std::expected<void, ExportError> validate() const;
};
const json::Fields<SelectionFileOptions>& json_record(json::Tag<SelectionFileOptions>);

}  // namespace folio_harbor::export_engine::selection_package
