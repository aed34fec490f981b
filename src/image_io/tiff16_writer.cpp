/*
 * Writes a decoded picture as an uncompressed little-endian TIFF with three 16-bit samples per
 * pixel. write_tiff16 first plans the whole file in memory: place_values gives offsets to the
 * values too long for their directory entry, and the strip and directory positions follow from
 * them. It then writes front to back without seeking, so append_values and directory_bytes have to
 * emit exactly the bytes that were planned, with the running count written as the link between the
 * two. Pixels pass through convert_row or, for a turned picture, convert_turned_rows, one strip at
 * a time in a reused buffer.
 */
#include "image_io/tiff16_writer.hpp"

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <span>
#include <string_view>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "platform/fs/write.hpp"

namespace folio_harbor::image_io {

namespace {

using color::PixelLayout;

// Field type codes of the TIFF format, stored in each directory entry; kIfd marks a 32-bit offset
// that points to another directory.
constexpr std::uint16_t kAscii = 2;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kRational = 5;
constexpr std::uint16_t kByte = 1;
constexpr std::uint16_t kIfd = 13;
// Standard TIFF stores file offsets in 32 bits, so the file has to end below this.
constexpr std::uint64_t kOffsetLimit = std::uint64_t(1) << 32;

// Low byte first, to match the II mark in the file header, whatever the byte order of the machine.
void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// One directory entry: its value bytes, inline when at most four, else placed at `offset`.
struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    // Counts values, not bytes: a rational has count 1 and eight value bytes.
    std::uint32_t count;
    std::string value;
    // Set by place_values for values longer than four bytes; it stays 0 for inline ones, which
    // have no place of their own.
    std::uint32_t offset = 0;
};

// The closing zero byte is part of the value and of its count: a text of three characters has
// count 4 and still fits inline, while one of four needs a place outside the entry.
Entry ascii(std::uint16_t tag, const std::string& text) {
    std::string value = text;
    value.push_back('\0');
    return {tag, kAscii, static_cast<std::uint32_t>(value.size()), std::move(value)};
}
// Two bytes per value, so one or two values stay inline, while the three of a per-channel tag take
// six bytes and are placed outside.
Entry shorts(std::uint16_t tag, std::initializer_list<std::uint16_t> values) {
    std::string value;
    for (auto v : values) put16(value, v);
    return {tag, kShort, static_cast<std::uint32_t>(values.size()), std::move(value)};
}
// The type can be overridden because a directory pointer is encoded as the same four bytes as a
// long.
Entry longs(std::uint16_t tag, const std::vector<std::uint32_t>& values, std::uint16_t type = kLong) {
    std::string value;
    for (auto v : values) put32(value, v);
    return {tag, type, static_cast<std::uint32_t>(values.size()), std::move(value)};
}
// Always the fraction 1/1, numerator before denominator.
Entry rational(std::uint16_t tag) {
    std::string value;
    put32(value, 1);
    put32(value, 1);
    return {tag, kRational, 1, std::move(value)};
}

// Rounds up to the next even number: 7 becomes 8, and 8 stays 8.
std::uint64_t even(std::uint64_t at) { return (at + 1) & ~std::uint64_t(1); }

// Places each long value after `at` (word aligned) and returns the end.
std::uint64_t place_values(std::vector<Entry>& entries, std::uint64_t at) {
    // Walks the entries in their present order, which append_values has to repeat. From position
    // 101, a value of 6 bytes gets offset 102 and the returned end is 108. The position is kept in
    // 64 bits, so write_tiff16 can still detect a file that is too large after the offsets have
    // been narrowed.
    for (Entry& e : entries) {
        if (e.value.size() <= 4) continue;
        at = even(at);
        e.offset = static_cast<std::uint32_t>(at);
        at += e.value.size();
    }
    return at;
}
// Two bytes for the entry count, twelve per entry and four for the next-directory offset, exactly
// what directory_bytes emits: three entries take 42 bytes.
std::uint64_t directory_size(const std::vector<Entry>& entries) { return 2 + 12 * entries.size() + 4; }

// The directory (entries sorted by tag) followed by nothing; values are written apart.
std::string directory_bytes(std::vector<Entry> entries) {
    // TIFF wants the entries in ascending tag order. The vector is a copy, so sorting it leaves
    // the caller's placement order alone.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    std::string out;
    put16(out, static_cast<std::uint16_t>(entries.size()));
    for (const Entry& e : entries) {
        put16(out, e.tag);
        put16(out, e.type);
        put32(out, e.count);
        if (e.value.size() <= 4) {
            // Short values sit at the front of the four-byte field: a single short of 1 is stored
            // as 01 00 00 00.
            std::string inline_value = e.value;
            inline_value.resize(4, '\0');
            out += inline_value;
        } else {
            put32(out, e.offset);
        }
    }
    put32(out, 0);  // no next directory
    return out;
}

// The long values of `entries` in placement order, each preceded by its alignment padding.
void append_values(std::string& out, std::uint64_t& at, const std::vector<Entry>& entries) {
    for (const Entry& e : entries) {
        if (e.value.size() <= 4) continue;
        // at is the file position that the end of out will have. It must start where the previous
        // write ends and the entries must come in the order place_values saw, or the offsets would
        // point at the wrong bytes.
        while (at < e.offset) {
            out.push_back('\0');
            ++at;
        }
        out += e.value;
        at += e.value.size();
    }
}

// Converts one row to 16-bit RGB little-endian; the layout is chosen once a row, so each
// inner loop is a plain widening the compiler vectorises.
void convert_row(const color::DecodedImage& image, std::uint32_t y, std::uint8_t* out) {
    const std::size_t bpp = color::bytes_per_pixel(image.layout);
    const std::uint8_t* row = image.bytes.data() + static_cast<std::size_t>(y) * image.width * bpp;
    const std::uint32_t width = image.width;
    const auto put = [](std::uint8_t* at, std::uint16_t v) {
        at[0] = static_cast<std::uint8_t>(v & 0xFF);
        at[1] = static_cast<std::uint8_t>(v >> 8);
    };
    // memcpy because a sample inside the byte buffer need not be aligned; the value is read in the
    // machine's own byte order, and put then stores it low byte first.
    const auto s16 = [](const std::uint8_t* p) {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    };
    const auto f32 = [](const std::uint8_t* p) {
        float v;
        std::memcpy(&v, p, 4);
        // The negated test also catches NaN, which would otherwise reach lround. Values from 1 up
        // become full white, and 0.5 gives 32768.
        if (!(v > 0.0f)) return std::uint16_t{0};
        if (v >= 1.0f) return std::uint16_t{65535};
        return static_cast<std::uint16_t>(std::lround(static_cast<double>(v) * 65535.0));
    };
    // 8-bit samples widened to the full range: v x 257 is the byte repeated.
    const auto widen8 = [&](std::size_t step, bool gray) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + x * step;
            std::uint8_t* o = out + x * 6;
            for (int c = 0; c < 3; ++c) {
                // Grey pixels give their first sample to all three channels. Writing the same byte
                // twice turns 0x80 into 0x8080.
                const std::uint8_t v = p[gray ? 0 : c];
                o[2 * c] = v;
                o[2 * c + 1] = v;
            }
        }
    };
    // Alpha is dropped in each layout that has it: the step covers the whole stored pixel, but
    // only the colour samples are read.
    switch (image.layout) {
        case PixelLayout::Rgb8: widen8(3, false); break;
        case PixelLayout::Rgba8: widen8(4, false); break;
        case PixelLayout::Gray8: widen8(1, true); break;
        case PixelLayout::GrayAlpha8: widen8(2, true); break;
        case PixelLayout::Gray16:
        case PixelLayout::GrayAlpha16:
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint16_t v = s16(row + x * bpp);
                for (int c = 0; c < 3; ++c) put(out + x * 6 + 2 * c, v);
            }
            break;
        case PixelLayout::Rgb16:
        case PixelLayout::Rgba16:
            for (std::uint32_t x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) put(out + x * 6 + 2 * c, s16(row + x * bpp + 2 * c));
            }
            break;
        case PixelLayout::Rgb32F:
        case PixelLayout::Rgba32F:
            for (std::uint32_t x = 0; x < width; ++x) {
                for (int c = 0; c < 3; ++c) put(out + x * 6 + 2 * c, f32(row + x * bpp + 4 * c));
            }
            break;
    }
}

// One 16-bit sample triple of a stored pixel, as convert_row widens it.
void widen_pixel(const color::DecodedImage& image, const std::uint8_t* p, std::uint8_t* o) {
    // This has to give the same samples as convert_row for each layout, or a turned picture would
    // differ in colour from an unturned one; change the two together.
    const auto put = [&o](int c, std::uint16_t v) {
        o[2 * c] = static_cast<std::uint8_t>(v & 0xFF);
        o[2 * c + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    const auto s16 = [](const std::uint8_t* at) {
        std::uint16_t v;
        std::memcpy(&v, at, 2);
        return v;
    };
    const auto f32 = [](const std::uint8_t* at) {
        float v;
        std::memcpy(&v, at, 4);
        if (!(v > 0.0f)) return std::uint16_t{0};
        if (v >= 1.0f) return std::uint16_t{65535};
        return static_cast<std::uint16_t>(std::lround(static_cast<double>(v) * 65535.0));
    };
    switch (image.layout) {
        case PixelLayout::Gray8:
        case PixelLayout::GrayAlpha8:
            // Multiplying by 257 equals the repeated byte in convert_row: 128 x 257 = 32896 =
            // 0x8080.
            for (int c = 0; c < 3; ++c) put(c, static_cast<std::uint16_t>(p[0] * 257));
            break;
        case PixelLayout::Rgb8:
        case PixelLayout::Rgba8:
            for (int c = 0; c < 3; ++c) put(c, static_cast<std::uint16_t>(p[c] * 257));
            break;
        case PixelLayout::Gray16:
        case PixelLayout::GrayAlpha16:
            for (int c = 0; c < 3; ++c) put(c, s16(p));
            break;
        case PixelLayout::Rgb16:
        case PixelLayout::Rgba16:
            for (int c = 0; c < 3; ++c) put(c, s16(p + 2 * c));
            break;
        case PixelLayout::Rgb32F:
        case PixelLayout::Rgba32F:
            for (int c = 0; c < 3; ++c) put(c, f32(p + 4 * c));
            break;
    }
}

// The stored pixel that lands on (ux, uy) of the upright picture: the inverse of the Exif
// orientation's mapping.
struct StoredAt {
    std::uint32_t x;
    std::uint32_t y;
};
// w and h are the stored sizes, while ux and uy count in the upright picture. For turn 6 and a
// stored 4 x 2 picture, upright (1, 0) comes from stored (0, 0), and upright (0, 3) from (3, 1).
StoredAt stored_at(std::uint16_t turn, std::uint32_t w, std::uint32_t h, std::uint32_t ux, std::uint32_t uy) {
    switch (turn) {
        case 2: return {w - 1 - ux, uy};
        case 3: return {w - 1 - ux, h - 1 - uy};
        case 4: return {ux, h - 1 - uy};
        case 5: return {uy, ux};
        case 6: return {uy, h - 1 - ux};
        case 7: return {w - 1 - uy, h - 1 - ux};
        case 8: return {w - 1 - uy, ux};
        default: return {ux, uy};
    }
}

// Rows [first, first + rows) of the upright picture into `out`. A turn that swaps the sides
// reads stored columns: the strip is walked column by column of the upright picture, so each
// column's pixels, one stored row, are read in order; the columns are shared out in blocks.
void convert_turned_rows(const color::DecodedImage& image, std::uint16_t turn, std::uint32_t first, std::uint32_t rows,
                         std::uint8_t* out, std::size_t row_bytes) {
    const std::size_t bpp = color::bytes_per_pixel(image.layout);
    const std::uint32_t w = image.width;
    const std::uint32_t h = image.height;
    const std::uint32_t upright_width = turn >= 5 ? h : w;
    // r counts from the top of the strip, so first is added to find the source pixel but not to
    // place the output. Each pixel owns six bytes of out, so blocks running at the same time do
    // not overlap.
    const auto pixel = [&](std::uint32_t ux, std::uint32_t r) {
        const StoredAt at = stored_at(turn, w, h, ux, first + r);
        widen_pixel(image, image.bytes.data() + (static_cast<std::size_t>(at.y) * w + at.x) * bpp,
                    out + r * row_bytes + std::size_t(ux) * 6);
    };
    oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::uint32_t>(0, upright_width, 64),
                              [&](const oneapi::tbb::blocked_range<std::uint32_t>& range) {
                                  for (std::uint32_t ux = range.begin(); ux < range.end(); ++ux) {
                                      for (std::uint32_t r = 0; r < rows; ++r) pixel(ux, r);
                                  }
                              });
}

std::string text(const platform::fs::FsError& error) { return error.message(); }

}  // namespace

// The fewest whole rows that reach 1,000,000 bytes. A width of 6000 has rows of 36,000 bytes and
// gets 28 rows, 1,008,000 bytes; a row already longer than that forms a strip by itself. Width 0
// is answered first, as it would divide by zero.
std::uint32_t tiff16_rows_per_strip(std::uint32_t width) {
    if (width == 0) return 1;
    const std::uint64_t row = 6ull * width;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (1'000'000 + row - 1) / row));
}

std::string tiff_local_date_time_now() {
    const std::time_t now = std::time(nullptr);
    // localtime_r fills a struct of the caller, so threads writing at the same time do not share
    // the static buffer of localtime.
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%Y:%m:%d %H:%M:%S", &local);
    return std::string(buffer, n);
}

// Takes over the descriptor and expects it to stand at the start of the file, since the planned
// offsets count from 0. The size checks come before the first write, so their errors leave the
// file untouched; a failed write later leaves a partial file behind.
std::expected<void, std::string> write_tiff16(platform::fs::UniqueFd file, const color::DecodedImage& image,
                                              const std::optional<std::vector<std::uint8_t>>& icc_profile,
                                              const Tiff16Metadata& metadata, const std::string& date_time,
                                              std::uint16_t turn) {
    if (turn < 2 || turn > 8) turn = 1;
    const bool swaps = turn >= 5;
    // From here on width and height are those of the upright picture; the converters take the
    // stored sizes from image itself.
    const std::uint32_t width = swaps ? image.height : image.width;
    const std::uint32_t height = swaps ? image.width : image.height;
    if (width == 0 || height == 0) return std::unexpected(std::string("cannot start 16-bit tiff image: empty image"));
    const std::uint64_t row_bytes = 6ull * width;
    const std::uint64_t pixel_bytes = row_bytes * height;
    if (pixel_bytes >= kOffsetLimit) {
        return std::unexpected(std::string(
            "cannot start 16-bit tiff image: the pixel data of 4 GiB or more does not fit a standard TIFF"));
    }
    // The converters index the pixel buffer without bounds checks and rely on this test. A larger
    // buffer is accepted and its extra bytes are ignored.
    if (image.bytes.size() < static_cast<std::size_t>(width) * height * color::bytes_per_pixel(image.layout)) {
        return std::unexpected(std::string("cannot start 16-bit tiff image: short pixel buffer"));
    }
    if (icc_profile && icc_profile->size() > 0xFFFFFFFFull) {
        return std::unexpected(std::string("cannot write icc profile: the profile is too long"));
    }
    const std::uint32_t rows_per_strip = tiff16_rows_per_strip(width);
    // Rounded up, so the last strip may be shorter: with 28 rows per strip, a height of 4000 makes
    // 143 strips, the last of 24 rows.
    const std::uint32_t strips = (height + rows_per_strip - 1) / rows_per_strip;

    // The Exif directory right after the header, then the image directory's values, the
    // pixel strips and the image directory last.
    std::uint64_t at = 8;
    std::vector<Entry> exif;
    std::uint64_t exif_offset = 0;
    // The offset and subsecond entries go in only beside an original time; without one there is no
    // Exif directory, and the image values start right after the 8-byte header.
    if (metadata.date_time_original) {
        exif.push_back(ascii(36867, *metadata.date_time_original));
        if (metadata.offset_time_original) exif.push_back(ascii(36881, *metadata.offset_time_original));
        if (metadata.subsec_time_original) exif.push_back(ascii(37521, *metadata.subsec_time_original));
        exif_offset = at;
        // The Exif values follow directly after their directory, whose size has to be known first;
        // hence the entries are all pushed before placing.
        at = place_values(exif, at + directory_size(exif));
    }

    std::vector<Entry> entries;
    entries.push_back(longs(256, {width}));
    entries.push_back(longs(257, {height}));
    // In TIFF terms, 1 means no compression in tag 259 and no predictor in tag 317, and 2 in tag
    // 262 means RGB.
    entries.push_back(shorts(259, {1}));
    entries.push_back(shorts(317, {1}));
    entries.push_back(shorts(262, {2}));
    entries.push_back(longs(278, {rows_per_strip}));
    entries.push_back(shorts(277, {3}));
    entries.push_back(rational(282));
    entries.push_back(rational(283));
    // Unit 1 means no absolute unit, so the two 1/1 resolutions say no more than that the pixels
    // are square.
    entries.push_back(shorts(296, {1}));
    if (icc_profile) {
        entries.push_back({34675, kByte, static_cast<std::uint32_t>(icc_profile->size()),
                           std::string(icc_profile->begin(), icc_profile->end())});
    }
    if (metadata.camera_make) entries.push_back(ascii(271, *metadata.camera_make));
    if (metadata.camera_model) entries.push_back(ascii(272, *metadata.camera_model));
    entries.push_back(ascii(306, date_time));
    if (!exif.empty()) entries.push_back(longs(34665, {static_cast<std::uint32_t>(exif_offset)}, kIfd));
    entries.push_back(shorts(258, {16, 16, 16}));
    entries.push_back(shorts(339, {1, 1, 1}));
    // The strip arrays are filled in once the pixels' place is known.
    std::vector<std::uint32_t> strip_offsets(strips);
    std::vector<std::uint32_t> strip_counts(strips);
    for (std::uint32_t s = 0; s < strips; ++s) {
        // The last strip takes the rows that are left, which keeps the strip counts adding up to
        // pixel_bytes.
        const std::uint32_t rows = std::min(rows_per_strip, height - s * rows_per_strip);
        strip_counts[s] = static_cast<std::uint32_t>(rows * row_bytes);
    }
    // The offsets are still zeros, but the entry already has its final length of four bytes per
    // strip, so everything after it can be placed.
    entries.push_back(longs(273, strip_offsets));
    entries.push_back(longs(279, strip_counts));
    const std::uint64_t values_end = place_values(entries, at);
    const std::uint64_t pixels_at = even(values_end);
    const std::uint64_t ifd_at = even(pixels_at + pixel_bytes);
    // Covers the end of the directory, the last thing in the file, and so the offsets placed
    // before it as well.
    if (ifd_at + directory_size(entries) >= kOffsetLimit) {
        return std::unexpected(std::string("cannot start 16-bit tiff image: the file would not fit a standard TIFF"));
    }
    std::uint64_t strip_at = pixels_at;
    for (std::uint32_t s = 0; s < strips; ++s) {
        strip_offsets[s] = static_cast<std::uint32_t>(strip_at);
        strip_at += strip_counts[s];
    }
    for (Entry& e : entries) {
        if (e.tag == 273) {
            // longs returns an entry with offset 0, so the place already assigned is carried over;
            // the new value has the same length and fits there.
            const std::uint32_t keep = e.offset;
            e = longs(273, strip_offsets);
            e.offset = keep;
        }
    }

    const int fd = file.get();
    std::string out;
    out += "II";
    put16(out, 42);
    // The image directory comes last, but its position is already known, so the header needs no
    // later correction.
    put32(out, static_cast<std::uint32_t>(ifd_at));
    if (auto w = platform::fs::write_all(fd, out); !w) {
        return std::unexpected("cannot create 16-bit tiff encoder: " + text(w.error()));
    }
    std::uint64_t written = 8;
    if (!exif.empty()) {
        // The Exif entries were pushed in ascending tag order, so this sort leaves them in the
        // order their values were placed in.
        std::sort(exif.begin(), exif.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
        out = directory_bytes(exif);
        // Counted before append_values, which pads by file position and so has to start from the
        // end of the directory.
        written += out.size();
        append_values(out, written, exif);
        if (auto w = platform::fs::write_all(fd, out); !w) {
            return std::unexpected("cannot write exif directory: " + text(w.error()));
        }
    }
    out.clear();
    // entries is still in placement order here; directory_bytes sorts its own copy at the end.
    append_values(out, written, entries);
    // The pixels start at an even offset, so at most one zero byte is added.
    while (written < pixels_at) {
        out.push_back('\0');
        ++written;
    }
    if (auto w = platform::fs::write_all(fd, out); !w) {
        return std::unexpected("cannot write copy creation time: " + text(w.error()));
    }

    // Sized for a full strip and reused; a shorter last strip overwrites just its front, and the
    // span below covers only those rows.
    std::vector<std::uint8_t> strip(static_cast<std::size_t>(rows_per_strip) * row_bytes);
    for (std::uint32_t s = 0; s < strips; ++s) {
        const std::uint32_t first = s * rows_per_strip;
        const std::uint32_t rows = std::min(rows_per_strip, height - first);
        // The strip's rows are widened in parallel; the strip is then written in one call.
        if (turn == 1) {
            // Each row fills its own row_bytes of the strip, so the rows can be converted in any
            // order.
            oneapi::tbb::parallel_for(oneapi::tbb::blocked_range<std::uint32_t>(0, rows, 4),
                                      [&](const oneapi::tbb::blocked_range<std::uint32_t>& range) {
                                          for (std::uint32_t r = range.begin(); r < range.end(); ++r) {
                                              convert_row(image, first + r, strip.data() + r * row_bytes);
                                          }
                                      });
        } else {
            convert_turned_rows(image, turn, first, rows, strip.data(), row_bytes);
        }
        const auto bytes = std::as_bytes(std::span(strip.data(), static_cast<std::size_t>(rows) * row_bytes));
        if (auto w = platform::fs::write_all(fd, bytes); !w) {
            return std::unexpected("cannot write 16-bit tiff: " + text(w.error()));
        }
        written += bytes.size();
    }
    out.clear();
    if (written < ifd_at) out.push_back('\0');
    out += directory_bytes(entries);
    if (auto w = platform::fs::write_all(fd, out); !w) {
        return std::unexpected("cannot write 16-bit tiff: " + text(w.error()));
    }
    // The descriptor is released and closed by hand because a late write error may show up only in
    // close, and it has to reach the caller.
    platform::fs::UniqueFd closing = std::move(file);
    if (::close(closing.release()) != 0) return std::unexpected(std::string("cannot write 16-bit tiff: close failed"));
    return {};
}

}  // namespace folio_harbor::image_io
