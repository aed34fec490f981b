#pragma once

// The photographer's logo on exported images: the option record, its preparation for one
// canvas size (decoded, scaled by the canvas's smaller side, placed) and stamping it onto
// a straight RGBA canvas. Every call reads and decodes the file again.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "export_engine/export_error.hpp"
#include "json/record.hpp"

namespace folio_harbor::export_engine::watermark_logo {

enum class LogoPosition : std::uint8_t { Center, BottomRight, BottomLeft, Tile };
const json::EnumNames<LogoPosition>& json_enum(json::Tag<LogoPosition>);

// The key `logoWatermark` of the export options (absent or null: no logo). Also read as an
// array of one to four values in field order.
struct LogoWatermark {
    std::string image_path;  // required
    float opacity = 0.5F;
    float scale = 0.15F;
    LogoPosition position = LogoPosition::BottomRight;

    friend bool operator==(const LogoWatermark&, const LogoWatermark&) = default;
};
const json::Fields<LogoWatermark>& json_record(json::Tag<LogoWatermark>);

// The logo prepared for one canvas.
struct LogoStamp {
    std::vector<std::uint8_t> pixels;  // premultiplied RGBA, rows top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> positions;  // top left of each copy
    float opacity = 1.0F;
};

// The largest logo file read, in bytes.
inline constexpr std::size_t kMaxLogoFileBytes = std::size_t{64} << 20;

// None for a blank path; else the stamp for a canvas of width × height pixels, or the
// "watermark_logo_error" error.
[[nodiscard]] std::expected<std::optional<LogoStamp>, ExportError> logo_stamp(std::uint32_t width, std::uint32_t height,
                                                                              const LogoWatermark& logo);

// Draws a stamp at each of its positions onto a premultiplied canvas: source over, the
// stamp's opacity, clipped to the canvas.
void composite_stamp(std::vector<std::uint8_t>& premultiplied, std::uint32_t width, std::uint32_t height,
                     const LogoStamp& stamp);

// Stamps the logo onto a straight RGBA canvas (width × height × 4 bytes) in place.
[[nodiscard]] std::expected<void, ExportError> apply_logo_watermark(std::vector<std::uint8_t>& canvas,
                                                                    std::uint32_t width, std::uint32_t height,
                                                                    const LogoWatermark& logo);

}  // namespace folio_harbor::export_engine::watermark_logo
