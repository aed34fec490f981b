/*
 * Serialises a PsdDocument into a version 1 PSD file in one forward pass. write_psd_file opens the
 * target and drives write_body, which validates the document and then writes the header,
 * resources, layer records, layer pixels and merged image in that order. Lengths and row tables
 * that precede their data are first written as zeros and later filled in through Out, whose
 * offset() supplies the positions. An error anywhere abandons the file; only a complete body is
 * committed.
 */
#include "export_engine/psd/writer.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export_engine/psd/packbits.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/target_path.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::export_engine::psd {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// Indexed by the number of the PsdBlend value, so the order must follow that enum. Every key takes
// exactly four bytes in the file, hence the trailing space in "mul ".
constexpr std::array<std::string_view, 9> kBlendKeys{"norm", "mul ", "scrn", "over", "sLit",
                                                     "hLit", "dark", "lite", "pass"};

std::string_view blend_key(PsdBlend blend) { return kBlendKeys[std::size_t(blend)]; }

// Numbers in the format are big-endian, so the high byte goes first whatever the machine's own
// order is: 300 is written as 1, 44.
void put_u16(Bytes& out, std::uint16_t v) {
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v));
}
void put_u32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}
void put_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

PsdError too_big_section() { return PsdError::too_large("a section exceeds 4 GiB"); }

std::expected<std::uint32_t, PsdError> checked_u32(std::uint64_t value) {
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::unexpected(too_big_section());
    return std::uint32_t(value);
}

// The stored length leaves out the padding byte that brings odd data to an even size. A one-byte
// flag thus takes 14 bytes: 4 for the signature, 2 for the id, 2 for the name, 4 for the length,
// then the byte and its padding.
std::expected<void, PsdError> push_resource(Bytes& out, std::uint16_t id, std::span<const std::uint8_t> data) {
    auto length = checked_u32(data.size());
    if (!length) return std::unexpected(length.error());
    put_text(out, "8BIM");
    put_u16(out, id);
    put_u16(out, 0);  // empty name
    put_u32(out, *length);
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) out.push_back(0);
    return {};
}

// Appends one tagged block of additional layer information.
void additional_info(Bytes& out, std::string_view key, const Bytes& data) {
    put_text(out, "8BIM");
    put_text(out, key);
    put_u32(out, std::uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 != 0) out.push_back(0);
}

// Builds the variable tail of a layer record. The order is fixed: mask data, blending ranges,
// short name, then the tagged blocks. The first two carry a length even when they are empty, so a
// zero must be written for a layer without a mask.
Bytes extra_data(const PsdLayer& layer) {
    Bytes out;
    if (layer.mask) {
        // Four coordinates of 4 bytes and the 4 bytes below them make 20.
        put_u32(out, 20);
        const PsdRect& r = layer.mask->rect;
        for (const std::int32_t v : {r.top, r.left, r.bottom, r.right}) put_u32(out, std::uint32_t(v));
        out.insert(out.end(), {0, 0, 0, 0});  // default colour, flags, padding
    } else {
        put_u32(out, 0);
    }
    put_u32(out, 0);  // blending ranges
    const Bytes name = pascal_name(layer.name);
    out.insert(out.end(), name.begin(), name.end());

    // The short name above keeps only printable ASCII and at most 31 characters; this block
    // carries the full name in UTF-16.
    Bytes luni;
    std::u16string units;
    std::string_view rest = layer.name;
    while (!rest.empty()) {
        char32_t c = 0;
        // Starting from 1 keeps the loop advancing past a byte that does not decode.
        std::size_t len = 1;
        if (!text::decode_utf8(rest, c, len)) c = 0xFFFD;
        // Code points beyond 16 bits are split into a surrogate pair: U+1F600 leaves 0xF600 after
        // the subtraction, which gives 0xD83D and 0xDE00. The length below counts such a character
        // as two units.
        if (c >= 0x10000) {
            units.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(char16_t(c));
        }
        rest.remove_prefix(len);
    }
    put_u32(luni, std::uint32_t(units.size()));
    for (const char16_t u : units) put_u16(luni, std::uint16_t(u));
    additional_info(out, "luni", luni);
    Bytes id;
    put_u32(id, layer.layer_id);
    additional_info(out, "lyid", id);
    if (layer.section != PsdSection::None) {
        Bytes section;
        put_u32(section, layer.section == PsdSection::Folder ? 1 : 3);
        put_text(section, "8BIM");
        // The blend mode of a folder entry is stored twice, here and in the layer record written
        // by write_body; both take it from layer.blend.
        put_text(section, blend_key(layer.blend));
        additional_info(out, "lsct", section);
    }
    if (layer.locked) {
        Bytes lock;
        put_u32(lock, 0x80000007U);
        additional_info(out, "lspf", lock);
    }
    return out;
}

// A buffered file with random-access patches: bytes still in the buffer are patched there,
// flushed ones with pwrite (which leaves the append position alone).
class Out {
public:
    explicit Out(platform::fs::AtomicFileWriter& file) : file_(file) { buffer_.reserve(kBufferBytes); }

    // The position in the file of the next byte put, whether or not earlier bytes have been
    // flushed. Callers keep it to patch a field later.
    [[nodiscard]] std::uint64_t offset() const { return flushed_ + buffer_.size(); }

    std::expected<void, PsdError> put(std::span<const std::uint8_t> bytes) {
        // Earlier bytes have to leave before new ones that do not fit, or the order in the file
        // would break. Data as large as the buffer then goes straight to the file; the rest always
        // fits, so the buffer never outgrows what was reserved.
        if (buffer_.size() + bytes.size() > kBufferBytes) {
            if (auto f = flush(); !f) return f;
            if (bytes.size() >= kBufferBytes) return write_through(bytes);
        }
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return {};
    }
    std::expected<void, PsdError> put_u16(std::uint16_t v) {
        const std::array<std::uint8_t, 2> b{std::uint8_t(v >> 8), std::uint8_t(v)};
        return put(b);
    }
    std::expected<void, PsdError> put_u32(std::uint32_t v) {
        const std::array<std::uint8_t, 4> b{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                                            std::uint8_t(v)};
        return put(b);
    }
    std::expected<void, PsdError> zeros(std::size_t count) {
        static constexpr std::array<std::uint8_t, 256> kZero{};
        while (count > 0) {
            const std::size_t n = std::min(count, kZero.size());
            if (auto w = put(std::span(kZero.data(), n)); !w) return w;
            count -= n;
        }
        return {};
    }

    // Overwrites bytes that have already been put; the range must end at or before offset(). With
    // 1000 bytes flushed, a patch at 1000 or later is copied into the buffer, and 4 bytes at 996
    // go to the file directly.
    std::expected<void, PsdError> patch(std::uint64_t at, std::span<const std::uint8_t> bytes) {
        if (at >= flushed_) {
            std::memcpy(buffer_.data() + (at - flushed_), bytes.data(), bytes.size());
            return {};
        }
        // A patch that straddles the border, such as 4 bytes at 998 with 1000 flushed, would reach
        // past the end of what the file holds. Flushing first puts the whole range into the file.
        if (at + bytes.size() > flushed_) {
            if (auto f = flush(); !f) return f;
        }
        std::size_t done = 0;
        // pwrite may be interrupted or write only a part, so the loop carries on from `done`. A
        // result of zero sets no errno and is reported as EIO instead of being retried forever.
        while (done < bytes.size()) {
            const ssize_t n =
                ::pwrite(file_.native_handle(), bytes.data() + done, bytes.size() - done, off_t(at + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::unexpected(PsdError::io(platform::fs::FsError::system(n < 0 ? errno : EIO)));
            done += std::size_t(n);
        }
        return {};
    }
    std::expected<void, PsdError> patch_u32(std::uint64_t at, std::uint32_t v) {
        const std::array<std::uint8_t, 4> b{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                                            std::uint8_t(v)};
        return patch(at, b);
    }

    // Out has no destructor that does this, so write_body must call it last. The buffer is emptied
    // even if the write fails, and the caller then gives up the file.
    std::expected<void, PsdError> flush() {
        if (buffer_.empty()) return {};
        auto w = write_through(buffer_);
        buffer_.clear();
        return w;
    }

private:
    std::expected<void, PsdError> write_through(std::span<const std::uint8_t> bytes) {
        if (auto w = file_.write(std::as_bytes(bytes)); !w) return std::unexpected(PsdError::io(w.error()));
        // Advances only after a successful write. The count doubles as the absolute file position
        // in patch(), so everything in the file must have come through this object.
        flushed_ += bytes.size();
        return {};
    }

    // Borrowed: the file must outlive this object, and committing or abandoning it is left to
    // write_psd_file.
    platform::fs::AtomicFileWriter& file_;
    Bytes buffer_;
    std::uint64_t flushed_ = 0;
};

// Returns the error of a failed step from the enclosing function and drops the value of a
// successful one. The do-while makes it a single statement, so it can follow an unbraced if or
// for.
#define PSD_TRY(expr)                                                                               \
    do {                                                                                            \
        if (auto psd_try_ = (expr); !psd_try_) return std::unexpected(std::move(psd_try_.error())); \
    } while (false)

std::expected<void, PsdError> check_file_size(const Out& out) {
    if (out.offset() > kMaxFileBytes) return std::unexpected(PsdError::too_large("the file would exceed 2 GB"));
    return {};
}

// One PackBits channel: compression 1, the row-count table, the rows. `at(x, y)` is the byte.
template <typename ByteAt>
std::expected<void, PsdError> write_coded_rows(Out& out, std::uint32_t width, std::uint32_t height, ByteAt at,
                                               Bytes& row, Bytes& code, Bytes& counts) {
    // The row lengths come before the rows but are known only after coding, so zeros hold their
    // place and the table is patched in at the end.
    const std::uint64_t table = out.offset();
    PSD_TRY(out.zeros(std::size_t(height) * 2));
    counts.clear();
    row.resize(width);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) row[x] = at(x, y);
        code.clear();
        encode_row(row, code);
        // Each table entry has 16 bits. A row of 30000 bytes codes to at most 30000 + 235 = 30235
        // bytes, since incompressible data costs one header per 128 bytes.
        put_u16(counts, std::uint16_t(code.size()));
        PSD_TRY(out.put(code));
    }
    PSD_TRY(out.patch(table, counts));
    return check_file_size(out);
}

// Buffers kept for the whole document, so that coding a row does not allocate afresh.
struct Scratch {
    Bytes row, code, counts;
};

// Writes the pixel data of one layer and returns the byte length of each channel, its 2-byte
// compression code included. The slots are alpha, red, green, blue and mask, the same order as the
// ids in the layer record, because write_body patches them in by position.
std::expected<std::array<std::uint32_t, 5>, PsdError> write_layer_channels(Out& out, const PsdLayer& layer,
                                                                           Scratch& s) {
    std::array<std::uint32_t, 5> lengths{};
    // Folder entries and layers with an empty rectangle have no rows. Their channels consist of
    // the compression code alone, which makes each length 2.
    const bool coded = layer.section == PsdSection::None && !layer.rect.empty();
    const std::uint32_t w = layer.rect.width(), h = layer.rect.height();
    static constexpr std::array<std::size_t, 4> kByte{3, 0, 1, 2};  // alpha, red, green, blue
    for (std::size_t c = 0; c < 4; ++c) {
        const std::uint64_t start = out.offset();
        PSD_TRY(out.put_u16(coded ? 1 : 0));
        if (coded) {
            const std::uint8_t* px = layer.pixels.data() + kByte[c];
            PSD_TRY(write_coded_rows(
                out, w, h, [px, w](std::uint32_t x, std::uint32_t y) { return px[(std::size_t(y) * w + x) * 4]; },
                s.row, s.code, s.counts));
        }
        auto length = checked_u32(out.offset() - start);
        if (!length) return std::unexpected(length.error());
        lengths[c] = *length;
    }
    if (layer.mask) {
        const std::uint64_t start = out.offset();
        const PsdRect& r = layer.mask->rect;
        PSD_TRY(out.put_u16(r.empty() ? 0 : 1));
        if (!r.empty()) {
            const std::uint8_t* px = layer.mask->pixels.data();
            const std::uint32_t mw = r.width();
            PSD_TRY(write_coded_rows(
                out, mw, r.height(), [px, mw](std::uint32_t x, std::uint32_t y) { return px[std::size_t(y) * mw + x]; },
                s.row, s.code, s.counts));
        }
        auto length = checked_u32(out.offset() - start);
        if (!length) return std::unexpected(length.error());
        lengths[4] = *length;
    }
    return lengths;
}

std::expected<void, PsdError> write_body(Out& out, const PsdDocument& doc) {
    // This has to come first: the loops below read the pixel buffers without bounds checks and
    // rely on sizes that match the rectangles.
    PSD_TRY(validate(doc));
    Bytes header;
    put_text(header, "8BPS");
    put_u16(header, 1);
    header.insert(header.end(), 6, 0);
    put_u16(header, 3);
    // The format puts height before width, and likewise top before left in the rectangles.
    put_u32(header, doc.height);
    put_u32(header, doc.width);
    put_u16(header, 8);
    put_u16(header, 3);
    put_u32(header, 0);  // colour mode data
    auto resources = resources_block(doc);
    if (!resources) return std::unexpected(resources.error());
    auto resources_length = checked_u32(resources->size());
    if (!resources_length) return std::unexpected(resources_length.error());
    put_u32(header, *resources_length);
    PSD_TRY(out.put(header));
    PSD_TRY(out.put(*resources));

    // Layer and mask information.
    const std::uint64_t section_at = out.offset();
    const std::uint64_t info_at = section_at + 4;
    // Room for the lengths of the section and of the layer info inside it; both are patched once
    // the layers are written.
    PSD_TRY(out.zeros(8));
    // Written as a positive number: a negative count would declare transparency in the merged
    // image, which holds only three colour channels here.
    if (!doc.layers.empty()) PSD_TRY(out.put_u16(std::uint16_t(doc.layers.size())));
    std::vector<std::uint64_t> length_fields;
    length_fields.reserve(doc.layers.size());
    for (const PsdLayer& layer : doc.layers) {
        Bytes record;
        const PsdRect& r = layer.rect;
        for (const std::int32_t v : {r.top, r.left, r.bottom, r.right}) put_u32(record, std::uint32_t(v));
        const std::uint16_t channels = layer.mask ? 5 : 4;
        put_u16(record, channels);
        static constexpr std::array<std::int16_t, 5> kIds{-1, 0, 1, 2, -2};
        for (std::uint16_t c = 0; c < channels; ++c) {
            put_u16(record, std::uint16_t(kIds[c]));
            // The channel length is unknown until the pixels have been coded; zero is a
            // placeholder for the patch in the loop after the records.
            put_u32(record, 0);
        }
        put_text(record, "8BIM");
        put_text(record, blend_key(layer.blend));
        record.push_back(layer.opacity);
        record.push_back(0);
        // The 0x02 bit marks a hidden layer.
        record.push_back(layer.visible ? 0x08 : 0x0A);
        record.push_back(0);
        const Bytes extra = extra_data(layer);
        put_u32(record, std::uint32_t(extra.size()));
        record.insert(record.end(), extra.begin(), extra.end());
        // Taken before the record is put, so offset() is still its start. The first channel length
        // lies 16 bytes of rectangle, 2 of channel count and 2 of channel id further on, which
        // makes 20; the following ones are 6 bytes apart.
        length_fields.push_back(out.offset() + 20);
        PSD_TRY(out.put(record));
    }
    Scratch scratch;
    // The pixel data follows after all the records and in the same layer order, which is how a
    // reader matches the two.
    for (std::size_t i = 0; i < doc.layers.size(); ++i) {
        auto lengths = write_layer_channels(out, doc.layers[i], scratch);
        if (!lengths) return std::unexpected(lengths.error());
        const std::size_t channels = doc.layers[i].mask ? 5 : 4;
        for (std::size_t c = 0; c < channels; ++c) PSD_TRY(out.patch_u32(length_fields[i] + 6 * c, (*lengths)[c]));
    }
    // The layer info must have an even length. The padding byte comes before info_end is taken and
    // is therefore counted in that length.
    if ((out.offset() - info_at) % 2 != 0) PSD_TRY(out.zeros(1));
    const std::uint64_t info_end = out.offset();
    PSD_TRY(out.put_u32(0));  // global layer mask info
    // Neither length counts its own 4 bytes. The section length also covers the info's length
    // field and the empty global mask entry: without layers they are 0 and 8.
    auto info_length = checked_u32(info_end - info_at - 4);
    if (!info_length) return std::unexpected(info_length.error());
    auto section_length = checked_u32(out.offset() - section_at - 4);
    if (!section_length) return std::unexpected(section_length.error());
    PSD_TRY(out.patch_u32(info_at, *info_length));
    PSD_TRY(out.patch_u32(section_at, *section_length));

    // The merged image: all red rows, then green, then blue, behind one table.
    PSD_TRY(out.put_u16(1));
    const std::uint64_t table = out.offset();
    // Two bytes per row for three planes: 12000 bytes at a height of 2000. write_coded_rows does
    // not fit here, as it would put a separate table before each plane.
    PSD_TRY(out.zeros(std::size_t(doc.height) * 3 * 2));
    Bytes counts;
    counts.reserve(std::size_t(doc.height) * 6);
    const std::uint32_t w = doc.width;
    for (std::size_t c = 0; c < 3; ++c) {
        for (std::uint32_t y = 0; y < doc.height; ++y) {
            scratch.row.resize(w);
            // The composite is interleaved, so a plane starts at byte c of the row and takes every
            // third byte.
            const std::uint8_t* px = doc.composite.data() + std::size_t(y) * w * 3 + c;
            for (std::uint32_t x = 0; x < w; ++x) scratch.row[x] = px[std::size_t(x) * 3];
            scratch.code.clear();
            encode_row(scratch.row, scratch.code);
            put_u16(counts, std::uint16_t(scratch.code.size()));
            PSD_TRY(out.put(scratch.code));
        }
        PSD_TRY(check_file_size(out));
    }
    PSD_TRY(out.patch(table, counts));
    return out.flush();
}

#undef PSD_TRY

}  // namespace

// Gives a length byte and up to 31 characters, zero-padded to a multiple of four. Each code point
// that is not printable ASCII becomes one underscore: "Größe" turns into "Gr__e", 6 bytes with the
// length, 8 when padded. An empty name gives four zero bytes.
std::vector<std::uint8_t> pascal_name(std::string_view name) {
    Bytes out{0};
    std::string_view rest = name;
    while (!rest.empty() && out.size() < 32) {
        char32_t c = 0;
        std::size_t len = 1;
        const bool ok = text::decode_utf8(rest, c, len);
        out.push_back(ok && c >= 0x20 && c <= 0x7E ? std::uint8_t(c) : std::uint8_t('_'));
        rest.remove_prefix(len);
    }
    // Set before the padding, which must not count as part of the name.
    out[0] = std::uint8_t(out.size() - 1);
    while (out.size() % 4 != 0) out.push_back(0);
    return out;
}

// Checks that each buffer has the size its rectangle implies, with products made in size_t so that
// they do not wrap at 32 bits. Pixels of folder entries go unchecked because write_layer_channels
// never reads them.
std::expected<void, PsdError> validate(const PsdDocument& doc) {
    if (doc.width == 0 || doc.height == 0) return std::unexpected(PsdError::invalid("empty canvas"));
    if (doc.width > kMaxSide || doc.height > kMaxSide)
        return std::unexpected(PsdError::too_large(
            fmt::format("{}\u00D7{} px exceeds the {} px PSD limit", doc.width, doc.height, kMaxSide)));
    if (doc.composite.size() != std::size_t(doc.width) * doc.height * 3)
        return std::unexpected(PsdError::invalid("composite is not width \u00D7 height \u00D7 3 bytes"));
    if (doc.layers.size() > kMaxLayers)
        return std::unexpected(PsdError::invalid(fmt::format("{} layers (max {})", doc.layers.size(), kMaxLayers)));
    for (const PsdLayer& layer : doc.layers) {
        if (layer.section == PsdSection::None) {
            if (layer.pixels.size() != std::size_t(layer.rect.width()) * layer.rect.height() * 4)
                return std::unexpected(PsdError::invalid(fmt::format("layer '{}' pixel buffer size", layer.name)));
            if (layer.mask &&
                layer.mask->pixels.size() != std::size_t(layer.mask->rect.width()) * layer.mask->rect.height())
                return std::unexpected(PsdError::invalid(fmt::format("layer '{}' mask buffer size", layer.name)));
        } else if (layer.mask) {
            return std::unexpected(PsdError::invalid(fmt::format("folder marker '{}' carries a mask", layer.name)));
        }
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, PsdError> resources_block(const PsdDocument& doc) {
    Bytes out;
    Bytes resolution;
    for (int axis = 0; axis < 2; ++axis) {
        // The resolution is a fixed-point number with 16 bits on either side of the point; the dpi
        // is whole, so the fraction is 0. The loop writes the horizontal and then the vertical
        // value.
        put_u16(resolution, std::uint16_t(doc.dpi));
        put_u16(resolution, 0);
        put_u16(resolution, 1);  // pixels per inch
        put_u16(resolution, 1);  // shown in inches
    }
    if (auto pushed = push_resource(out, 1005, resolution); !pushed) return std::unexpected(pushed.error());
    if (!doc.guides.empty()) {
        Bytes kept;
        std::uint32_t count = 0;
        for (const PsdGuide& guide : doc.guides) {
            const double limit = guide.direction == 0 ? doc.width : doc.height;
            // Guides off the canvas are dropped, those exactly on its edge kept. Written as a
            // negated condition, the test also drops NaN, for which both comparisons are false.
            if (!(guide.position >= 0 && guide.position <= limit)) continue;
            // Positions are stored in 1/32 of a pixel: 100.5 becomes 3216.
            const double scaled = std::round(guide.position * 32);
            put_u32(kept, std::uint32_t(std::clamp(scaled, 0.0, 4294967295.0)));
            kept.push_back(guide.direction);
            ++count;
        }
        Bytes grid;
        put_u32(grid, 1);
        put_u32(grid, 576);
        put_u32(grid, 576);
        // The count precedes the guides, so they are collected in `kept` first; it covers only
        // those that passed the test and may be 0.
        put_u32(grid, count);
        grid.insert(grid.end(), kept.begin(), kept.end());
        if (auto pushed = push_resource(out, 1032, grid); !pushed) return std::unexpected(pushed.error());
    }
    if (doc.copyright) {
        const std::array<std::uint8_t, 1> flag{1};
        if (auto pushed = push_resource(out, 1034, flag); !pushed) return std::unexpected(pushed.error());
    }
    if (!doc.icc_profile.empty()) {
        if (auto pushed = push_resource(out, 1039, doc.icc_profile); !pushed) return std::unexpected(pushed.error());
    }
    if (doc.xmp) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(doc.xmp->data());
        if (auto pushed = push_resource(out, 1060, std::span(data, doc.xmp->size())); !pushed)
            return std::unexpected(pushed.error());
    }
    return out;
}

std::expected<std::uint64_t, ExportError> write_psd_file(const OutputTarget& target, const PsdDocument& document) {
    auto file = create_output_file(target, {.mode = 0666});
    if (!file) return std::unexpected(std::move(file.error()));
    std::uint64_t size = 0;
    {
        Out out(*file);
        // Abandoning gives up the partly written output, so a failed export does not reach
        // commit().
        if (auto body = write_body(out, document); !body) {
            file->abandon();
            return std::unexpected(ExportError::psd(body.error()));
        }
        // write_body has flushed by now, so this is the number of bytes handed to the file.
        size = out.offset();
    }
    if (auto done = file->commit(); !done) return std::unexpected(ExportError::io(done.error()));
    return size;
}

}  // namespace folio_harbor::export_engine::psd
