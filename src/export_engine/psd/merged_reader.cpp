/*
 * Decodes the flattened picture of a Photoshop file into 8-bit RGBA. One cursor walks the file in
 * order: header, three length-prefixed sections, then the picture data. The rows of every needed
 * plane are located first, then unpacked, reduced to 8 bits and interleaved, and colour conversion
 * through the embedded profile comes last. Failures come back as text, and the spans passed
 * between the helpers are views into the caller's bytes, not copies.
 */
#include "export_engine/psd/merged_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <lcms2.h>

#include "color/convert_to_srgb.hpp"
#include "image_io/pixel_limits.hpp"

namespace folio_harbor::export_engine::psd {

namespace {

constexpr std::uint16_t kModeGray = 1;
constexpr std::uint16_t kModeRgb = 3;
constexpr std::uint16_t kModeCmyk = 4;
constexpr std::uint16_t kIccResource = 1039;

// Big-endian fields from a bounded span; a read past the end leaves the cursor failed.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> data) : data_(data) {}

    [[nodiscard]] std::size_t remaining() const { return data_.size() - pos_; }
    [[nodiscard]] std::size_t position() const { return pos_; }

    // Reads most significant byte first, so 01 02 gives 258. A read that does not fit returns
    // nothing and leaves the position unchanged, so a later, smaller read could still succeed;
    // callers have to test each result. More than 8 bytes would shift the first ones out of the
    // value.
    std::optional<std::uint64_t> number(std::size_t bytes) {
        if (remaining() < bytes) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) value = (value << 8) | data_[pos_ + i];
        pos_ += bytes;
        return value;
    }
    std::optional<std::span<const std::uint8_t>> take(std::uint64_t bytes) {
        // The comparison is made in 64 bits, before the length is narrowed, so an enormous length
        // from the file cannot wrap into a small one.
        if (remaining() < bytes) return std::nullopt;
        auto out = data_.subspan(pos_, static_cast<std::size_t>(bytes));
        pos_ += static_cast<std::size_t>(bytes);
        return out;
    }

private:
    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
};

// A section that starts with its length; the length must fit in what is left of the file.
std::optional<std::span<const std::uint8_t>> section(Cursor& cursor, std::size_t length_bytes) {
    // On success the cursor stands just behind the section, where the next one begins. A missing
    // length and a length that does not fit both give an empty result.
    const auto length = cursor.number(length_bytes);
    if (!length) return std::nullopt;
    return cursor.take(*length);
}

// The ICC profile among the image resources, if there is one; a damaged resource list ends
// the search (the picture can still be read without a profile).
std::optional<std::span<const std::uint8_t>> find_icc_profile(std::span<const std::uint8_t> resources) {
    Cursor cursor(resources);
    // Twelve bytes is the smallest entry: signature 4, id 2, an empty name padded to 2, and data
    // size 4.
    while (cursor.remaining() >= 12) {
        const auto signature = cursor.take(4);
        const auto id = cursor.number(2);
        const auto name_length = cursor.number(1);
        if (!signature || !id || !name_length) return std::nullopt;
        // The name's length byte and text are padded to an even size.
        const std::uint64_t name_rest = (*name_length + 1) % 2 == 0 ? *name_length : *name_length + 1;
        // The length byte is already read, so a 3-letter name takes 3 more bytes (4 in total), and
        // an empty name takes 1 byte of padding (2 in total).
        if (!cursor.take(name_rest)) return std::nullopt;
        const auto size = cursor.number(4);
        if (!size) return std::nullopt;
        const auto data = cursor.take(*size);
        if (!data) return std::nullopt;
        // The result is ignored because the last entry may end the list without its padding byte.
        if (*size % 2 == 1) (void)cursor.take(1);  // data padded to an even size
        // The first profile with content wins; an empty one lets the search go on.
        if (*id == kIccResource && !data->empty()) return data;
    }
    return std::nullopt;
}

// PackBits back into exactly `out.size()` bytes; false when the code is short, runs past the
// row, or leaves bytes over.
bool unpack_row(std::span<const std::uint8_t> code, std::span<std::uint8_t> out) {
    std::size_t in = 0;
    std::size_t at = 0;
    while (in < code.size()) {
        // Read as signed, 0 to 127 means copy the next header + 1 bytes, -1 to -127 means repeat
        // the next byte 1 - header times, and -128 is skipped. For example FE AA 02 01 02 03 is
        // three times AA, then 01 02 03: six bytes.
        const auto header = static_cast<std::int8_t>(code[in++]);
        if (header >= 0) {
            const std::size_t count = static_cast<std::size_t>(header) + 1;
            // Both sides are tested before copying, since the counts come from the file and `out`
            // has a fixed size.
            if (in + count > code.size() || at + count > out.size()) return false;
            std::memcpy(out.data() + at, code.data() + in, count);
            in += count;
            at += count;
        } else if (header != -128) {
            const std::size_t count = static_cast<std::size_t>(1 - header);
            if (in >= code.size() || at + count > out.size()) return false;
            std::memset(out.data() + at, code[in++], count);
            at += count;
        }
    }
    return at == out.size();
}

// Once read_header has returned it, the mode is one of the three supported, the depth is 8 or 16,
// both sides are at least 1, and there are enough channels for the mode. The decoding relies on
// this without testing again.
struct Header {
    std::uint16_t version = 1;
    std::uint16_t channels = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint16_t depth = 0;
    std::uint16_t mode = 0;
};

std::expected<Header, std::string> read_header(Cursor& cursor) {
    const auto signature = cursor.take(4);
    if (!signature || std::memcmp(signature->data(), "8BPS", 4) != 0) return std::unexpected("not a Photoshop file");
    Header header;
    const auto version = cursor.number(2);
    const auto reserved = cursor.take(6);
    const auto channels = cursor.number(2);
    const auto height = cursor.number(4);
    const auto width = cursor.number(4);
    const auto depth = cursor.number(2);
    const auto mode = cursor.number(2);
    // One test after all the reads is enough, because any field that did not fit is empty.
    if (!version || !reserved || !channels || !height || !width || !depth || !mode)
        return std::unexpected("the file header is cut short");
    if (*version != 1 && *version != 2)
        return std::unexpected(fmt::format("file version {} is not supported", *version));
    header.version = static_cast<std::uint16_t>(*version);
    header.channels = static_cast<std::uint16_t>(*channels);
    header.height = static_cast<std::uint32_t>(*height);
    header.width = static_cast<std::uint32_t>(*width);
    header.depth = static_cast<std::uint16_t>(*depth);
    header.mode = static_cast<std::uint16_t>(*mode);
    // Version 2 is the large document format, which allows longer sides and uses wider length
    // fields further on.
    const std::uint32_t max_side = header.version == 1 ? 30'000 : 300'000;
    if (header.channels < 1 || header.channels > 56)
        return std::unexpected(fmt::format("channel count {} is out of range", header.channels));
    if (header.width < 1 || header.height < 1 || header.width > max_side || header.height > max_side)
        return std::unexpected(fmt::format("picture size {} x {} is out of range", header.width, header.height));
    // This has to come before anything is allocated from the width and height.
    if (!image_io::pixel_size_allowed(header.width, header.height))
        return std::unexpected(fmt::format("picture of {} x {} pixels is too large", header.width, header.height));
    if (header.depth != 8 && header.depth != 16)
        return std::unexpected(fmt::format("bit depth {} is not supported", header.depth));
    // An unknown mode also yields 4 here, but the next test returns before that value is used.
    const std::uint16_t needed = header.mode == kModeGray ? 1 : header.mode == kModeRgb ? 3 : 4;
    if (header.mode != kModeGray && header.mode != kModeRgb && header.mode != kModeCmyk)
        return std::unexpected(fmt::format("colour mode {} is not supported", header.mode));
    // More channels than the mode needs are accepted; the extra ones are transparency or are
    // passed over.
    if (header.channels < needed)
        return std::unexpected(
            fmt::format("colour mode {} needs {} channels, the file has {}", header.mode, needed, header.channels));
    return header;
}

// Whether the flattened picture carries its transparency in the channel after the colours:
// the layer section's count is negative then.
bool merged_alpha(std::span<const std::uint8_t> layer_section, std::size_t length_bytes) {
    Cursor cursor(layer_section);
    const auto info_length = cursor.number(length_bytes);
    // Without room for the two-byte count there are no layers to ask, and the picture counts as
    // opaque.
    if (!info_length || *info_length < 2) return false;
    const auto count = cursor.number(2);
    // The count is a signed 16-bit number: FF FD is -3, three layers with merged transparency.
    return count && static_cast<std::int16_t>(*count) < 0;
}

// The CMYK picture (inverted, as the format stores it) converted in place to RGBA through
// the file's profile.
std::expected<void, std::string> cmyk_to_srgb(std::vector<std::uint8_t>& pixels, std::size_t count,
                                              std::span<const std::uint8_t> profile) {
    // The size fits 32 bits because it was read from a four-byte field. The handles close
    // themselves on every return, the transform before the profiles it was made from.
    const std::unique_ptr<void, decltype(&cmsCloseProfile)> input(
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())), &cmsCloseProfile);
    if (!input) return std::unexpected("the embedded colour profile cannot be read");
    if (cmsGetColorSpace(input.get()) != cmsSigCmykData)
        return std::unexpected("the embedded colour profile does not describe CMYK");
    const std::unique_ptr<void, decltype(&cmsCloseProfile)> output(cmsCreate_sRGBProfile(), &cmsCloseProfile);
    // The REV layout reads 0 as full ink and 255 as none. Input and output both take four bytes a
    // pixel, which is what lets the conversion run in place. The transform does not write the
    // fourth output byte, so the caller has to fill in the transparency afterwards.
    const std::unique_ptr<void, decltype(&cmsDeleteTransform)> transform(
        cmsCreateTransform(input.get(), TYPE_CMYK_8_REV, output.get(), TYPE_RGBA_8, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE),
        &cmsDeleteTransform);
    if (!transform) return std::unexpected("the embedded colour profile cannot convert to sRGB");
    color::run_bytes(transform.get(), pixels.data(), count, 4);
    return {};
}

}  // namespace

std::expected<image_io::RgbaImage, std::string> read_merged_image(std::span<const std::uint8_t> file) {
    Cursor cursor(file);
    auto header = read_header(cursor);
    if (!header) return std::unexpected(header.error());
    // Version 2 widens the layer section's length to eight bytes; the two sections before it keep
    // four.
    const std::size_t large = header->version == 2 ? 8 : 4;

    // Each section can be found only after the one before it, so a failure is handed down the
    // chain and the single test below covers all three. The colour mode data is read just to step
    // over it.
    const auto mode_data = section(cursor, 4);
    const auto resources = mode_data ? section(cursor, 4) : std::nullopt;
    const auto layers = resources ? section(cursor, large) : std::nullopt;
    if (!layers) return std::unexpected("a section is longer than the file");
    const auto compression = cursor.number(2);
    if (!compression) return std::unexpected("the file has no picture data");

    const std::uint16_t colours = header->mode == kModeGray ? 1 : header->mode == kModeRgb ? 3 : 4;
    // An extra channel alone is not transparency. An RGB file with 4 channels gives 4 planes when
    // the layer count is negative, otherwise 3, and the fourth channel is left unread.
    const bool alpha = header->channels > colours && merged_alpha(*layers, large);
    const std::size_t planes = colours + (alpha ? 1u : 0u);
    const std::size_t sample = header->depth / 8;
    const std::size_t width = header->width;
    const std::size_t height = header->height;
    const std::size_t row_bytes = width * sample;

    // Where each plane's rows are: one span per row of every plane read.
    std::vector<std::span<const std::uint8_t>> rows;
    // Rows are stored plane after plane, so row y of a plane is at plane * height + y.
    rows.reserve(planes * height);
    if (*compression == 0) {
        const std::uint64_t plane_bytes = std::uint64_t(row_bytes) * height;
        // Dividing what is left avoids multiplying up to a total that could overflow. Passing this
        // test is what allows each take below to be dereferenced unchecked.
        if (cursor.remaining() / planes < plane_bytes) return std::unexpected("the picture data is cut short");
        for (std::size_t i = 0; i < planes * height; ++i) rows.push_back(*cursor.take(row_bytes));
    } else if (*compression == 1) {
        // Every channel's row lengths come first (two bytes each, four in the large format).
        const std::size_t count_bytes = header->version == 2 ? 4 : 2;
        // The table covers every channel of the file, including those not decoded, and must be
        // passed whole to reach the first row. As planes never exceed channels, the loop below
        // cannot run out of entries.
        const std::uint64_t table = std::uint64_t(header->channels) * height * count_bytes;
        if (cursor.remaining() < table) return std::unexpected("the row table is cut short");
        Cursor counts(*cursor.take(table));
        // The densest coding of a row: a two-byte run for every 128 bytes.
        const std::uint64_t shortest = 2 * ((row_bytes + 127) / 128);
        for (std::size_t i = 0; i < planes * height; ++i) {
            const std::uint64_t length = *counts.number(count_bytes);
            // A row of 300 bytes needs at least 3 runs, so 6 bytes. Refusing less here stops a
            // tiny file from claiming a huge picture before its pixels are allocated.
            if (length < shortest) return std::unexpected("a coded row is shorter than its row");
            const auto row = cursor.take(length);
            if (!row) return std::unexpected("the picture data is cut short");
            rows.push_back(*row);
        }
    } else {
        return std::unexpected(fmt::format("picture compression {} is not supported", *compression));
    }

    image_io::RgbaImage image;
    image.width = header->width;
    image.height = header->height;
    // Filling with 255 makes grey and RGB pictures opaque when no transparency plane overwrites
    // the fourth byte.
    image.pixels.assign(width * height * 4, 255);
    const bool cmyk = header->mode == kModeCmyk;
    // A CMYK picture's four bytes hold the inks until they are converted, so its
    // transparency waits apart.
    std::vector<std::uint8_t> cmyk_alpha(cmyk && alpha ? width * height : 0);
    std::vector<std::uint8_t> unpacked(*compression == 1 ? row_bytes : 0);
    for (std::size_t plane = 0; plane < planes; ++plane) {
        // Greyscale fills the three colours; the plane after the colours is the transparency.
        const std::size_t first = header->mode == kModeGray && plane == 0 ? 0 : plane == colours ? 3 : plane;
        // Grey plane 0 fills bytes 0 to 2 and its transparency byte 3; RGB planes go to their own
        // byte. For CMYK, plane 3 is the black ink in byte 3, and plane 4 is diverted below.
        const std::size_t last = header->mode == kModeGray && plane == 0 ? 2 : first;
        for (std::size_t y = 0; y < height; ++y) {
            std::span<const std::uint8_t> row = rows[plane * height + y];
            if (*compression == 1) {
                if (!unpack_row(row, unpacked)) return std::unexpected(fmt::format("row {} is damaged", y));
                // The row now points into the shared buffer, which the next row overwrites, so it
                // must be used up within this pass.
                row = unpacked;
            }
            // 16-bit samples are big-endian and scaled with rounding: 65535 becomes 255 and 32768
            // becomes 128. The largest product still fits 32 bits.
            const auto value = [&](std::size_t x) {
                if (sample == 1) return row[x];
                const std::uint32_t wide = std::uint32_t(row[2 * x]) << 8 | row[2 * x + 1];
                return static_cast<std::uint8_t>((wide * 255 + 32'767) / 65'535);
            };
            if (cmyk && plane == colours) {
                for (std::size_t x = 0; x < width; ++x) cmyk_alpha[y * width + x] = value(x);
                continue;
            }
            std::uint8_t* out = image.pixels.data() + y * width * 4;
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t v = value(x);
                for (std::size_t c = first; c <= last; ++c) out[x * 4 + c] = v;
            }
        }
    }

    const auto profile = find_icc_profile(*resources);
    if (cmyk) {
        if (!profile) return std::unexpected("a CMYK picture without a colour profile cannot be shown");
        auto converted = cmyk_to_srgb(image.pixels, width * height, *profile);
        if (!converted) return std::unexpected(converted.error());
        // Byte 3 still holds the black ink after the conversion, so it is set for every pixel, to
        // 255 when the file has no transparency.
        for (std::size_t i = 0; i < width * height; ++i) image.pixels[i * 4 + 3] = alpha ? cmyk_alpha[i] : 255;
        return image;
    }
    // RGB without a profile is returned as stored, and so is greyscale, even when the file carries
    // a profile.
    if (header->mode == kModeRgb && profile) {
        auto converted = color::convert_to_srgb(
            color::DecodedImage{image.width, image.height, color::PixelLayout::Rgba8, std::move(image.pixels)},
            *profile);
        // The pixels were moved into the conversion, so the image has none until the result is put
        // back.
        image.pixels = std::move(converted.image.bytes);
    }
    return image;
}

}  // namespace folio_harbor::export_engine::psd
