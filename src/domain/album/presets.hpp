#pragma once

// The photographer's own album sizes, kept as one list in "album-presets.json".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"

namespace folio_harbor::domain::album {

inline constexpr std::string_view kPresetsFileName = "album-presets.json";
// At most this many presets are stored: the last ones of the list given.
inline constexpr std::size_t kMaxStoredPresets = 50;
// Names are stored with at most this many Unicode scalar values.
inline constexpr std::size_t kMaxPresetNameChars = 120;
inline constexpr std::uint32_t kPresetsFileVersion = 1;

struct PresetMargins {
    double top_mm = 0.0;
    double bottom_mm = 0.0;
    double outer_mm = 0.0;

    friend bool operator==(const PresetMargins&, const PresetMargins&) = default;
};

struct AlbumPreset {
    std::string id;
    std::string name;
    double page_width_mm = 0.0;
    double page_height_mm = 0.0;
    std::uint32_t page_count = 0;
    PresetMargins bleed;
    PresetMargins safe_area;
    double gutter_mm = 0.0;

    friend bool operator==(const AlbumPreset&, const AlbumPreset&) = default;
};

// The whole file; `version` is read but not looked at, and written as 1.
struct PresetsFile {
    std::uint32_t version = kPresetsFileVersion;
    std::vector<AlbumPreset> presets;

    friend bool operator==(const PresetsFile&, const PresetsFile&) = default;
};

const json::Fields<PresetMargins>& json_record(json::Tag<PresetMargins>);
const json::Fields<AlbumPreset>& json_record(json::Tag<AlbumPreset>);
const json::Fields<PresetsFile>& json_record(json::Tag<PresetsFile>);

// The list as it is stored: the last 50 entries, each name cut to its first 120 scalar
// values; nothing else changes.
[[nodiscard]] std::vector<AlbumPreset> presets_as_stored(std::vector<AlbumPreset> presets);

// The file's bytes: two-space pretty JSON, version 1, no line break at the end.
[[nodiscard]] std::string encode_presets_file(const std::vector<AlbumPreset>& stored);

// The presets of a file's bytes, or an empty list for anything that is not a whole,
// well-formed presets file.
[[nodiscard]] std::vector<AlbumPreset> decode_presets_file(std::string_view bytes);

}  // namespace folio_harbor::domain::album
