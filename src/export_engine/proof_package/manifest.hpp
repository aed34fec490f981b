#pragma once

// The data block of an album proof package: its pages with their photo areas, the reply
// identity, the PIN gate, the studio contact and the photographer's note; and the rules that
// shape it (photo areas of a page, the studio logo as a data URL).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/album/album.hpp"
#include "export_engine/proof_package/options.hpp"
#include "json/value.hpp"

namespace folio_harbor::export_engine::proof_package {

struct ProofPhoto {
    std::string id;
    std::uint32_t index = 0;            // 1-based over the kept areas of its page
    double x = 0, y = 0, w = 0, h = 0;  // fractions of the page picture
};

struct ProofSpread {
    std::string id;            // "cover" for the cover page
    std::uint64_t number = 0;  // 0 for the cover
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::string thumb;  // data URL
    bool cover = false;
    std::vector<ProofPhoto> photos;
    // The page picture (data URL); not part of the JSON: the page carries it once, in its
    // no-script section.
    std::string picture;
};

struct PinLock {
    std::string salt;
    std::string hash;
};

struct ProofReply {
    std::string kind = "A";
    std::string code;
    std::string label;
    std::string heading;
};

struct ProofContact {
    std::optional<std::string> whatsapp;
    std::optional<std::string> email;
};

struct ProofManifest {
    std::string package_id;
    std::string album_id;
    std::string title;
    std::string file_stem;
    std::optional<std::string> studio;
    std::optional<std::string> studio_logo;
    preferences::LanguagePreference locale = preferences::LanguagePreference::En;
    std::string generated_at_iso;
    std::optional<PinLock> pin;
    ProofReply reply;
    ProofContact contact;
    std::optional<std::string> note;
    std::vector<ProofSpread> spreads;
};

struct RegionMm {
    double left = 0, top = 0, width = 0, height = 0;
};

// The 16 hexadecimal characters that name one build: SHA-256 of "<albumId>|<generatedAtIso>".
[[nodiscard]] std::string package_id_of(std::string_view album_id, std::string_view generated_at_iso);

// The album reply identity of a package id at an attempt of the code.
[[nodiscard]] ProofReply album_reply(std::string_view package_id, std::uint32_t attempt,
                                     preferences::LanguagePreference language);

[[nodiscard]] ProofManifest manifest_of(const domain::album::Album& album, const ProofPackageOptions& options,
                                        std::string package_id, std::string generated_at_iso,
                                        std::vector<ProofSpread> spreads);

[[nodiscard]] std::vector<ProofPhoto> hotspots_of(const std::vector<domain::album::SpreadElement>& elements,
                                                  const RegionMm& region);

// "data:image/png;base64,..." of the logo (PNG or JPEG file, at most 64 MiB, reduced to fit
// 480 × 480), or none when the file cannot be used.
[[nodiscard]] std::optional<std::string> studio_logo_data_uri(const std::string& path);

// The part of the page data both offline packages carry after their own head.
struct PackageEnvelope {
    const std::optional<std::string>& studio;
    const std::optional<std::string>& studio_logo;
    preferences::LanguagePreference locale;
    const std::string& generated_at_iso;
    const std::optional<PinLock>& pin;
    const ProofReply& reply;
    const ProofContact& contact;
};

// Appends the studio, its logo, the language, the build time, the PIN gate, the reply identity
// and the contact to `out`, in that order.
void append_envelope(json::Object& out, const PackageEnvelope& envelope);

// The manifest as the page's data: compact JSON, keys in their fixed order.
[[nodiscard]] json::Value manifest_to_value(const ProofManifest& manifest);

}  // namespace folio_harbor::export_engine::proof_package
