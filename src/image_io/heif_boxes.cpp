/*
 * Walks the nested boxes of a HEIF file in memory and pulls out canvas sizes and the HEVC chroma
 * format. next_box cuts one box after another off a span, and Reader takes fields from a payload,
 * so a bad length ends in a failure instead of a read out of bounds. The canvas search first
 * collects item types, locations and the idat payload from the meta box, then matches them and
 * reads each size from the item's own first bytes. The chroma search goes down its own box path.
 * Spans point into the caller's bytes, which must stay alive during the call.
 */
#include "image_io/heif_boxes.hpp"

#include <algorithm>

namespace folio_harbor::image_io::heif_boxes {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Packs a name as a big-endian box type: "meta" gives 0x6D657461. The step through uint8_t keeps a
// negative char from spreading its sign bits.
constexpr std::uint32_t fourcc(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// Big-endian fields read from a span; a read past the end leaves `ok` false and gives 0.
struct Reader {
    Bytes data;
    std::size_t pos = 0;
    // Never set back to true, so a caller can read several fields and test once at the end.
    bool ok = true;

    std::uint64_t read(std::size_t bytes) {
        // The pos test comes first, because data.size() - pos would wrap if pos were past the end.
        // Callers may start a Reader with such a pos.
        if (!ok || pos > data.size() || bytes > data.size() - pos) {
            ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        // The first byte ends up highest: 01 02 gives 258. Zero bytes give 0 and leave ok as it
        // was.
        for (std::size_t i = 0; i < bytes; ++i) value = value << 8 | data[pos + i];
        pos += bytes;
        return value;
    }
    std::uint32_t u8() { return std::uint32_t(read(1)); }
    std::uint32_t u16() { return std::uint32_t(read(2)); }
    std::uint32_t u32() { return std::uint32_t(read(4)); }
    // Sizes of 0, 4 or 8 bytes, as iloc allows; anything else is a damaged box.
    std::uint64_t sized(unsigned bytes) {
        if (bytes != 0 && bytes != 4 && bytes != 8) ok = false;
        return read(bytes);
    }
};

struct Box {
    std::uint32_t type = 0;
    Bytes payload;
};

// The next box of `rest`, which moves past it; false at the end or on a size that does not fit.
bool next_box(Bytes& rest, Box& box, bool& damaged) {
    if (rest.empty()) return false;
    Reader reader{rest};
    std::uint64_t size = reader.u32();
    box.type = reader.u32();
    std::size_t header = 8;
    // A size of 1 means the real size follows the type as 64 bits, making the header 16 bytes; a
    // size of 0 means the box runs to the end of its parent.
    if (reader.ok && size == 1) {
        size = reader.read(8);
        header = 16;
    } else if (reader.ok && size == 0) {
        size = rest.size();
    }
    // The size counts the header too, so 24 leaves 16 bytes of payload and 8 leaves none. A size
    // below the header would wrap the subtraction below, and rejecting it also ensures that each
    // step shortens rest.
    if (!reader.ok || size < header || size > rest.size()) {
        damaged = true;
        return false;
    }
    box.payload = rest.subspan(header, std::size_t(size) - header);
    rest = rest.subspan(std::size_t(size));
    return true;
}

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct Location {
    std::uint32_t item = 0;
    unsigned method = 0;
    std::vector<Extent> extents;
};

bool read_iloc(Bytes payload, std::vector<Location>& out) {
    Reader r{payload};
    const unsigned version = r.u8();
    r.read(3);
    const unsigned sizes = r.u8();
    const unsigned more = r.u8();
    // Each nibble is a field width in bytes: 0x44 means 4-byte offsets and 4-byte lengths. The low
    // nibble of the next byte is an index width only in versions 1 and 2.
    const unsigned offset_size = sizes >> 4, length_size = sizes & 15, base_size = more >> 4;
    const unsigned index_size = (version == 1 || version == 2) ? (more & 15) : 0;
    if (version > 2) return false;
    const std::uint32_t count = version < 2 ? r.u16() : r.u32();
    for (std::uint32_t i = 0; i < count && r.ok; ++i) {
        Location location;
        location.item = version < 2 ? r.u16() : r.u32();
        if (version == 1 || version == 2) location.method = r.u16() & 15;
        r.u16();  // data reference index
        const std::uint64_t base = r.sized(base_size);
        const unsigned extents = r.u16();
        for (unsigned e = 0; e < extents && r.ok; ++e) {
            if (index_size > 0) r.sized(index_size);
            const std::uint64_t offset = r.sized(offset_size);
            const std::uint64_t length = r.sized(length_size);
            // base + offset must not wrap round, or a huge offset would come out as a small one
            // that passes the range check in item_head.
            if (offset > UINT64_MAX - base) return false;
            location.extents.push_back({base + offset, length});
        }
        out.push_back(std::move(location));
    }
    return r.ok;
}

// The first `want` bytes of an item's data, gathered over its extents.
std::optional<std::vector<std::uint8_t>> item_head(const Location& location, Bytes file, Bytes idat, std::size_t want) {
    // Method 0 counts offsets from the start of the file and method 1 from the idat payload. Other
    // methods are refused.
    if (location.method > 1) return std::nullopt;
    const Bytes source = location.method == 0 ? file : idat;
    std::vector<std::uint8_t> head;
    for (const Extent& extent : location.extents) {
        if (head.size() >= want) break;
        if (extent.offset > source.size()) return std::nullopt;
        const std::uint64_t available = source.size() - extent.offset;
        // A length of 0 means the rest of the source. The whole extent has to fit, even when only
        // its first bytes are taken.
        const std::uint64_t length = extent.length == 0 ? available : extent.length;
        if (length > available) return std::nullopt;
        const std::size_t take = std::size_t(std::min<std::uint64_t>(length, want - head.size()));
        head.insert(head.end(), source.begin() + std::ptrdiff_t(extent.offset),
                    source.begin() + std::ptrdiff_t(extent.offset + take));
    }
    return head;
}

}  // namespace

std::optional<std::vector<CanvasSize>> derived_canvas_sizes(Bytes file) {
    constexpr std::uint32_t kGrid = fourcc("grid"), kOverlay = fourcc("iovl");
    Bytes rest = file;
    Box box;
    // Shared by the walks below and never cleared, so a broken entry inside iinf still fails the
    // call at the check after the loop.
    bool damaged = false;
    Bytes meta;
    bool found = false;
    while (!found && next_box(rest, box, damaged))
        if (box.type == fourcc("meta")) {
            meta = box.payload;
            found = true;
        }
    if (!found) return damaged ? std::nullopt : std::optional<std::vector<CanvasSize>>(std::vector<CanvasSize>{});
    // meta is a full box: four bytes of version and flags come before its children.
    if (meta.size() < 4) return std::nullopt;

    struct Derived {
        std::uint32_t item;
        std::uint32_t type;
    };
    // The child boxes may come in any order, so types and locations are gathered first and matched
    // after the walk.
    std::vector<Derived> derived;
    std::vector<Location> locations;
    Bytes idat;
    Bytes children = meta.subspan(4);
    while (next_box(children, box, damaged)) {
        if (box.type == fourcc("iinf")) {
            Reader r{box.payload};
            const unsigned version = r.u8();
            r.read(3);
            r.read(version == 0 ? 2 : 4);  // entry count; the boxes themselves are walked
            if (!r.ok) return std::nullopt;
            Bytes entries = box.payload.subspan(r.pos);
            Box entry;
            while (next_box(entries, entry, damaged)) {
                if (entry.type != fourcc("infe")) continue;
                Reader e{entry.payload};
                const unsigned infe_version = e.u8();
                e.read(3);
                if (infe_version < 2) continue;  // no item type before version 2
                // Version 2 has 16-bit item numbers, later ones 32-bit. A wrong width here would
                // shift the type that follows.
                const std::uint32_t item = infe_version == 2 ? e.u16() : e.u32();
                e.u16();  // protection index
                const std::uint32_t type = e.u32();
                if (!e.ok) return std::nullopt;
                if (type == kGrid || type == kOverlay) derived.push_back({item, type});
            }
        } else if (box.type == fourcc("iloc")) {
            if (!read_iloc(box.payload, locations)) return std::nullopt;
        } else if (box.type == fourcc("idat")) {
            idat = box.payload;
        }
    }
    if (damaged) return std::nullopt;

    std::vector<CanvasSize> sizes;
    for (const Derived& item : derived) {
        const auto location =
            std::find_if(locations.begin(), locations.end(), [&](const Location& l) { return l.item == item.item; });
        // An item without a location fails the whole call, since leaving it out would hide a
        // canvas from the caller.
        if (location == locations.end()) return std::nullopt;
        // grid: version, flags, rows - 1, columns - 1, then the size; overlay: version, flags,
        // four 16-bit fill values, then the size. Bit 0 of the flags makes the size 32-bit.
        const std::size_t skip = item.type == kGrid ? 4 : 10;
        const auto head = item_head(*location, file, idat, skip + 8);
        if (!head || head->size() < 2) return std::nullopt;
        // The head may be shorter than asked for. A grid with 16-bit sizes needs only 8 of the 12
        // bytes, while a wide one of 8 bytes fails on its height.
        Reader r{*head, skip};
        const bool wide = ((*head)[1] & 1) != 0;
        CanvasSize size;
        size.width = wide ? r.u32() : r.u16();
        size.height = wide ? r.u32() : r.u16();
        if (!r.ok) return std::nullopt;
        sizes.push_back(size);
    }
    return sizes;
}

std::optional<unsigned> hevc_chroma_format(Bytes file) {
    // The boxes on the way down: meta (a full box) > iprp > ipco > hvcC.
    const auto child = [](Bytes within, std::uint32_t type) -> std::optional<Bytes> {
        // Gives the first box of the type; damage before it looks the same as its absence.
        Box box;
        bool damaged = false;
        while (next_box(within, box, damaged))
            if (box.type == type) return box.payload;
        return std::nullopt;
    };
    const auto meta = child(file, fourcc("meta"));
    if (!meta || meta->size() < 4) return std::nullopt;
    const auto iprp = child(meta->subspan(4), fourcc("iprp"));
    if (!iprp) return std::nullopt;
    auto properties = child(*iprp, fourcc("ipco"));
    if (!properties) return std::nullopt;
    std::optional<unsigned> format;
    Box box;
    bool damaged = false;
    while (next_box(*properties, box, damaged)) {
        if (box.type != fourcc("hvcC")) continue;
        // configurationVersion, the profile, tier and level (12 bytes), the segmentation (2) and
        // parallelism (1) fields, then the chroma format in the low two bits.
        if (box.payload.size() < 17) return std::nullopt;
        // The fields before it take 1 + 12 + 2 + 1 = 16 bytes, hence index 16. The upper bits are
        // masked off: 0xFD gives 1, which is 4:2:0.
        const unsigned chroma = box.payload[16] & 3U;
        if (format && *format != chroma) return std::nullopt;
        format = chroma;
    }
    // A broken list could hide a configuration that differs, so a format found before the damage
    // is not returned.
    if (damaged) return std::nullopt;
    return format;
}

}  // namespace folio_harbor::image_io::heif_boxes
