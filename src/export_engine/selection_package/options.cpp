/*
 * Reads a selection package's options through one table tying each JSON key to a member, and
 * judges the values separately in validate. The table supplies defaults, while the range and
 * format rules sit in validate, so a caller must run it before relying on a value. The checks run
 * in order and stop at the first broken rule.
 */
#include "export_engine/selection_package/options.hpp"

#include <fmt/format.h>

#include "domain/client_note/client_note.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::export_engine::selection_package {

const json::Fields<SelectionFileOptions>& json_record(json::Tag<SelectionFileOptions>) {
    using O = SelectionFileOptions;
    // Built on the first call and handed out by reference afterwards. The order of the entries is
    // part of the input format, because the array form is read by position: a key inserted in the
    // middle would shift the values after it.
    static const json::Fields<O> fields{
        "SelectionFileOptions",
        json::field_with_default("longEdgePx", &O::long_edge_px, std::uint32_t{1024}),
        json::field_with_default("imageFormat", &O::image_format, ProofImageFormat::Webp),
        json::field_with_default("title", &O::title),
        json::optional_field("studioName", &O::studio_name),
        json::optional_field("studioLogoPath", &O::studio_logo_path),
        json::optional_field("pin", &O::pin),
        json::field_with_default("locale", &O::locale, preferences::LanguagePreference::En)
            .read_with(preferences::read_language_or_english),
        json::optional_field("limit", &O::limit),
        json::optional_field("studioWhatsapp", &O::studio_whatsapp),
        json::optional_field("studioEmail", &O::studio_email),
        json::optional_field("note", &O::note),
    };
    return fields;
}

namespace {

bool non_blank(const std::optional<std::string>& value) { return value && !text::trim_white_space(*value).empty(); }

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is the bytes C3 A9 and
// counts as 1.
std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

std::expected<void, ExportError> SelectionFileOptions::validate() const {
    auto fail = [](std::string_view message) { return std::unexpected(ExportError::invalid_proof_options(message)); };
    if (long_edge_px != 800 && long_edge_px != 1024 && long_edge_px != 1280)
        return fail(fmt::format("long edge {} px (allowed 800, 1024, 1280)", long_edge_px));
    // The PIN is not trimmed, so an empty or padded one is refused, while an absent one passes.
    if (pin && (pin->size() != 4 || pin->find_first_not_of("0123456789") != std::string::npos))
        return fail("the code must be exactly 4 digits");
    if (limit && (*limit < 1 || *limit > kMaxLimit)) return fail("the selection limit must be 1 to 5000");
    if (scalar_count(title) > 120) return fail("the title is longer than 120 characters");
    // Blank contact details pass as if absent. Others are trimmed for the check alone; the member
    // keeps its spaces.
    if (non_blank(studio_whatsapp) && !proof_package::whatsapp_digits(text::trim_white_space(*studio_whatsapp)))
        return fail("the WhatsApp number must be in international form (8 to 15 digits)");
    if (non_blank(studio_email) && !proof_package::plain_email(text::trim_white_space(*studio_email)))
        return fail("the e-mail address is not valid");
    if (note && std::holds_alternative<domain::client_note::Refused>(domain::client_note::client_note(*note)))
        return fail("the note holds a refused character or is longer than 600 characters");
    return {};
}

}  // namespace folio_harbor::export_engine::selection_package
