#pragma once

// The `studio` section: what deliveries carry about the studio (embedded creator and copyright,
// logo watermark, gallery texts per language, reply contacts of offline files).

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "preferences/logo_position.hpp"

namespace folio_harbor::preferences {

// Language code to text, in key order.
using PerLanguageTexts = std::map<std::string, std::string>;

struct StudioPreferences {
    std::string creator;
    std::string copyright_notice;
    std::optional<std::string> logo_path;
    float logo_opacity = 0.5F;
    float logo_scale = 0.15F;
    LogoPosition logo_position = LogoPosition::BottomRight;
    std::string gallery_studio;
    std::string gallery_contact;
    PerLanguageTexts gallery_messages;
    PerLanguageTexts gallery_subjects;
    std::string offline_whatsapp;
    std::string offline_email;
    // Single-language texts of an older form of the document: read, moved into the maps by
    // normalize, never written.
    std::string gallery_message_tr;
    std::string gallery_message_en;
    std::string gallery_subject_tr;
    std::string gallery_subject_en;

    void normalize();

    friend bool operator==(const StudioPreferences&, const StudioPreferences&) = default;
};

inline constexpr std::size_t kGalleryStudioMaxChars = 80;
inline constexpr std::size_t kGalleryContactMaxChars = 120;
inline constexpr std::size_t kGallerySubjectMaxChars = 200;
inline constexpr std::size_t kOfflineWhatsappMaxChars = 32;
inline constexpr std::size_t kOfflineEmailMaxChars = 254;

// The map with every entry whose key is not one of the six language codes dropped, every value
// replaced by `clean(value)`, and entries whose cleaned value is empty dropped.
[[nodiscard]] PerLanguageTexts template_map(const PerLanguageTexts& texts, std::string (*clean)(std::string_view));

const json::Fields<StudioPreferences>& json_record(json::Tag<StudioPreferences>);

}  // namespace folio_harbor::preferences
