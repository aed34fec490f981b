#include "export_engine/watermark_logo.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

#include <fmt/format.h>

#include "image_io/decode.hpp"
#include "image_io/pixel_limits.hpp"
#include "image_io/resample.hpp"
#include "platform/fs/read.hpp"
#include "rasterizer/spread.hpp"
#include "text/ascii_case.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::export_engine::watermark_logo {

using json::field;
using json::field_with_default;

const json::EnumNames<LogoPosition>& json_enum(json::Tag<LogoPosition>) {
    static const json::EnumNames<LogoPosition> names{"LogoPosition",
                                                     {{LogoPosition::Center, "center"},
                                                      {LogoPosition::BottomRight, "bottom_right"},
                                                      {LogoPosition::BottomLeft, "bottom_left"},
                                                      {LogoPosition::Tile, "tile"}}};
    return names;
}

const json::Fields<LogoWatermark>& json_record(json::Tag<LogoWatermark>) {
    static const json::Fields<LogoWatermark> fields{
        "LogoWatermark",
        field("imagePath", &LogoWatermark::image_path),
        field_with_default("opacity", &LogoWatermark::opacity, 0.5F),
        field_with_default("scale", &LogoWatermark::scale, 0.15F),
        field_with_default("position", &LogoWatermark::position, LogoPosition::BottomRight),
    };
    return fields;
}

namespace {

constexpr std::uint32_t kMaxRowPixels = 536'870'911;  // a row of RGBA bytes must fit 31 bits

std::unexpected<ExportError> fail(std::string_view text) { return std::unexpected(ExportError::watermark_logo(text)); }

// The text after the last dot of the last component, unless the dot leads the name.
std::string extension_of(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (name == "..") return {};
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return text::to_ascii_lower(name.substr(dot + 1));
}

// Half away from zero, clamped to the 32-bit range.
std::int64_t round_i32(float value) {
    const float r = std::round(value);
    if (!(r >= static_cast<float>(std::numeric_limits<std::int32_t>::min())))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(r);
}

std::string decoder_message(image_io::DecodeFailure failure) {
    switch (failure) {
        case image_io::DecodeFailure::Unreadable: return "unsupported or unreadable image";
        case image_io::DecodeFailure::NoFrames: return "the file holds no image";
        case image_io::DecodeFailure::BadHeader: return "the image header cannot be read";
        case image_io::DecodeFailure::Corrupt: return "the image data is corrupt";
        case image_io::DecodeFailure::TooLarge: return "the image is larger than 65535 pixels a side or 500 megapixels";
        case image_io::DecodeFailure::CodecUnavailable: return image_io::codec_unavailable_reason();
    }
    return "unsupported or unreadable image";
}

struct DecodedLogo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

std::expected<DecodedLogo, ExportError> read_logo(const std::string& path) {
    const std::string extension = extension_of(path);
    if (extension != "png" && extension != "jpg" && extension != "jpeg") {
        return fail(fmt::format("{}: {}", path, "unsupported image format (use PNG or JPEG)"));
    }
    auto bytes = platform::fs::read_file(path, platform::fs::ReadOptions{.cap = kMaxLogoFileBytes});
    if (!bytes) return fail(fmt::format("{}: {}", path, bytes.error().message()));
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    // The size from the header is checked before any pixel is allocated.
    const auto header = image_io::read_header(file);
    if (!header) return fail(fmt::format("{}: {}", path, decoder_message(header.error())));
    if (header->width == 0 || header->height == 0) {
        return fail(fmt::format("invalid geometry: {}", "decoded image has zero dimensions"));
    }
    if (!image_io::pixel_size_allowed(header->width, header->height)) {
        return fail(fmt::format("{}: {}", path, decoder_message(image_io::DecodeFailure::TooLarge)));
    }
    auto native = image_io::decode_native(file);
    if (!native) return fail(fmt::format("{}: {}", path, decoder_message(native.error())));
    color::DecodedImage image = image_io::to_rgba8(std::move(native->image));
    if (image.width == 0 || image.height == 0) {
        return fail(fmt::format("invalid geometry: {}", "decoded image has zero dimensions"));
    }
    const std::size_t expected = std::size_t{image.width} * image.height * 4;
    if (image.layout != color::PixelLayout::Rgba8 || image.bytes.size() != expected) {
        return fail(fmt::format("invalid geometry: decoded image buffer is {} bytes, expected {}", image.bytes.size(),
                                expected));
    }
    return DecodedLogo{image.width, image.height, std::move(image.bytes)};
}

std::vector<std::pair<std::int32_t, std::int32_t>> positions_for(LogoPosition position, std::int64_t canvas_w,
                                                                 std::int64_t canvas_h, std::int64_t w, std::int64_t h,
                                                                 std::int64_t margin) {
    using Pos = std::pair<std::int32_t, std::int32_t>;
    auto at = [](std::int64_t x, std::int64_t y) {
        return Pos{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
    };
    switch (position) {
        case LogoPosition::Center: return {at((canvas_w - w) / 2, (canvas_h - h) / 2)};
        case LogoPosition::BottomRight: return {at(canvas_w - margin - w, canvas_h - margin - h)};
        case LogoPosition::BottomLeft: return {at(margin, canvas_h - margin - h)};
        case LogoPosition::Tile: break;
    }
    std::vector<Pos> out;
    std::int64_t row = 0;
    for (std::int64_t y = h; y < canvas_h; y += 2 * h, ++row) {
        for (std::int64_t x = row % 2 == 0 ? w : 0; x < canvas_w; x += 2 * w) out.push_back(at(x, y));
    }
    return out;
}

inline std::uint32_t mul_div255(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

}  // namespace

std::expected<std::optional<LogoStamp>, ExportError> logo_stamp(std::uint32_t width, std::uint32_t height,
                                                                const LogoWatermark& logo) {
    if (text::trim_white_space(logo.image_path).empty()) return std::optional<LogoStamp>{};
    const float opacity = std::max(0.1F, logo.opacity);
    const float scale = std::min(std::max(0.05F, logo.scale), 0.5F);
    if (extension_of(logo.image_path) == "svg") return fail("SVG logos are not supported; use a transparent PNG");

    auto decoded = read_logo(logo.image_path);
    if (!decoded) return std::unexpected(std::move(decoded.error()));

    const float m = static_cast<float>(std::min(width, height));
    std::int64_t w = round_i32(scale * m);
    if (w <= 0) w = 1;
    std::int64_t h =
        round_i32(static_cast<float>(decoded->height) * static_cast<float>(w) / static_cast<float>(decoded->width));
    if (h <= 0) h = 1;
    if (w > kMaxRowPixels ||
        !image_io::pixel_size_allowed(static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h))) {
        return fail("invalid logo buffer");
    }

    // Resampled with the program's one resampler (it filters premultiplied), then
    // premultiplied; each colour is kept at or under its alpha.
    const image_io::RgbaView view{decoded->rgba.data(), decoded->width, decoded->height,
                                  std::size_t{decoded->width} * 4};
    std::vector<std::uint8_t> scaled =
        image_io::resize_rgba(view, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    decoded->rgba.clear();
    decoded->rgba.shrink_to_fit();
    std::vector<std::uint8_t> pixels = rasterizer::straight_to_premultiplied(scaled);
    if (pixels.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4)
        return fail("invalid logo buffer");
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        for (int c = 0; c < 3; ++c) pixels[i + c] = std::min(pixels[i + c], pixels[i + 3]);
    }

    const std::int64_t margin = round_i32(m * 0.04F);
    LogoStamp stamp;
    stamp.pixels = std::move(pixels);
    stamp.width = static_cast<std::uint32_t>(w);
    stamp.height = static_cast<std::uint32_t>(h);
    stamp.positions = positions_for(logo.position, width, height, w, h, margin);
    stamp.opacity = std::min(1.0F, opacity);
    return std::optional<LogoStamp>(std::move(stamp));
}

void composite_stamp(std::vector<std::uint8_t>& canvas, std::uint32_t width, std::uint32_t height,
                     const LogoStamp& stamp) {
    const std::uint32_t paint = static_cast<std::uint32_t>(std::lround(std::clamp(stamp.opacity, 0.0F, 1.0F) * 255.0F));
    for (const auto& [left, top] : stamp.positions) {
        const std::int64_t x0 = std::max<std::int64_t>(0, left);
        const std::int64_t y0 = std::max<std::int64_t>(0, top);
        const std::int64_t x1 = std::min<std::int64_t>(width, std::int64_t{left} + stamp.width);
        const std::int64_t y1 = std::min<std::int64_t>(height, std::int64_t{top} + stamp.height);
        for (std::int64_t y = y0; y < y1; ++y) {
            const std::uint8_t* src = stamp.pixels.data() + ((y - top) * std::int64_t{stamp.width} + (x0 - left)) * 4;
            std::uint8_t* dst = canvas.data() + (y * std::int64_t{width} + x0) * 4;
            for (std::int64_t x = x0; x < x1; ++x, src += 4, dst += 4) {
                const std::uint32_t sa = mul_div255(src[3], paint);
                if (sa == 0) continue;
                const std::uint32_t keep = 255 - sa;
                for (int c = 0; c < 4; ++c) {
                    const std::uint32_t s = mul_div255(src[c], paint);
                    dst[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, s + mul_div255(dst[c], keep)));
                }
            }
        }
    }
}

std::expected<void, ExportError> apply_logo_watermark(std::vector<std::uint8_t>& canvas, std::uint32_t width,
                                                      std::uint32_t height, const LogoWatermark& logo) {
    auto stamp = logo_stamp(width, height, logo);
    if (!stamp) return std::unexpected(std::move(stamp.error()));
    if (!*stamp) return {};
    if (width == 0 || height == 0) return fail("empty canvas");
    if (width > kMaxRowPixels || canvas.size() != std::size_t{width} * height * 4) return fail("invalid canvas buffer");
    std::vector<std::uint8_t> premultiplied = rasterizer::straight_to_premultiplied(canvas);
    composite_stamp(premultiplied, width, height, **stamp);
    auto straight = rasterizer::premultiplied_to_straight_cancellable(std::move(premultiplied), nullptr);
    if (!straight) return fail(straight.error().message());
    canvas = std::move(*straight);
    return {};
}

}  // namespace folio_harbor::export_engine::watermark_logo
