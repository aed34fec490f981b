#pragma once

// The options of an album proof package as the interface sends them, their checks, and the
// contact rules the packages share (an e-mail address, a WhatsApp number).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "export_engine/export_error.hpp"
#include "export_engine/progress.hpp"
#include "export_engine/watermark_logo.hpp"
#include "json/record.hpp"
#include "preferences/language_preference.hpp"

namespace folio_harbor::export_engine::proof_package {

enum class ProofImageFormat : std::uint8_t { Webp, Jpeg };
const json::EnumNames<ProofImageFormat>& json_enum(json::Tag<ProofImageFormat>);

struct ProofPackageOptions {
    std::string title;
    std::optional<std::string> note;
    std::optional<std::string> pin;
    preferences::LanguagePreference locale = preferences::LanguagePreference::En;
    std::uint8_t quality = 75;
    ProofImageFormat image_format = ProofImageFormat::Webp;
    std::uint32_t long_edge_px = 1600;
    std::optional<Watermark> watermark;
    std::optional<watermark_logo::LogoWatermark> logo_watermark;
    std::optional<std::string> studio_name;
    std::optional<std::string> studio_logo_path;
    std::optional<std::string> studio_whatsapp;
    std::optional<std::string> studio_email;

    // The first failing check as "invalid_proof_options".
    [[nodiscard]] std::expected<void, ExportError> validate() const;
};
const json::Fields<ProofPackageOptions>& json_record(json::Tag<ProofPackageOptions>);

// The address itself when it has the plain form local@domain.tld (callers trim); else none.
[[nodiscard]] std::optional<std::string> plain_email(std::string_view text);
// The 8 to 15 digits of an international number (a leading "+", spaces, brackets, dots and
// hyphens allowed; the first digit not 0); else none.
[[nodiscard]] std::optional<std::string> whatsapp_digits(std::string_view text);

}  // namespace folio_harbor::export_engine::proof_package
