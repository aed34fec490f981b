#pragma once

// The codec module: the HEIF decoder (libheif and the HEVC/AV1 decoders behind it), LibRaw,
// and the resampler's Highway kernels, in corvane-codecs.so, opened on first use (see
// module_loader.hpp). Its one entry point hands out this table; the module is built from the
// same sources and toolchain as the program, so the table passes standard types.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image_io/decode.hpp"
#include "image_io/raw.hpp"
#include "image_io/resample.hpp"
#include "image_io/rgba_image.hpp"

namespace folio_harbor::image_io {

inline constexpr std::string_view kCodecModuleFile = "corvane-codecs.so";
inline constexpr std::string_view kCodecModuleEntry = "corvane_codec_table";
inline constexpr std::uint32_t kCodecTableVersion = 1;

// The camera's embedded preview as the module finds it: JPEG bytes to decode, or a bitmap.
struct RawThumbnail {
    std::vector<std::uint8_t> jpeg;
    std::optional<RgbaImage> bitmap;
    std::uint16_t orientation = 1;
};

struct CodecTable {
    std::uint32_t version = kCodecTableVersion;
    std::size_t size = sizeof(CodecTable);
    std::expected<HeaderInfo, DecodeFailure> (*heif_header)(std::span<const std::uint8_t> file) = nullptr;
    std::expected<NativeImage, DecodeFailure> (*heif_decode)(std::span<const std::uint8_t> file,
                                                             bool opaque_rgb) = nullptr;
    std::optional<raw::RawSize> (*raw_size)(std::span<const std::uint8_t> file) = nullptr;
    std::optional<RawThumbnail> (*raw_thumbnail)(std::span<const std::uint8_t> file) = nullptr;
    std::optional<RgbaImage> (*raw_develop)(std::span<const std::uint8_t> file, std::uint32_t min_long_edge) = nullptr;
    void (*vertical_row)(const std::uint8_t* const* rows, const float* weights, std::size_t taps, std::size_t count,
                         float* out) = nullptr;
    void (*horizontal_row)(const float* in, const resample_detail::Span* spans, const float* weights,
                           std::size_t out_width, std::uint8_t* out) = nullptr;
};

// The module's table, opened once; the error names the module and why it failed. A module
// of another version counts as one that cannot be opened.
[[nodiscard]] std::expected<const CodecTable*, std::string> codec_table();

// The table when the module opened, else none (its error is then written once to stderr):
// for callers with a fallback of their own.
[[nodiscard]] const CodecTable* codec_table_or_null();

namespace codec_parts {
// The module's side, defined only in the module's sources.
std::expected<HeaderInfo, DecodeFailure> heif_header(std::span<const std::uint8_t> file);
std::expected<NativeImage, DecodeFailure> heif_decode(std::span<const std::uint8_t> file, bool opaque_rgb);
std::optional<raw::RawSize> raw_size(std::span<const std::uint8_t> file);
std::optional<RawThumbnail> raw_thumbnail(std::span<const std::uint8_t> file);
std::optional<RgbaImage> raw_develop(std::span<const std::uint8_t> file, std::uint32_t min_long_edge);
void vertical_row(const std::uint8_t* const* rows, const float* weights, std::size_t taps, std::size_t count,
                  float* out);
void horizontal_row(const float* in, const resample_detail::Span* spans, const float* weights, std::size_t out_width,
                    std::uint8_t* out);
}  // namespace codec_parts

}  // namespace folio_harbor::image_io
