#pragma once

// A block of text in a frame on a spread or the cover, with its style.

#include <cstdint>
#include <optional>
#include <string>

#include "domain/spread/effects.hpp"
#include "domain/spread/element_common.hpp"
#include "domain/spread/enum_codec.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

struct TextStrokeSpec {
    double width_pt = 0.0;
    std::string color_hex;

    friend bool operator==(const TextStrokeSpec&, const TextStrokeSpec&) = default;
};

struct TextElementStyle {
    std::string font_family_id;
    double font_size_pt = 0.0;
    double line_height = 0.0;
    double letter_spacing_em = 0.0;
    TextAlign align = TextAlign::Left;
    std::string color_hex;
    std::uint16_t weight = 400;
    bool italic = false;
    bool underline = false;
    std::optional<TextStrokeSpec> stroke;
    bool auto_fit = false;

    friend bool operator==(const TextElementStyle&, const TextElementStyle&) = default;
};

struct TextElement : ElementCommon {
    std::string content;
    TextElementStyle style;
    std::optional<std::string> style_ref;
    std::optional<AlbumInfoRole> info_role;

    friend bool operator==(const TextElement&, const TextElement&) = default;
};

const json::Fields<TextStrokeSpec>& json_record(json::Tag<TextStrokeSpec>);
const json::Fields<TextElementStyle>& json_record(json::Tag<TextElementStyle>);
// The text's keys in writer order (the `kind` tag is the element union's).
const json::Fields<TextElement>& json_record(json::Tag<TextElement>);

}  // namespace folio_harbor::domain::album
