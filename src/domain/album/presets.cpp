/*
 * Converts the user's preset list to and from the bytes of its file. Limits are applied in a step
 * of their own, presets_as_stored, and neither encoding nor decoding repeats it, so a caller that
 * wants them kept runs the list through it before encoding. Reading gives no error, only a list
 * that may be empty.
 */
#include "domain/album/presets.hpp"

#include <iterator>
#include <utility>

#include "text/utf8.hpp"

namespace folio_harbor::domain::album {

using json::field;
using json::Fields;
using json::Tag;

const Fields<PresetMargins>& json_record(Tag<PresetMargins>) {
    using M = PresetMargins;
    static const Fields<M> fields{
        "PresetMargins",
        field("topMm", &M::top_mm),
        field("bottomMm", &M::bottom_mm),
        field("outerMm", &M::outer_mm),
    };
    return fields;
}

const Fields<AlbumPreset>& json_record(Tag<AlbumPreset>) {
    using P = AlbumPreset;
    static const Fields<P> fields{
        "AlbumPreset",
        field("id", &P::id),
        field("name", &P::name),
        field("pageWidthMm", &P::page_width_mm),
        field("pageHeightMm", &P::page_height_mm),
        field("pageCount", &P::page_count),
        field("bleed", &P::bleed),
        field("safeArea", &P::safe_area),
        field("gutterMm", &P::gutter_mm),
    };
    return fields;
}

const Fields<PresetsFile>& json_record(Tag<PresetsFile>) {
    using F = PresetsFile;
    static const Fields<F> fields{
        "PresetsFile",
        field("version", &F::version),
        field("presets", &F::presets),
    };
    return fields;
}

std::vector<AlbumPreset> presets_as_stored(std::vector<AlbumPreset> presets) {
    if (presets.size() > kMaxStoredPresets) {
        // Drops from the front, so the entries nearest the end survive: of 53 presets the first 3
        // go and the other 50 keep their order.
        presets.erase(presets.begin(), presets.end() - static_cast<std::ptrdiff_t>(kMaxStoredPresets));
    }
    for (AlbumPreset& preset : presets) {
        const std::string_view kept = text::truncate_code_points(preset.name, kMaxPresetNameChars);
        // Truncation only shortens, so equal sizes mean nothing was cut. The cut text is copied
        // into a new string before the assignment replaces the name it was taken from.
        if (kept.size() != preset.name.size()) preset.name = std::string(kept);
    }
    return presets;
}

std::string encode_presets_file(const std::vector<AlbumPreset>& stored) {
    return json::write_pretty(PresetsFile{.version = kPresetsFileVersion, .presets = stored});
}

std::vector<AlbumPreset> decode_presets_file(std::string_view bytes) {
    auto file = json::read_from_text<PresetsFile>(bytes);
    // The reason for the failure is dropped here: a caller cannot tell a damaged file from one
    // that holds no presets.
    if (!file) return {};
    return std::move(file->presets);
}

}  // namespace folio_harbor::domain::album
