/*
 * Cleans and serialises the studio section. normalize rewrites the members in place: it cleans
 * texts, applies the number rules, empties contacts that fail their check, and folds the older
 * single-language texts into the per-language maps. The json_record table reads those older keys
 * but leaves them out on writing, so their text survives a save only if normalize ran in between.
 */
#include "preferences/studio_preferences.hpp"

#include <charconv>
#include <string>

#include "json/write.hpp"
#include "preferences/contact_checks.hpp"
#include "preferences/language_preference.hpp"
#include "preferences/layout_export_preferences.hpp"
#include "preferences/number_rules.hpp"
#include "preferences/text_cleaning.hpp"

namespace folio_harbor::preferences {

namespace {

using S = StudioPreferences;

// The last number of each rule repeats the member's initialiser in the struct; change both
// together.
constexpr NumberRule<S, float> kLogoRules[] = {
    clamp_rule(&S::logo_opacity, 0.1F, 1.0F, 0.5F),
    clamp_rule(&S::logo_scale, 0.05F, 0.5F, 0.15F),
};

// Fixes the length limit so that the function fits template_map's one-argument pointer.
std::string gallery_subject(std::string_view text) { return one_line(text, kGallerySubjectMaxChars); }

// The older single-language texts first, then the stored map, whose entries win.
PerLanguageTexts merged_with_older(const PerLanguageTexts& stored, const std::string& older_tr,
                                   const std::string& older_en) {
    // A stored entry wins even when empty: older "A" with a stored "tr" of "" gives "", which
    // template_map then drops, so the older text does not return.
    PerLanguageTexts merged{{"tr", older_tr}, {"en", older_en}};
    for (const auto& [language, text] : stored) merged.insert_or_assign(language, text);
    return merged;
}

// Single-precision values are written in their own shortest form ("0.15", not the digits of the
// nearest double), in the document and in replies alike.
void write_short_float(json::Writer& writer, const float& value) {
    // Widening 0.15F directly would give about 0.150000006; going through the text "0.15" gives
    // the double that prints as 0.15. The widened value is only the fallback for text that does
    // not parse.
    const std::string text = json::format_f32(value);
    double shortest = 0.0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), shortest);
    writer.write_f64(parsed.ec == std::errc{} ? shortest : static_cast<double>(value));
}

}  // namespace

PerLanguageTexts template_map(const PerLanguageTexts& texts, std::string (*clean)(std::string_view)) {
    PerLanguageTexts kept;
    for (const auto& [language, text] : texts) {
        if (!language_from_code(language)) continue;
        std::string cleaned = clean(text);
        // Older texts that were not set arrive here as empty strings and leave no entry.
        if (!cleaned.empty()) kept.emplace(language, std::move(cleaned));
    }
    return kept;
}

void StudioPreferences::normalize() {
    creator = sanitize_metadata_text(creator);
    copyright_notice = sanitize_metadata_text(copyright_notice);
    logo_path = normalize_output_folder(logo_path);
    apply_number_rules(*this, std::span<const NumberRule<S, float>>(kLogoRules));
    gallery_studio = one_line(gallery_studio, kGalleryStudioMaxChars);
    gallery_contact = one_line(gallery_contact, kGalleryContactMaxChars);

    // Cut first, checked second, so the check sees exactly what is stored. The cleaned text is
    // kept, not the check's result; text that fails becomes empty.
    std::string whatsapp = one_line(offline_whatsapp, kOfflineWhatsappMaxChars);
    offline_whatsapp = whatsapp_digits(whatsapp) ? std::move(whatsapp) : std::string();
    offline_email = plain_email(one_line(offline_email, kOfflineEmailMaxChars)).value_or(std::string());

    gallery_messages =
        template_map(merged_with_older(gallery_messages, gallery_message_tr, gallery_message_en), message_template);
    gallery_subjects =
        template_map(merged_with_older(gallery_subjects, gallery_subject_tr, gallery_subject_en), gallery_subject);
    // Cleared only after both merges have read them. Left in place, they would let a later
    // normalize bring back a language whose map entry had since been removed.
    gallery_message_tr.clear();
    gallery_message_en.clear();
    gallery_subject_tr.clear();
    gallery_subject_en.clear();
}

const json::EnumNames<LogoPosition>& json_enum(json::Tag<LogoPosition>) {
    // The quoted names are the form in the document; changing one would orphan files that already
    // hold it.
    static const json::EnumNames<LogoPosition> names{
        "LogoPosition",
        {{LogoPosition::Center, "center"},
         {LogoPosition::BottomRight, "bottom_right"},
         {LogoPosition::BottomLeft, "bottom_left"},
         {LogoPosition::Tile, "tile"}},
    };
    return names;
}

const json::Fields<StudioPreferences>& json_record(json::Tag<StudioPreferences>) {
    // Defaults come from the struct's own initialisers, so they are stated once. Must stay above
    // `fields`, whose initialiser reads it.
    static const S d{};
    static const json::Fields<S> fields{
        "StudioPreferences",
        json::field_with_default("creator", &S::creator, d.creator),
        json::field_with_default("copyrightNotice", &S::copyright_notice, d.copyright_notice),
        json::optional_field("logoPath", &S::logo_path),
        json::field_with_default("logoOpacity", &S::logo_opacity, d.logo_opacity).write_with(write_short_float),
        json::field_with_default("logoScale", &S::logo_scale, d.logo_scale).write_with(write_short_float),
        json::field_with_default("logoPosition", &S::logo_position, d.logo_position),
        json::field_with_default("galleryStudio", &S::gallery_studio, d.gallery_studio),
        json::field_with_default("galleryContact", &S::gallery_contact, d.gallery_contact),
        json::field_with_default("galleryMessages", &S::gallery_messages, d.gallery_messages),
        json::field_with_default("gallerySubjects", &S::gallery_subjects, d.gallery_subjects),
        json::field_with_default("offlineWhatsapp", &S::offline_whatsapp, d.offline_whatsapp),
        json::field_with_default("offlineEmail", &S::offline_email, d.offline_email),
        json::field_with_default("galleryMessageTr", &S::gallery_message_tr, d.gallery_message_tr).never_written(),
        json::field_with_default("galleryMessageEn", &S::gallery_message_en, d.gallery_message_en).never_written(),
        json::field_with_default("gallerySubjectTr", &S::gallery_subject_tr, d.gallery_subject_tr).never_written(),
        json::field_with_default("gallerySubjectEn", &S::gallery_subject_en, d.gallery_subject_en).never_written(),
    };
    return fields;
}

}  // namespace folio_harbor::preferences
