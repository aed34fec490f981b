/*
 * Reads the few parts of TrueType, OpenType and collection files that the font code needs: table
 * lookup, names and OS/2 values. offset_table finds where a face's directory starts, find_table
 * walks that directory, and name_records, family_name and os2 work on the view it returns. Views
 * point into the caller's bytes and are valid only as long as those are. Numbers are big-endian,
 * and offsets and lengths taken from the file go through fits before they are used.
 * standalone_face is the one writer: it copies a single face out of a collection into a file of
 * its own.
 */
#include "text_engine/sfnt.hpp"

#include <algorithm>
#include <bit>

#include "text/white_space.hpp"

namespace folio_harbor::text_engine::sfnt {

namespace {

constexpr std::uint32_t kCollectionTag = tag("ttcf");

// Does no bounds check, so the caller must know that two bytes are there. The casts to unsigned
// keep a byte of 0x80 or more from being sign-extended into the upper bits.
std::uint16_t u16(std::string_view data, std::size_t at) {
    return std::uint16_t((std::uint8_t(data[at]) << 8) | std::uint8_t(data[at + 1]));
}
std::uint32_t u32(std::string_view data, std::size_t at) {
    return (std::uint32_t(u16(data, at)) << 16) | u16(data, at + 2);
}
// Subtracting after the first test cannot wrap, whereas offset + length could for huge values.
bool fits(std::string_view data, std::uint64_t offset, std::uint64_t length) {
    return offset <= data.size() && length <= data.size() - offset;
}
void put16(std::string& out, std::uint32_t v) {
    out.push_back(char((v >> 8) & 0xFF));
    out.push_back(char(v & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

// The offset of the face's offset table, which then holds at least its 12-byte header. A
// face of a collection that says it is a collection itself is no face.
std::optional<std::uint32_t> offset_table(std::string_view file, std::uint32_t face_index) {
    if (file.size() < 4) return std::nullopt;
    if (u32(file, 0) != kCollectionTag) {
        // A plain font file has one face, at slot 0, and its directory starts at the first byte.
        if (face_index != 0 || !fits(file, 0, 12)) return std::nullopt;
        return 0u;
    }
    if (!fits(file, 0, 12) || face_index >= u32(file, 8)) return std::nullopt;
    // Computed in 64 bits, since a large face index times 4 would wrap in 32.
    const std::uint64_t entry = 12 + std::uint64_t(face_index) * 4;
    if (!fits(file, entry, 4)) return std::nullopt;
    const std::uint32_t at = u32(file, entry);
    if (!fits(file, at, 12) || u32(file, at) == kCollectionTag) return std::nullopt;
    return at;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::uint32_t face_count(std::string_view file) {
    if (file.size() < 4) return 0;
    if (u32(file, 0) == kCollectionTag) {
        if (!fits(file, 0, 12)) return 0;
        // A header that claims more faces than it has offsets for is believed only as far
        // as the file goes.
        const std::uint64_t offsets = (file.size() - 12) / 4;
        // A 20-byte file that claims 5 faces has room for (20 - 12) / 4 = 2 offsets, so it counts
        // as 2. The faces themselves are not checked here; load_source skips those that do not
        // load.
        return std::uint32_t(std::min<std::uint64_t>({u32(file, 8), offsets, kMaxFacesPerFile}));
    }
    return fits(file, 0, 12) ? 1 : 0;
}

std::optional<std::string_view> find_table(std::string_view file, std::uint32_t face_index, std::uint32_t table_tag) {
    const auto at = offset_table(file, face_index);
    if (!at) return std::nullopt;
    const std::uint16_t count = u16(file, *at + 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Directory entries are 16 bytes after a 12-byte header: tag, checksum, offset, length.
        const std::uint64_t record = std::uint64_t(*at) + 12 + std::uint64_t(i) * 16;
        if (!fits(file, record, 16)) return std::nullopt;
        if (u32(file, record) != table_tag) continue;
        const std::uint32_t offset = u32(file, record + 8);
        const std::uint32_t length = u32(file, record + 12);
        if (!fits(file, offset, length)) return std::nullopt;
        // Table offsets count from the start of the file, even in a collection, so the face's own
        // position is not added.
        return file.substr(offset, length);
    }
    return std::nullopt;
}

std::vector<NameRecord> name_records(std::string_view table) {
    std::vector<NameRecord> records;
    if (table.size() < 6) return records;
    const std::uint16_t count = u16(table, 2);
    const std::uint16_t storage = u16(table, 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = 6 + std::uint64_t(i) * 12;
        // Later records would lie even further out, so the walk ends here, whereas a record whose
        // text is out of range is skipped alone.
        if (!fits(table, at, 12)) break;
        NameRecord record{u16(table, at), u16(table, at + 2), u16(table, at + 4), u16(table, at + 6), {}};
        if (record.platform > 4) break;
        const std::uint64_t offset = std::uint64_t(storage) + u16(table, at + 10);
        const std::uint16_t length = u16(table, at + 8);
        if (!fits(table, offset, length)) continue;
        record.bytes = table.substr(offset, length);
        records.push_back(record);
    }
    return records;
}

std::optional<std::string> decode_name(const NameRecord& record) {
    // Platform 0 is Unicode and platform 3 is Windows, whose encodings 0 and 1 are UTF-16 as well.
    // Other records give nothing, and family_name then tries them as ASCII.
    const bool utf16 = record.platform == 0 || (record.platform == 3 && record.encoding <= 1);
    if (!utf16 || record.bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < record.bytes.size(); i += 2) {
        char32_t c = u16(record.bytes, i);
        if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= record.bytes.size()) return std::nullopt;
            const char32_t low = u16(record.bytes, i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra step of i then passes over the low half.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        append_utf8(out, c);
    }
    return out;
}

bool is_us_english(const NameRecord& record) {
    // 0x0409 is the Windows language id for US English; on the Macintosh platform, encoding 0 is
    // Roman and language 0 is English.
    return (record.platform == 3 && record.language == 0x0409) ||
           (record.platform == 1 && record.encoding == 0 && record.language == 0);
}

// A US English record wins as soon as it is met; otherwise the first usable name in table order is
// returned. Names that are blank after trimming do not count.
std::optional<std::string> family_name(std::string_view file, std::uint32_t face_index, std::uint16_t name_id) {
    const auto table = find_table(file, face_index, tag("name"));
    if (!table) return std::nullopt;
    std::optional<std::string> first;
    for (const NameRecord& record : name_records(*table)) {
        if (record.name_id != name_id) continue;
        std::optional<std::string> decoded = decode_name(record);
        if (!decoded) {
            // Bytes below 0x80 mean the same in Mac Roman as in UTF-8, so such a name can be taken
            // as it stands; anything else would need a conversion table.
            bool ascii = true;
            for (char c : record.bytes) ascii = ascii && std::uint8_t(c) < 0x80;
            if (!ascii) continue;
            decoded = std::string(record.bytes);
        }
        const std::string_view trimmed = text::trim_white_space(*decoded);
        if (trimmed.empty()) continue;
        if (is_us_english(record)) return std::string(trimmed);
        if (!first) first = std::string(trimmed);
    }
    return first;
}

std::optional<Os2> os2(std::string_view file, std::uint32_t face_index) {
    const auto table = find_table(file, face_index, tag("OS/2"));
    if (!table) return std::nullopt;
    Os2 out;
    // Each field is read only if the table reaches it, so a short table leaves the rest at their
    // defaults instead of failing.
    if (table->size() >= 2) out.version = u16(*table, 0);
    if (table->size() >= 6) out.weight_class = u16(*table, 4);
    if (table->size() >= 10) out.fs_type = u16(*table, 8);
    if (table->size() >= 64) out.fs_selection = u16(*table, 62);
    return out;
}

std::optional<std::string> standalone_face(std::string_view file, std::uint32_t face_index) {
    if (file.size() < 4) return std::nullopt;
    if (u32(file, 0) != kCollectionTag) {
        if (face_index != 0) return std::nullopt;
        return std::string(file);
    }
    if (file.size() < 12 || face_index >= u32(file, 8)) return std::nullopt;
    const std::uint64_t entry = 12 + std::uint64_t(face_index) * 4;
    if (!fits(file, entry, 4)) return std::nullopt;
    const std::uint32_t at = u32(file, entry);
    if (!fits(file, at, 6) || u32(file, at) == kCollectionTag) return std::nullopt;
    const std::uint16_t count = u16(file, at + 4);
    // The header wants the largest power of two not above the table count: 10 tables give selector
    // 3, range 16 * 8 = 128 and a remainder of 160 - 128 = 32.
    const std::uint32_t selector = count == 0 ? 0 : std::uint32_t(std::bit_width(unsigned(count)) - 1);
    const std::uint32_t range = 16u << selector;
    std::string head;
    head.append(file.substr(at, 4));
    put16(head, count);
    put16(head, range);
    put16(head, selector);
    put16(head, std::uint32_t(count) * 16 - range);
    std::string data;
    // Table data follows the header and the whole directory, so 10 tables put the first at 12 +
    // 160 = 172.
    const std::uint32_t data_start = 12 + 16 * std::uint32_t(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t record = std::uint64_t(at) + 12 + std::uint64_t(i) * 16;
        if (!fits(file, record, 16)) return std::nullopt;
        const std::uint32_t offset = u32(file, record + 8);
        const std::uint32_t length = u32(file, record + 12);
        if (!fits(file, offset, length)) return std::nullopt;
        head.append(file.substr(record, 8));  // tag and checksum
        // Offsets must be rewritten because the tables move; the length stays the unpadded one.
        // With data starting at 172, a 50-byte table is padded to 52 and the next begins at 224.
        put32(head, data_start + std::uint32_t(data.size()));
        put32(head, length);
        data.append(file.substr(offset, length));
        data.append((4 - data.size() % 4) % 4, '\0');
    }
    return head + data;
}

}  // namespace folio_harbor::text_engine::sfnt
