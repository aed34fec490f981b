#pragma once

// The errors of renders: a stable kind and the message the caller shows.

#include <string>
#include <string_view>

namespace folio_harbor::rasterizer {

class RasterizeError {
public:
    enum class Kind { TextShape, InvalidColor, InvalidGeometry };

    // "text shaping failed for <id>: <reason>"
    static RasterizeError text_shape(std::string_view id, std::string_view reason);
    // "invalid colour: <text>", the text as passed in
    static RasterizeError invalid_color(std::string_view text);
    // "invalid geometry: <what>"
    static RasterizeError invalid_geometry(std::string_view what);

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::string& message() const { return message_; }

    friend bool operator==(const RasterizeError&, const RasterizeError&) = default;

private:
    RasterizeError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

}  // namespace folio_harbor::rasterizer
