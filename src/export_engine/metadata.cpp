#include "export_engine/metadata.hpp"

#include "text/quote.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::export_engine {

using json::field_with_default;

const json::Fields<ExportMetadata>& json_record(json::Tag<ExportMetadata>) {
    static const json::Fields<ExportMetadata> fields{
        "ExportMetadata",
        field_with_default("creator", &ExportMetadata::creator),
        field_with_default("copyrightNotice", &ExportMetadata::copyright_notice),
    };
    return fields;
}

ExportMetadata ExportMetadata::sanitized() const {
    return ExportMetadata{metadata::clean_text(creator), metadata::clean_text(copyright_notice)};
}

// Judged on the cleaned texts, so a record that holds only spaces or control characters counts as
// empty.
bool ExportMetadata::is_empty() const {
    const ExportMetadata clean = sanitized();
    return clean.creator.empty() && clean.copyright_notice.empty();
}

namespace metadata {
namespace {

constexpr std::size_t kCharacterLimit = 500;

constexpr std::string_view kXmpHeader =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:xmpRights=\"http://ns.adobe.com/xap/1.0/rights/\">";
// Closes, in reverse order, the elements that the header leaves open, so the two constants must be
// changed together.
constexpr std::string_view kXmpTrailer = "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
// The XMP namespace and a NUL: the identifier of an XMP segment in a JPEG file.
constexpr std::string_view kXmpJpegIdentifier{"http://ns.adobe.com/xap/1.0/\0", 29};
// The explicit length is needed because a string_view made from the bare literal would end at the
// first NUL and lose both.
constexpr std::string_view kExifIdentifier{"Exif\0\0", 6};

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Writes the high byte first and keeps only the low 16 bits. A larger value is cut without notice,
// so callers must keep it within 65535.
void put_u16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put_u16(out, v >> 16);
    put_u16(out, v & 0xFFFF);
}

// A view without a copy: the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The big-endian TIFF block with one ASCII entry per non-empty text: Artist, Copyright.
std::vector<std::uint8_t> exif_block(const ExportMetadata& clean) {
    struct Entry {
        std::uint16_t tag;
        const std::string* text;
    };
    std::vector<Entry> entries;
    if (!clean.creator.empty()) entries.push_back({315, &clean.creator});
    if (!clean.copyright_notice.empty()) entries.push_back({33432, &clean.copyright_notice});

    // The "MM" byte order mark, the TIFF number 42 and the offset of the first directory, which
    // starts right after these 8 bytes.
    std::vector<std::uint8_t> out{0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08};
    put_u16(out, static_cast<std::uint32_t>(entries.size()));
    std::vector<std::uint8_t> stored;
    // Offsets count from the start of the TIFF block. Long texts begin after the 8-byte header,
    // the 2-byte entry count, 12 bytes per entry and the 4-byte link: 26 with one entry, 38 with
    // two.
    const std::uint32_t stored_start = 14 + 12 * static_cast<std::uint32_t>(entries.size());
    for (const Entry& entry : entries) {
        // The count includes the closing NUL, as the ASCII type (2, written below) requires.
        const std::uint32_t count = static_cast<std::uint32_t>(entry.text->size()) + 1;
        put_u16(out, entry.tag);
        put_u16(out, 2);
        put_u32(out, count);
        // A value of up to four bytes sits in the offset field itself. "Ann" has count 4 and fits,
        // with the zeroed array supplying its NUL; "Anna" has count 5 and is stored behind the
        // directory.
        if (count <= 4) {
            std::uint8_t inline_value[4] = {0, 0, 0, 0};
            for (std::size_t i = 0; i < entry.text->size(); ++i) inline_value[i] = (*entry.text)[i];
            out.insert(out.end(), inline_value, inline_value + 4);
        } else {
            put_u32(out, stored_start + static_cast<std::uint32_t>(stored.size()));
            stored.insert(stored.end(), entry.text->begin(), entry.text->end());
            stored.push_back(0);
            // Pads to an even length so that the next text starts on an even offset. The padding
            // is not part of the count: "Anna" has count 5 but takes 6 bytes, so a second text
            // would start at 38 + 6 = 44.
            if (count % 2 == 1) stored.push_back(0);
        }
    }
    // A zero link says that no further directory follows.
    put_u32(out, 0);
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
}

}  // namespace

std::string clean_text(std::string_view text) {
    std::string kept;
    std::size_t characters = 0;
    std::size_t at = 0;
    // The limit counts characters, not bytes, so a multi-byte character is never split. Dropped
    // control characters do not count towards it.
    while (at < text.size() && characters < kCharacterLimit) {
        char32_t c = 0;
        std::size_t len = 1;
        if (!text::decode_utf8(text.substr(at), c, len)) c = 0xFFFD;
        if (!is_control(c)) {
            kept.append(text.substr(at, len));
            ++characters;
        }
        at += len;
    }
    // Trimming comes after the limit, so white space at the ends uses up part of it: ten leading
    // spaces before 600 letters leave 490 letters.
    return std::string(text::trim_white_space(kept));
}

std::string xml_escape(std::string_view text) { return text::escaped_for_markup(text); }

std::string xmp_packet(const ExportMetadata& metadata, std::optional<std::string_view> title) {
    const ExportMetadata clean = metadata.sanitized();
    std::string out(kXmpHeader);
    // The title is tested and escaped as given, so one made only of spaces still gets an element.
    if (title && !title->empty()) {
        out += "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">";
        out += xml_escape(*title);
        out += "</rdf:li></rdf:Alt></dc:title>";
    }
    if (!clean.creator.empty()) {
        out += "<dc:creator><rdf:Seq><rdf:li>";
        out += xml_escape(clean.creator);
        out += "</rdf:li></rdf:Seq></dc:creator>";
    }
    // The rights flag is written together with the notice, so a packet without a notice makes no
    // statement about rights.
    if (!clean.copyright_notice.empty()) {
        out += "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">";
        out += xml_escape(clean.copyright_notice);
        out += "</rdf:li></rdf:Alt></dc:rights><xmpRights:Marked>True</xmpRights:Marked>";
    }
    out += kXmpTrailer;
    return out;
}

std::expected<std::vector<std::uint8_t>, ExportError> app1(std::span<const std::uint8_t> identifier,
                                                           std::span<const std::uint8_t> payload) {
    // The two length bytes count themselves, but the FF E1 marker does not count. An XMP payload
    // may thus have at most 65535 - 2 - 29 = 65504 bytes.
    const std::size_t length = identifier.size() + payload.size() + 2;
    if (length > 65535) return std::unexpected(ExportError::jpeg_encode("metadata segment too large"));
    std::vector<std::uint8_t> out{0xFF, 0xE1};
    put_u16(out, static_cast<std::uint32_t>(length));
    out.insert(out.end(), identifier.begin(), identifier.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::expected<std::vector<std::uint8_t>, ExportError> embed_metadata_in_jpeg(std::span<const std::uint8_t> jpeg,
                                                                             const ExportMetadata& metadata) {
    const ExportMetadata clean = metadata.sanitized();
    // Tested before the SOI check, so with empty metadata even input that is not a JPEG comes back
    // as a plain copy.
    if (clean.creator.empty() && clean.copyright_notice.empty()) {
        return std::vector<std::uint8_t>(jpeg.begin(), jpeg.end());
    }
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
        return std::unexpected(ExportError::jpeg_encode("destination is not a JPEG (missing SOI)"));
    }
    // Both segments are finished before any output is put together, so a failure returns an error
    // and no partial file.
    auto exif = app1(bytes_of(kExifIdentifier), exif_block(clean));
    if (!exif) return std::unexpected(std::move(exif.error()));
    const std::string packet = xmp_packet(clean, std::nullopt);
    auto xmp = app1(bytes_of(kXmpJpegIdentifier), bytes_of(packet));
    if (!xmp) return std::unexpected(std::move(xmp.error()));
    std::vector<std::uint8_t> out;
    out.reserve(jpeg.size() + exif->size() + xmp->size());
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), exif->begin(), exif->end());
    out.insert(out.end(), xmp->begin(), xmp->end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

}  // namespace metadata
}  // namespace folio_harbor::export_engine
