#pragma once

// The errors of renders: a stable kind and the message the caller shows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace folio_harbor::rasterizer {

class RasterizeError {
public:
    enum class Kind {
        TextShape,
        InvalidColor,
        InvalidGeometry,
        InvalidSpreadIndex,
        MissingCover,
        MissingAsset,
        ImageDecode,
        UnsupportedShapingVersion,
        Cancelled,
    };

    // "text shaping failed for <id>: <reason>"
    static RasterizeError text_shape(std::string_view id, std::string_view reason);
    // "invalid colour: <text>", the text as passed in
    static RasterizeError invalid_color(std::string_view text);
    // "invalid geometry: <what>"
    static RasterizeError invalid_geometry(std::string_view what);
    // "spread index <index> is out of range"
    static RasterizeError invalid_spread_index(std::size_t index);
    // "cover is not defined"
    static RasterizeError missing_cover();
    // "photo asset is not available: <id>"
    static RasterizeError missing_asset(std::string_view photo_id);
    // "image decode failed for <path>: <reason>"
    static RasterizeError image_decode(std::string_view path, std::string_view reason);
    // "unsupported shaping version <v>; re-shape with the bundled engine"
    static RasterizeError unsupported_shaping_version(std::uint32_t version);
    // "rasterization was cancelled"
    static RasterizeError cancelled();

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::string& message() const { return message_; }

    friend bool operator==(const RasterizeError&, const RasterizeError&) = default;

private:
    RasterizeError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

}  // namespace folio_harbor::rasterizer
