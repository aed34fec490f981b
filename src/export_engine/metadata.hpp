#pragma once

// The photographer's name and copyright notice that exported files carry: the record the
// export options hold, the cleaning of its texts, the XMP packet written into PDF, PSD and
// JPEG files, and the Exif and XMP segments put into a finished JPEG.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "export_engine/export_error.hpp"
#include "json/record.hpp"

namespace folio_harbor::export_engine {

struct ExportMetadata {
    std::string creator;
    std::string copyright_notice;

    // Both texts cleaned: control characters (U+0000..U+001F, U+007F..U+009F) dropped, the
    // first 500 remaining characters kept, Unicode white space trimmed from both ends.
    [[nodiscard]] ExportMetadata sanitized() const;
    // Whether both cleaned texts are empty.
    [[nodiscard]] bool is_empty() const;

    friend bool operator==(const ExportMetadata&, const ExportMetadata&) = default;
};
const json::Fields<ExportMetadata>& json_record(json::Tag<ExportMetadata>);

namespace metadata {

// The cleaning of one text (see ExportMetadata::sanitized).
[[nodiscard]] std::string clean_text(std::string_view text);

// "&" first, then "<", ">" and the double quote; the apostrophe stays.
[[nodiscard]] std::string xml_escape(std::string_view text);

// The XMP packet on one line: a fixed 282-byte header, the title (escaped, not cleaned),
// creator and rights (cleaned and escaped) when not empty, and the fixed 59-byte trailer.
[[nodiscard]] std::string xmp_packet(const ExportMetadata& metadata, std::optional<std::string_view> title);

// One JPEG APP1 segment: FF E1, the big-endian length (identifier + payload + 2), the
// identifier, the payload. Past 65535 bytes: "jpeg_encode_error" "metadata segment too large".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ExportError> app1(std::span<const std::uint8_t> identifier,
                                                                         std::span<const std::uint8_t> payload);

// The JPEG with an Exif (Artist, Copyright) and an XMP segment put right after its SOI;
// nothing else of it changes. Empty metadata gives the input unchanged.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ExportError> embed_metadata_in_jpeg(
    std::span<const std::uint8_t> jpeg, const ExportMetadata& metadata);

}  // namespace metadata

}  // namespace folio_harbor::export_engine
