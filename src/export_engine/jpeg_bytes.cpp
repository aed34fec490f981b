/*
 * Builds and edits JPEG files by walking their marker segments, without touching the compressed
 * picture data. Each walk starts after SOI, steps from segment to segment by the stored length,
 * and stops at SOS or EOI. Encoding hands the pixels to the image library and then reorders its
 * header; the profile and density functions work on any JPEG with the expected structure. Density
 * has a copying form and an in-place form that apply the same checks, and the second falls back on
 * the first when a header has to be inserted. Changes to one walk therefore belong in the other as
 * well.
 */
#include "export_engine/jpeg_bytes.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "image_io/jpeg_encode.hpp"

namespace folio_harbor::export_engine::jpeg_bytes {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::string_view kNotJpeg = "destination is not a JPEG (missing SOI)";

bool starts_with_soi(Bytes jpeg) { return jpeg.size() >= 2 && jpeg[0] == 0xFF && jpeg[1] == 0xD8; }

// The big-endian length counts its own two bytes but not the two marker bytes, so a segment takes
// length + 2 bytes in the file. The caller makes sure that pos + 3 is inside the data.
std::size_t segment_length(Bytes jpeg, std::size_t pos) { return std::size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3]; }

// libjpeg writes the quantisation tables ahead of the frame header; labs' checkers and the
// print files of this program put SOF0 first. One pass over the header moves it in front of
// the first DQT, in place; the entropy-coded data stays where it is.
void frame_header_first(std::vector<std::uint8_t>& jpeg) {
    // Zero stands for "not found", which is unambiguous because segments start at offset 2 or
    // later.
    std::size_t pos = 2, first_dqt = 0, sof_at = 0, sof_length = 0;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        const std::uint8_t marker = jpeg[pos + 1];
        if (marker == 0xDA || marker == 0xD9) break;
        const std::size_t length = segment_length(jpeg, pos);
        if (length < 2 || pos + 2 + length > jpeg.size()) break;
        if (marker == 0xDB && first_dqt == 0) first_dqt = pos;
        // Only baseline SOF0 is looked for. If the walk ends before finding one, the file stays as
        // it is.
        if (marker == 0xC0) {
            sof_at = pos;
            sof_length = length + 2;
            break;
        }
        pos += 2 + length;
    }
    if (first_dqt == 0 || sof_at == 0 || sof_at < first_dqt) return;
    // The rotation swaps two neighbouring blocks without changing the size. With an 18-byte APP0
    // and two 69-byte DQT segments, the tables start at 20 and SOF0 at 158; its 19 bytes move to
    // 20 and the tables then start at 39.
    std::rotate(jpeg.begin() + std::ptrdiff_t(first_dqt), jpeg.begin() + std::ptrdiff_t(sof_at),
                jpeg.begin() + std::ptrdiff_t(sof_at + sof_length));
}

// Big-endian, as JPEG stores its 16-bit fields; higher bits are dropped, so callers must pass at
// most 65,535.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> encode_rgb(Bytes rgb, std::uint32_t width, std::uint32_t height,
                                                                 int quality) {
    // The frame header stores each side in 16 bits, which sets the upper limit.
    if (width == 0 || height == 0 || width > 65'535 || height > 65'535)
        return std::unexpected("JPEG encoder refused a raster of " + std::to_string(width) + "x" +
                               std::to_string(height) + " pixels");
    if (rgb.size() != std::size_t(width) * height * 3)
        return std::unexpected(std::string("JPEG encoder was given a raster of the wrong length"));
    image_io::JpegOptions options;
    // An out-of-range quality is clamped, not refused: 0 encodes as 1 and 120 as 100. Stricter
    // limits are up to the caller.
    options.quality = std::clamp(quality, 1, 100);
    options.full_chroma = true;
    auto encoded = image_io::encode_jpeg_rgb(rgb, width, height, options);
    if (!encoded) return std::unexpected(std::string("JPEG encoder failed (out of memory or a side past its limit)"));
    frame_header_first(*encoded);
    return std::move(*encoded);
}

std::expected<std::vector<std::uint8_t>, std::string> icc_segments(Bytes profile) {
    if (profile.empty()) return std::unexpected(std::string("ICC profile is empty"));
    // This limit keeps the chunk count at 255 or less, so the one-byte number and total below
    // cannot wrap.
    if (profile.size() > kLargestIcc) return std::unexpected(std::string("ICC profile is too large"));
    // Rounds up: a profile of 65,519 bytes fits one chunk, and 65,520 bytes need two, the second
    // holding a single byte.
    const std::size_t chunks = (profile.size() + kIccChunkBytes - 1) / kIccChunkBytes;
    std::vector<std::uint8_t> out;
    out.reserve(profile.size() + chunks * 18);
    static constexpr std::array<std::uint8_t, 12> kIdentifier{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    for (std::size_t i = 0; i < chunks; ++i) {
        const std::size_t begin = i * kIccChunkBytes;
        const std::size_t size = std::min(kIccChunkBytes, profile.size() - begin);
        out.push_back(0xFF);
        out.push_back(0xE2);
        // The 16 covers the length field (2), the identifier (12), and the chunk number and total
        // (2). A full chunk gives 65,519 + 16 = 65,535, the largest value the field can hold. The
        // marker adds the last 2 of the 18 bytes reserved per chunk.
        put16(out, std::uint32_t(size + 16));
        out.insert(out.end(), kIdentifier.begin(), kIdentifier.end());
        // Chunk numbers start at 1, and each chunk repeats the total so that a reader can
        // reassemble the profile.
        out.push_back(std::uint8_t(i + 1));
        out.push_back(std::uint8_t(chunks));
        out.insert(out.end(), profile.begin() + std::ptrdiff_t(begin), profile.begin() + std::ptrdiff_t(begin + size));
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> embed_icc_in_jpeg(Bytes jpeg, Bytes profile) {
    if (!starts_with_soi(jpeg)) return std::unexpected(std::string(kNotJpeg));
    auto segments = icc_segments(profile);
    if (!segments) return std::unexpected(std::move(segments.error()));
    std::vector<std::uint8_t> out;
    out.reserve(jpeg.size() + segments->size());
    // The segments go directly behind SOI, ahead of everything the file already had, including its
    // JFIF header. A profile already present is not removed.
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), segments->begin(), segments->end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::expected<std::vector<std::uint8_t>, std::string> set_jpeg_density(Bytes jpeg, std::uint32_t dpi) {
    // At least four bytes are needed so that the first pass of the loop can read a marker at
    // offsets 2 and 3.
    if (jpeg.size() <= 3 || !starts_with_soi(jpeg)) return std::unexpected(std::string(kNotJpeg));
    if (dpi == 0 || dpi > 65'535) return std::unexpected("invalid JPEG density " + std::to_string(dpi));
    std::vector<std::uint8_t> out;
    out.reserve(jpeg.size() + 18);
    out.push_back(0xFF);
    out.push_back(0xD8);
    bool seen_jfif = false;
    std::size_t pos = 2;
    std::size_t tail = jpeg.size();
    while (true) {
        if (jpeg[pos] != 0xFF) return std::unexpected("malformed JPEG segment at byte " + std::to_string(pos));
        const std::uint8_t marker = jpeg[pos + 1];
        if (marker == 0xD9 || marker == 0xDA) {
            tail = pos;
            break;
        }
        std::size_t next = 0;
        // TEM and the restart markers stand alone without a length field, so only their two bytes
        // are copied.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(pos), jpeg.begin() + std::ptrdiff_t(pos + 2));
            next = pos + 2;
        } else {
            if (jpeg.size() - pos < 4) return std::unexpected(std::string("truncated JPEG segment"));
            const std::size_t length = segment_length(jpeg, pos);
            if (length < 2) return std::unexpected(std::string("invalid JPEG segment length"));
            const std::size_t end = pos + 2 + length;
            if (end > jpeg.size()) return std::unexpected(std::string("truncated JPEG payload"));
            static constexpr std::array<std::uint8_t, 5> kJfif{'J', 'F', 'I', 'F', 0};
            // A length of at least 14 guarantees that the segment reaches offset 16, where the
            // copying below resumes after the density fields.
            if (marker == 0xE0 && length >= 14 &&
                std::equal(kJfif.begin(), kJfif.end(), jpeg.begin() + std::ptrdiff_t(pos + 4))) {
                out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(pos), jpeg.begin() + std::ptrdiff_t(pos + 4));
                out.insert(out.end(), kJfif.begin(), kJfif.end());
                out.insert(out.end(), {1, 1, 1});
                put16(out, dpi);
                put16(out, dpi);
                // The rest of the segment, normally the thumbnail size and data, is kept. The
                // segment's length does not change, so its copied length field remains right.
                out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(pos + 16), jpeg.begin() + std::ptrdiff_t(end));
                seen_jfif = true;
            } else {
                out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(pos), jpeg.begin() + std::ptrdiff_t(end));
            }
            next = end;
        }
        // Fewer than two bytes cannot hold another marker. Stopping here keeps the reads at the
        // top of the loop in bounds, and a leftover byte is still copied through tail.
        if (jpeg.size() - next < 2) {
            tail = next;
            break;
        }
        pos = next;
    }
    if (!seen_jfif) {
        // The stored length 0x0010 is 16, which with the marker makes 18 bytes. The two zeros
        // added last are the thumbnail's width and height.
        std::vector<std::uint8_t> header{0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 1};
        put16(header, dpi);
        put16(header, dpi);
        header.insert(header.end(), {0, 0});
        out.insert(out.begin() + 2, header.begin(), header.end());
    }
    // From SOS or EOI onwards the bytes are copied without being parsed.
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(tail), jpeg.end());
    return out;
}

std::expected<void, std::string> set_jpeg_density_in_place(std::vector<std::uint8_t>& jpeg, std::uint32_t dpi) {
    // One walk to find the JFIF headers (and to refuse what the copying form refuses); the
    // copying form does the rare insertion.
    const Bytes view(jpeg);
    if (jpeg.size() <= 3 || !starts_with_soi(view)) return std::unexpected(std::string(kNotJpeg));
    if (dpi == 0 || dpi > 65'535) return std::unexpected("invalid JPEG density " + std::to_string(dpi));
    // Positions are collected first and written only after the whole walk has passed, so a
    // malformed segment found late leaves the vector unmodified.
    std::vector<std::size_t> headers;
    std::size_t pos = 2;
    while (true) {
        if (jpeg[pos] != 0xFF) return std::unexpected("malformed JPEG segment at byte " + std::to_string(pos));
        const std::uint8_t marker = jpeg[pos + 1];
        if (marker == 0xD9 || marker == 0xDA) break;
        std::size_t next = pos + 2;
        if (!(marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))) {
            if (jpeg.size() - pos < 4) return std::unexpected(std::string("truncated JPEG segment"));
            const std::size_t length = segment_length(view, pos);
            if (length < 2) return std::unexpected(std::string("invalid JPEG segment length"));
            next = pos + 2 + length;
            if (next > jpeg.size()) return std::unexpected(std::string("truncated JPEG payload"));
            static constexpr std::array<std::uint8_t, 5> kJfif{'J', 'F', 'I', 'F', 0};
            if (marker == 0xE0 && length >= 14 &&
                std::equal(kJfif.begin(), kJfif.end(), jpeg.begin() + std::ptrdiff_t(pos + 4)))
                headers.push_back(pos);
        }
        if (jpeg.size() - next < 2) break;
        pos = next;
    }
    if (headers.empty()) {
        auto copied = set_jpeg_density(view, dpi);
        if (!copied) return std::unexpected(std::move(copied.error()));
        jpeg = std::move(*copied);
        return {};
    }
    // Offset 9 follows the marker, length and identifier (2 + 2 + 5). The seven bytes are version
    // 1.01, unit 1 for dots per inch, and the density across and down: 300 dpi is stored as 1, 44
    // twice.
    for (const std::size_t at : headers) {
        const std::array<std::uint8_t, 7> fields{
            1, 1, 1, std::uint8_t(dpi >> 8), std::uint8_t(dpi), std::uint8_t(dpi >> 8), std::uint8_t(dpi)};
        std::copy(fields.begin(), fields.end(), jpeg.begin() + std::ptrdiff_t(at + 9));
    }
    return {};
}

}  // namespace folio_harbor::export_engine::jpeg_bytes
