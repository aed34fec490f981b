#pragma once

// The layered document the PSD writer turns into a file: an 8-bit RGB canvas, its layers
// bottom first (group folders bracketed by a divider below and a folder layer above), the
// merged image, the print guides and the resources (resolution, copyright flag, profile, XMP).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace folio_harbor::export_engine::psd {

enum class PsdSection : std::uint8_t { None = 0, Folder = 1, Divider = 2 };

// Blend modes in the order of the elements' modes, then the folders' pass-through.
enum class PsdBlend : std::uint8_t {
    Normal,
    Multiply,
    Screen,
    Overlay,
    SoftLight,
    HardLight,
    Darken,
    Lighten,
    PassThrough,
};

// The rectangle is in canvas pixels; right and bottom are exclusive.
struct PsdRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    [[nodiscard]] std::uint32_t width() const { return right > left ? std::uint32_t(right - left) : 0; }
    [[nodiscard]] std::uint32_t height() const { return bottom > top ? std::uint32_t(bottom - top) : 0; }
    [[nodiscard]] bool empty() const { return width() == 0 || height() == 0; }
};

struct PsdMask {
    std::vector<std::uint8_t> pixels;  // one byte a pixel: 0 hides, 255 shows
    PsdRect rect;
};

struct PsdLayer {
    std::string name;
    std::vector<std::uint8_t> pixels;  // straight RGBA of the rectangle
    std::optional<PsdMask> mask;
    PsdRect rect;
    std::uint32_t layer_id = 0;
    bool visible = true;
    bool locked = false;
    PsdSection section = PsdSection::None;
    PsdBlend blend = PsdBlend::Normal;
    std::uint8_t opacity = 255;
};

// 0: a vertical guide at x = position; 1: a horizontal guide at y = position.
struct PsdGuide {
    double position = 0;
    std::uint8_t direction = 0;

    friend bool operator==(const PsdGuide&, const PsdGuide&) = default;
};

struct PsdDocument {
    std::vector<std::uint8_t> icc_profile;
    std::vector<PsdGuide> guides;
    std::vector<PsdLayer> layers;         // bottom first
    std::vector<std::uint8_t> composite;  // RGB, width × height × 3
    std::optional<std::string> xmp;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t dpi = 300;
    bool copyright = false;
};

}  // namespace folio_harbor::export_engine::psd
