#pragma once

// The one text layout of the program: a text in a TextStyleMm, broken into lines in
// millimetres, with the characters the font could not draw. The shaping commands, text in
// renders and the PDF's text all lay out through here, so they break lines alike.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/spread/enums.hpp"
#include "json/record.hpp"
#include "text_engine/font_system.hpp"

namespace folio_harbor::text_engine {

inline constexpr float kMmPerPt = 0.35277778f;
inline constexpr std::size_t kMaxTextChars = 20000;
inline constexpr std::uint32_t kShapingVersion = 3;
inline constexpr float kMinFontSizePt = 1.0f, kMaxFontSizePt = 300.0f;
inline constexpr float kMinLineHeight = 0.5f, kMaxLineHeight = 3.0f;
inline constexpr float kMinLetterSpacingEm = -0.1f, kMaxLetterSpacingEm = 1.0f;
// The shear of the synthetic italic: x += kItalicShear * y.
inline constexpr float kItalicShear = 0.2493f;

struct TextStyleMm {
    std::string font_family_id;
    float font_size_pt = 12.0f;
    float line_height = 1.2f;
    float letter_spacing_em = 0.0f;
    domain::album::TextAlign align = domain::album::TextAlign::Left;
    std::string color_hex;
    std::uint16_t weight = 400;
    bool italic = false;
    bool underline = false;
};

struct ShapedLineMm {
    std::string text;
    float x_mm = 0;
    float baseline_y_mm = 0;
    float advance_width_mm = 0;
    float ink_width_mm = 0;
    bool rtl = false;

    friend bool operator==(const ShapedLineMm&, const ShapedLineMm&) = default;
};

struct ShapedTextMm {
    std::vector<ShapedLineMm> lines;
    std::string font_family_id;
    std::vector<std::string> substituted_chars;
    std::vector<std::string> missing_chars;
    float total_height_mm = 0;
    std::uint32_t shaping_version = kShapingVersion;
    bool overflow = false;
    bool font_missing = false;
};

const json::Fields<TextStyleMm>& json_record(json::Tag<TextStyleMm>);
const json::Fields<ShapedLineMm>& json_record(json::Tag<ShapedLineMm>);
const json::Fields<ShapedTextMm>& json_record(json::Tag<ShapedTextMm>);

class TextShapeError {
public:
    enum class Kind {
        UnknownFont,
        InvalidFontSize,
        InvalidLineHeight,
        InvalidLetterSpacing,
        InvalidBox,
        TextTooLong,
        FontSystemUnavailable
    };

    static TextShapeError unknown_font(std::string_view id);
    static TextShapeError invalid_font_size(float value);
    static TextShapeError invalid_line_height(float value);
    static TextShapeError invalid_letter_spacing(float value);
    static TextShapeError invalid_box(float width, float height);
    static TextShapeError text_too_long(std::size_t chars);
    static TextShapeError font_system_unavailable();

    [[nodiscard]] Kind kind() const { return kind_; }
    // "unknown_font", "invalid_box", ...
    [[nodiscard]] std::string_view code() const;
    [[nodiscard]] const std::string& message() const { return message_; }
    // "<code>: <message>", the commands' error reply.
    [[nodiscard]] std::string reply_text() const;

    friend bool operator==(const TextShapeError&, const TextShapeError&) = default;

private:
    TextShapeError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

// One glyph as laid out, for drawing: x from the line's start (its xMm), y up from the baseline.
struct PlacedGlyph {
    const FontFace* face = nullptr;
    std::uint32_t glyph_id = 0;
    float x_mm = 0;
    float y_mm = 0;
    bool synthetic_italic = false;
    // The byte range of its cluster in the line's text (ligatures and multi-glyph clusters
    // share one); empty when the line has no text.
    std::uint32_t cluster_start = 0;
    std::uint32_t cluster_end = 0;
};

struct TextLayout {
    std::vector<ShapedLineMm> lines;
    std::string font_family_id;
    std::vector<std::string> substituted_chars;
    std::vector<std::string> missing_chars;
    float total_height_mm = 0;  // unrounded
    bool fell_back = false;
    // Per line, its glyphs in visual order (drawing only).
    std::vector<std::vector<PlacedGlyph>> glyphs;
    float font_size_mm = 0;
};

// The layout of a text; `box_width_mm` breaks lines to the width, none breaks at line feeds only.
[[nodiscard]] std::expected<TextLayout, TextShapeError> layout_text(std::string_view content, const TextStyleMm& style,
                                                                    std::optional<float> box_width_mm,
                                                                    const std::optional<std::string>& language);

// The same, and `draw` runs with the layout while the font system is still locked (its faces
// may be drawn only under that lock). `draw` is not called for an empty text.
using DrawLayout = std::function<void(const TextLayout&, FontSystem&)>;
[[nodiscard]] std::expected<TextLayout, TextShapeError> layout_text_and_draw(std::string_view content,
                                                                             const TextStyleMm& style,
                                                                             std::optional<float> box_width_mm,
                                                                             const std::optional<std::string>& language,
                                                                             const DrawLayout& draw);

struct TextMeasure {
    std::uint32_t line_count = 0;
    float total_height_mm = 0;
    float max_line_width_mm = 0;
};
[[nodiscard]] std::expected<TextMeasure, TextShapeError> measure_text_in(std::string_view content,
                                                                         const TextStyleMm& style,
                                                                         const std::optional<std::string>& language);

// The box check, then the layout at the box width, the rounded height and the overflow test.
[[nodiscard]] std::expected<ShapedTextMm, TextShapeError> shape_text_in_box(std::string_view content,
                                                                            const TextStyleMm& style,
                                                                            float box_width_mm, float box_height_mm,
                                                                            const std::optional<std::string>& language);

// The box check alone (callers that lay out with a box check it before anything else).
[[nodiscard]] std::expected<void, TextShapeError> check_box(float box_width_mm, float box_height_mm);

// Rounding to 0.001 mm, halves away from zero; not finite gives 0, never -0.
[[nodiscard]] float round_mm(float value);

}  // namespace folio_harbor::text_engine
