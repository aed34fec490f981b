/*
 * Ties the proof options to their JSON names, checks them and holds the two contact rules. Those
 * rules return the value to store, not just a verdict, so validate and manifest_of share them and
 * agree on what is accepted. The range checks sit in validate alone, so it has to run before the
 * options are used, as render_proof_package does first.
 */
#include "export_engine/proof_package/options.hpp"

#include <fmt/format.h>

#include "domain/client_note/client_note.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::export_engine::proof_package {

const json::EnumNames<ProofImageFormat>& json_enum(json::Tag<ProofImageFormat>) {
    static const json::EnumNames<ProofImageFormat> names{
        "ProofImageFormat", {{ProofImageFormat::Webp, "webp"}, {ProofImageFormat::Jpeg, "jpeg"}}};
    return names;
}

// The defaults repeat the member initialisers of ProofPackageOptions; change both together.
const json::Fields<ProofPackageOptions>& json_record(json::Tag<ProofPackageOptions>) {
    using O = ProofPackageOptions;
    static const json::Fields<O> fields{
        "ProofPackageOptions",
        json::field_with_default("title", &O::title),
        json::optional_field("note", &O::note),
        json::optional_field("pin", &O::pin),
        json::field_with_default("locale", &O::locale, preferences::LanguagePreference::En)
            .read_with(preferences::read_language_or_english),
        json::field_with_default("quality", &O::quality, std::uint8_t{75}),
        json::field_with_default("imageFormat", &O::image_format, ProofImageFormat::Webp),
        json::field_with_default("longEdgePx", &O::long_edge_px, std::uint32_t{1600}),
        json::optional_field("watermark", &O::watermark),
        json::optional_field("logoWatermark", &O::logo_watermark),
        json::optional_field("studioName", &O::studio_name),
        json::optional_field("studioLogoPath", &O::studio_logo_path),
        json::optional_field("studioWhatsapp", &O::studio_whatsapp),
        json::optional_field("studioEmail", &O::studio_email),
    };
    return fields;
}

namespace {

// A field left blank counts as not given, so validate skips it instead of refusing it.
bool has_non_blank(const std::optional<std::string>& value) { return value && !text::trim_white_space(*value).empty(); }

// Tests one side of an address by code points, so letters outside ASCII pass while white space,
// control characters and the listed punctuation do not.
bool part_passes(std::string_view part) {
    if (part.empty() || !text::is_valid_utf8(part)) return false;
    for (std::size_t i = 0; i < part.size();) {
        char32_t c = 0;
        std::size_t len = 1;
        text::decode_utf8(part.substr(i), c, len);
        if (text::is_white_space(c) || c < 32 || (c >= 127 && c <= 159)) return false;
        // The c < 128 test must come first: cast to char, a larger code point could match by
        // chance, as U+013C would turn into "<".
        if (c < 128 && std::string_view("<>\"'`,;:@()[]\\").find(static_cast<char>(c)) != std::string_view::npos) {
            return false;
        }
        i += len;
    }
    return true;
}

}  // namespace

std::optional<std::string> plain_email(std::string_view text) {
    // Splits at the first "@"; a second one lands in the domain, where part_passes refuses it.
    const std::size_t at = text.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    // Lengths count bytes, and the position of the "@" is also the length of the local part.
    if (text.size() > 254 || at > 64) return std::nullopt;
    const std::string_view local = text.substr(0, at);
    const std::string_view domain = text.substr(at + 1);
    if (!part_passes(local) || !part_passes(domain)) return std::nullopt;
    if (domain.find('.') == std::string_view::npos || domain.front() == '.' || text.back() == '.') return std::nullopt;
    return std::string(text);
}

// Keeps the digits alone: "+12 (34) 567-890" becomes "1234567890". A plus anywhere but in front is
// refused by the loop.
std::optional<std::string> whatsapp_digits(std::string_view given) {
    std::string_view text = text::trim_white_space(given);
    if (text.empty()) return std::nullopt;
    if (text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty()) return std::nullopt;
    }
    std::string digits;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c != ' ' && c != '(' && c != ')' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    // The length test comes first, so front() is not reached with an empty string, as "---" would
    // leave.
    if (digits.size() < 8 || digits.size() > 15 || digits.front() == '0') return std::nullopt;
    return digits;
}

std::expected<void, ExportError> ProofPackageOptions::validate() const {
    auto fail = [](std::string_view message) { return std::unexpected(ExportError::invalid_proof_options(message)); };
    if (long_edge_px < 800 || long_edge_px > 3000) {
        return fail(fmt::format("long edge {} px (allowed 800..=3000)", long_edge_px));
    }
    if (quality < 50 || quality > 90) return fail(fmt::format("quality {} (allowed 50..=90)", quality));
    // The PIN is compared as text, so "0012" is valid and keeps its zeros.
    if (pin && (pin->size() != 4 || pin->find_first_not_of("0123456789") != std::string::npos)) {
        return fail("the PIN must be exactly 4 digits");
    }
    if (has_non_blank(studio_whatsapp) && !whatsapp_digits(text::trim_white_space(*studio_whatsapp))) {
        return fail("the WhatsApp number must be in international form (8 to 15 digits)");
    }
    if (has_non_blank(studio_email) && !plain_email(text::trim_white_space(*studio_email))) {
        return fail("the e-mail address is not valid");
    }
    // Only the verdict is used here; manifest_of cleans the note again for the text.
    if (note && std::holds_alternative<domain::client_note::Refused>(domain::client_note::client_note(*note))) {
        return fail("the note holds a refused character or is longer than 600 characters");
    }
    return {};
}

}  // namespace folio_harbor::export_engine::proof_package
