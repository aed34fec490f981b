/*
 * Answers RAW queries by passing the file bytes to the codec table and handing its result back.
 * Empty input and an absent table both end as nullopt, so a caller cannot tell them from a file
 * that does not read as RAW.
 */
#include "image_io/raw.hpp"

#include "image_io/codec_module.hpp"
#include "image_io/decode.hpp"

namespace folio_harbor::image_io::raw {

// LibRaw lives in the codec module; without it no file reads as RAW (the error is written
// once to stderr, naming the module).

std::optional<RawSize> read_size(std::span<const std::uint8_t> file) {
    if (file.empty()) return std::nullopt;
    const CodecTable* codecs = codec_table_or_null();
    return codecs ? codecs->raw_size(file) : std::nullopt;
}

std::optional<Preview> embedded_preview(std::span<const std::uint8_t> file) {
    if (file.empty()) return std::nullopt;
    const CodecTable* codecs = codec_table_or_null();
    if (codecs == nullptr) return std::nullopt;
    auto found = codecs->raw_thumbnail(file);
    if (!found) return std::nullopt;
    if (found->bitmap) return Preview{std::move(*found->bitmap), found->orientation};
    // Without a bitmap the preview is JPEG bytes, decoded here and converted to RGBA; the
    // orientation still comes from the table's result, not from the decoded JPEG.
    auto decoded = decode_native(found->jpeg);
    if (!decoded) return std::nullopt;
    auto rgba = to_rgba8(std::move(decoded->image));
    return Preview{RgbaImage{rgba.width, rgba.height, std::move(rgba.bytes)}, found->orientation};
}

std::optional<RgbaImage> develop(std::span<const std::uint8_t> file, std::uint32_t min_long_edge) {
    if (file.empty()) return std::nullopt;
    const CodecTable* codecs = codec_table_or_null();
    return codecs ? codecs->raw_develop(file, min_long_edge) : std::nullopt;
}

}  // namespace folio_harbor::image_io::raw
