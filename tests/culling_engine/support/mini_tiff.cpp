/*
 * Builds TIFF byte strings from directories and blobs that refer to each other by index, and wraps
 * them with generated JPEGs into camera-like files. The entry methods only record what was asked
 * for; build() first computes where each directory and blob will lie, then writes the bytes in
 * that same order, turning indices into offsets. So an entry may name a directory that gains more
 * entries later, as long as build() runs last. The free functions stack on top: add_shot fills two
 * directories, camera_raw adds previews to them, and camera_jpeg puts the result into an EXIF
 * segment.
 */
#include "culling_engine/support/mini_tiff.hpp"

#include <fstream>
#include <stdexcept>

#include "image_io/jpeg_encode.hpp"

namespace folio_harbor::culling_engine::test {

std::size_t MiniTiff::add_ifd(bool chained) {
    ifds_.push_back(Directory{chained, {}, {}, {}, {}});
    return ifds_.size() - 1;
}

std::size_t MiniTiff::add_blob(Bytes bytes) {
    blobs_.push_back(std::move(bytes));
    return blobs_.size() - 1;
}

void MiniTiff::put16(Bytes& out, std::uint16_t v) const {
    const Bytes b = encode16(v);
    out.insert(out.end(), b.begin(), b.end());
}

void MiniTiff::put32(Bytes& out, std::uint32_t v) const {
    const Bytes b = encode32(v);
    out.insert(out.end(), b.begin(), b.end());
}

// Shifts pick out the bytes, so the result depends on little_endian_ and not on the byte order of
// the machine running the tests.
Bytes MiniTiff::encode16(std::uint16_t v) const {
    return little_endian_ ? Bytes{std::uint8_t(v), std::uint8_t(v >> 8)} : Bytes{std::uint8_t(v >> 8), std::uint8_t(v)};
}

Bytes MiniTiff::encode32(std::uint32_t v) const {
    return little_endian_ ? Bytes{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}
                          : Bytes{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}

// The count includes the closing zero byte, so "abc" has count 4 and still fits in the entry
// itself. A count given by the caller is written as it is: a larger one pads the text with zeros,
// a smaller one above 4 leaves the full text in the data area, and one of 4 or less keeps just the
// first four bytes.
void MiniTiff::ascii(std::size_t ifd, std::uint16_t tag, std::string_view text, std::optional<std::uint32_t> count) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    const std::uint32_t n = count.value_or(static_cast<std::uint32_t>(bytes.size()));
    bytes.resize(std::max<std::size_t>(bytes.size(), n), 0);
    Entry entry{tag, 2, n, n <= 4 ? Kind::inline_bytes : Kind::data, bytes, {}, 0};
    if (n <= 4) entry.bytes.resize(4, 0);
    add(ifd, std::move(entry));
}

// A short sits in the first two of the four value bytes in either byte order. Big-endian 6 must be
// 00 06 00 00; written as a 32-bit number it would be 00 00 00 06 and read back as 0.
void MiniTiff::short_value(std::size_t ifd, std::uint16_t tag, std::uint16_t value) {
    Bytes bytes = encode16(value);
    bytes.resize(4, 0);
    add(ifd, Entry{tag, 3, 1, Kind::inline_bytes, bytes, {}, 0});
}

void MiniTiff::long_value(std::size_t ifd, std::uint16_t tag, std::uint32_t value, std::uint16_t type) {
    add(ifd, Entry{tag, type, 1, Kind::number, {}, {}, value});
}

// Two 32-bit numbers take 8 bytes, more than the value field holds, so a rational goes out of line
// and the entry stores its offset.
void MiniTiff::rational(std::size_t ifd, std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator,
                        std::uint16_t type) {
    Bytes bytes = encode32(numerator);
    const Bytes d = encode32(denominator);
    bytes.insert(bytes.end(), d.begin(), d.end());
    add(ifd, Entry{tag, type, 1, Kind::data, bytes, {}, 0});
}

void MiniTiff::ifd_pointer(std::size_t ifd, std::uint16_t tag, std::size_t target, std::uint16_t type) {
    add(ifd, Entry{tag, type, 1, Kind::ifd_offset, {}, {target}, 0});
}

void MiniTiff::blob_pointer(std::size_t ifd, std::uint16_t tag, std::size_t blob, std::uint16_t type) {
    add(ifd, Entry{tag, type, 1, Kind::blob_offset, {}, {blob}, 0});
}

// A single offset fits in the value field and is stored there; with two or more, the field holds
// the position of an array of 4-byte offsets.
void MiniTiff::sub_ifds(std::size_t ifd, const std::vector<std::size_t>& targets, std::uint16_t type) {
    const auto n = static_cast<std::uint32_t>(targets.size());
    add(ifd, Entry{330, type, n, n == 1 ? Kind::ifd_offset : Kind::ifd_offsets, {}, targets, 0});
}

void MiniTiff::raw_entry(std::size_t ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                         std::uint32_t value) {
    add(ifd, Entry{tag, type, count, Kind::number, {}, {}, value});
}

void MiniTiff::jpeg_preview(std::size_t ifd, Bytes jpeg) {
    // The length has to be read before the bytes are moved into the blob list.
    const auto length = static_cast<std::uint32_t>(jpeg.size());
    blob_pointer(ifd, 513, add_blob(std::move(jpeg)));
    long_value(ifd, 514, length);
}

void MiniTiff::strip_preview(std::size_t ifd, Bytes jpeg, std::uint16_t compression) {
    const auto length = static_cast<std::uint32_t>(jpeg.size());
    short_value(ifd, 259, compression);
    blob_pointer(ifd, 273, add_blob(std::move(jpeg)));
    long_value(ifd, 279, length);
}

// These three override what build() would work out for itself. A number from next_offset wins over
// a directory from next_ifd, which wins over the normal chain.
void MiniTiff::next_ifd(std::size_t ifd, std::size_t target) { ifds_.at(ifd).next_ifd = target; }
void MiniTiff::next_offset(std::size_t ifd, std::uint32_t offset) { ifds_.at(ifd).next_offset = offset; }
void MiniTiff::declared_count(std::size_t ifd, std::uint16_t count) { ifds_.at(ifd).declared_count = count; }

Bytes MiniTiff::build() const {
    // Layout: header, each directory followed by its out-of-line data, then the blobs.
    const auto out_of_line = [](const Entry& e) -> std::size_t {
        // Odd lengths count one byte more, since TIFF wants offsets on even positions. The writing
        // loops below add the same zero byte; the two must stay in step.
        if (e.kind == Kind::data) return e.bytes.size() + (e.bytes.size() & 1);
        if (e.kind == Kind::ifd_offsets) return e.targets.size() * 4;
        return 0;
    };
    std::vector<std::uint32_t> ifd_at(ifds_.size());
    std::size_t pos = 8;
    for (std::size_t i = 0; i < ifds_.size(); ++i) {
        ifd_at[i] = static_cast<std::uint32_t>(pos);
        // Two bytes of entry count, 12 per entry and 4 for the next offset. The first directory
        // starts at 8, so with two entries, one of them an 11-byte text, its text starts at 8 + 2
        // + 24 + 4 = 38 and the next directory at 50. The real number of entries is used, so a
        // false declared count moves nothing.
        pos += 2 + ifds_[i].entries.size() * 12 + 4;
        for (const Entry& e : ifds_[i].entries) pos += out_of_line(e);
    }
    std::vector<std::uint32_t> blob_at(blobs_.size());
    for (std::size_t i = 0; i < blobs_.size(); ++i) {
        blob_at[i] = static_cast<std::uint32_t>(pos);
        pos += blobs_[i].size() + (blobs_[i].size() & 1);
    }

    Bytes out;
    out.reserve(pos);
    if (little_endian_)
        out.insert(out.end(), {'I', 'I', 0x2A, 0x00});
    else
        out.insert(out.end(), {'M', 'M', 0x00, 0x2A});
    std::optional<std::size_t> first_chained;
    for (std::size_t i = 0; i < ifds_.size() && !first_chained; ++i)
        if (ifds_[i].chained) first_chained = i;
    // Unchained directories are passed over, and with no chained one the header's offset is 0.
    put32(out, first_chained ? ifd_at[*first_chained] : 0);

    for (std::size_t i = 0; i < ifds_.size(); ++i) {
        const Directory& d = ifds_[i];
        // Stops at once if the bytes written so far disagree with the positions computed above, as
        // every offset in the file relies on them.
        if (out.size() != ifd_at[i]) throw std::logic_error("MiniTiff layout");
        put16(out, d.declared_count.value_or(static_cast<std::uint16_t>(d.entries.size())));
        // Runs ahead of the output: it gives each out-of-line value its position while the entries
        // are still being written. The loop after the next offset must write those values in the
        // same entry order.
        std::size_t data_at = ifd_at[i] + 2 + d.entries.size() * 12 + 4;
        for (const Entry& e : d.entries) {
            put16(out, e.tag);
            put16(out, e.type);
            put32(out, e.count);
            switch (e.kind) {
                // Needs at least four bytes in the entry; ascii and short_value pad theirs for
                // this.
                case Kind::inline_bytes: out.insert(out.end(), e.bytes.begin(), e.bytes.begin() + 4); break;
                case Kind::number: put32(out, e.number); break;
                // An index with no directory behind it throws std::out_of_range here, not when the
                // entry is added.
                case Kind::ifd_offset: put32(out, ifd_at.at(e.targets[0])); break;
                case Kind::blob_offset: put32(out, blob_at.at(e.targets[0])); break;
                case Kind::data:
                case Kind::ifd_offsets:
                    put32(out, static_cast<std::uint32_t>(data_at));
                    data_at += out_of_line(e);
                    break;
            }
        }
        std::uint32_t next = 0;
        if (d.next_offset) {
            next = *d.next_offset;
        } else if (d.next_ifd) {
            next = ifd_at.at(*d.next_ifd);
        } else if (d.chained) {
            // Finds the next chained directory, skipping EXIF and sub-directories in between; the
            // last one keeps 0, which ends the chain.
            for (std::size_t k = i + 1; k < ifds_.size(); ++k)
                if (ifds_[k].chained) {
                    next = ifd_at[k];
                    break;
                }
        }
        put32(out, next);
        for (const Entry& e : d.entries) {
            if (e.kind == Kind::data) {
                out.insert(out.end(), e.bytes.begin(), e.bytes.end());
                if (e.bytes.size() & 1) out.push_back(0);
            } else if (e.kind == Kind::ifd_offsets) {
                for (const std::size_t t : e.targets) put32(out, ifd_at.at(t));
            }
        }
    }
    for (const Bytes& blob : blobs_) {
        out.insert(out.end(), blob.begin(), blob.end());
        if (blob.size() & 1) out.push_back(0);
    }
    return out;
}

Bytes encoded_jpeg(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(std::size_t{y} * width + x) * 3];
            // The lower limit of 1 on the divisor keeps a one-pixel width or height from dividing
            // by zero.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max<std::uint32_t>(width - 1, 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max<std::uint32_t>(height - 1, 1));
            p[2] = 96;
        }
    auto jpeg = image_io::encode_jpeg_rgb(rgb, width, height, {});
    if (!jpeg) throw std::runtime_error("the encoder refused the test JPEG");
    return std::move(*jpeg);
}

// Walks the segments from behind the two-byte start marker. A segment's length counts its own two
// bytes but not the marker: one at 2 with length 16 leads to 2 + 2 + 16 = 20. The first C0, C1 or
// C2 header is changed, and a JPEG without one throws.
Bytes with_frame_marker(Bytes jpeg, std::uint8_t marker) {
    for (std::size_t p = 2; p + 4 <= jpeg.size();) {
        const std::uint8_t m = jpeg[p + 1];
        if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
            jpeg[p + 1] = marker;
            return jpeg;
        }
        p += 2 + ((std::size_t{jpeg[p + 2]} << 8) | jpeg[p + 3]);
    }
    throw std::logic_error("no frame header");
}

Bytes with_exif(const Bytes& jpeg, const Bytes& tiff) {
    // Two length bytes, six for the Exif signature, then the TIFF. The field has 16 bits, so the
    // TIFF may be at most 65527 bytes long. Its offsets count from its own first byte and stay
    // valid inside the JPEG.
    const std::size_t length = 2 + 6 + tiff.size();
    Bytes out{0xFF, 0xD8, 0xFF, 0xE1, std::uint8_t(length >> 8), std::uint8_t(length), 'E', 'x', 'i', 'f', 0, 0};
    out.insert(out.end(), tiff.begin(), tiff.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

Bytes with_app_padding(const Bytes& jpeg, std::size_t size, std::size_t times) {
    Bytes out{0xFF, 0xD8};
    for (std::size_t i = 0; i < times; ++i) {
        // The length field counts itself, so the largest payload of 65533 gives 65535, the most
        // that 16 bits hold.
        const std::size_t length = size + 2;
        out.insert(out.end(), {0xFF, 0xE2, std::uint8_t(length >> 8), std::uint8_t(length)});
        out.insert(out.end(), size, 0x20);
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::size_t add_shot(MiniTiff& tiff, const Shot& shot) {
    const std::size_t ifd0 = tiff.add_ifd();
    // Left out of the chain, so a reader reaches it through the pointer in IFD0 alone.
    const std::size_t exif = tiff.add_ifd(false);
    if (shot.make) tiff.ascii(ifd0, 0x010F, *shot.make);
    if (shot.model) tiff.ascii(ifd0, 0x0110, *shot.model);
    if (shot.orientation) tiff.short_value(ifd0, 0x0112, *shot.orientation);
    tiff.ifd_pointer(ifd0, 0x8769, exif);
    if (shot.exposure) tiff.rational(exif, 0x829A, shot.exposure->first, shot.exposure->second);
    if (shot.f_number) tiff.rational(exif, 0x829D, shot.f_number->first, shot.f_number->second);
    // Zero stands for not recorded here and for the 35 mm focal length: the entry is left out, not
    // written as 0.
    if (shot.iso) tiff.short_value(exif, 0x8827, shot.iso);
    if (shot.date) tiff.ascii(exif, 0x9003, *shot.date);
    if (shot.subseconds) tiff.ascii(exif, 0x9291, *shot.subseconds);
    if (shot.focal) tiff.rational(exif, 0x920A, shot.focal->first, shot.focal->second);
    if (shot.focal_35mm) tiff.short_value(exif, 0xA405, shot.focal_35mm);
    if (shot.owner) tiff.ascii(exif, 0xA430, *shot.owner);
    if (shot.serial) tiff.ascii(exif, 0xA431, *shot.serial);
    if (shot.lens) tiff.ascii(exif, 0xA434, *shot.lens);
    // Directories need at least one entry.
    if (!shot.exposure && !shot.f_number && !shot.iso && !shot.date && !shot.subseconds && !shot.focal &&
        !shot.focal_35mm && !shot.owner && !shot.serial && !shot.lens)
        tiff.long_value(exif, 0x9000, 0x30323330, 7);
    return ifd0;
}

Bytes camera_raw(const Shot& shot, std::pair<std::uint32_t, std::uint32_t> thumbnail,
                 const std::vector<std::pair<std::uint32_t, std::uint32_t>>& previews, bool little_endian) {
    MiniTiff tiff(little_endian);
    // Added first, so that the header points to the shot's directory and the thumbnail's follows
    // it in the chain. The previews stay unchained and hang on IFD0 through their indices.
    const std::size_t ifd0 = add_shot(tiff, shot);
    const std::size_t ifd1 = tiff.add_ifd();
    tiff.jpeg_preview(ifd1, encoded_jpeg(thumbnail.first, thumbnail.second));
    std::vector<std::size_t> subs;
    for (const auto& [w, h] : previews) {
        const std::size_t sub = tiff.add_ifd(false);
        tiff.strip_preview(sub, encoded_jpeg(w, h));
        subs.push_back(sub);
    }
    if (!subs.empty()) tiff.sub_ifds(ifd0, subs);
    return tiff.build();
}

Bytes camera_jpeg(const Shot& shot, std::uint32_t width, std::uint32_t height) {
    // The EXIF block is big-endian, while camera_raw defaults to little-endian.
    MiniTiff tiff(false);
    add_shot(tiff, shot);
    return with_exif(encoded_jpeg(width, height), tiff.build());
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one check covers opening and
    // writing.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace folio_harbor::culling_engine::test
