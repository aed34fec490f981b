#pragma once

// Bounds-checked reading of sfnt font files (TrueType, OpenType and their collections): table
// lookup, the name table and the OS/2 fields the catalog needs, and cutting one face out of a
// collection. Font files from the system are untrusted: every offset and length is checked
// against the file before it is read, and anything that does not fit gives nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folio_harbor::text_engine::sfnt {

[[nodiscard]] constexpr std::uint32_t tag(const char (&t)[5]) {
    return (std::uint32_t(std::uint8_t(t[0])) << 24) | (std::uint32_t(std::uint8_t(t[1])) << 16) |
           (std::uint32_t(std::uint8_t(t[2])) << 8) | std::uint32_t(std::uint8_t(t[3]));
}

// No collection holds more faces than this; the rest of a larger count is not read.
inline constexpr std::uint32_t kMaxFacesPerFile = 1024;

// The number of faces in the file: a collection's font count, bounded by the offsets its
// header holds within the file and by kMaxFacesPerFile; 1 for a plain font file whose
// offset table fits, 0 for anything else.
[[nodiscard]] std::uint32_t face_count(std::string_view file);

// The bytes of one table of the face at `face_index`, or nothing when the face, its table
// directory or the table does not lie inside the file.
[[nodiscard]] std::optional<std::string_view> find_table(std::string_view file, std::uint32_t face_index,
                                                         std::uint32_t table_tag);

struct NameRecord {
    std::uint16_t platform = 0;
    std::uint16_t encoding = 0;
    std::uint16_t language = 0;
    std::uint16_t name_id = 0;
    std::string_view bytes;  // inside the file
};

// The name table's records in order; the walk ends early at a record whose platform is above
// 4, and a record whose string lies outside the table is left out.
[[nodiscard]] std::vector<NameRecord> name_records(std::string_view name_table);

// UTF-16BE text of a record (platform 0, or platform 3 with encoding 0 or 1), as UTF-8; nothing
// for other encodings or broken surrogates.
[[nodiscard]] std::optional<std::string> decode_name(const NameRecord& record);

// A record in US English: Windows language 0x0409, or Macintosh Roman English.
[[nodiscard]] bool is_us_english(const NameRecord& record);

// The face's family name as the catalog reads it: name ID `name_id` records, trimmed; a US
// English record wins at once, otherwise the first acceptable one. Records that do not decode
// are taken only when all their bytes are ASCII.
[[nodiscard]] std::optional<std::string> family_name(std::string_view file, std::uint32_t face_index,
                                                     std::uint16_t name_id = 1);

struct Os2 {
    std::uint16_t version = 0;
    std::uint16_t weight_class = 400;
    std::optional<std::uint16_t> fs_type;  // present when the table has at least 10 bytes
    std::uint16_t fs_selection = 0;
};
// The OS/2 fields of the face, or nothing without an OS/2 table.
[[nodiscard]] std::optional<Os2> os2(std::string_view file, std::uint32_t face_index);

// Whether fsType permits embedding: neither bit 1 (restricted licence) nor bit 9 (bitmap only).
[[nodiscard]] constexpr bool fs_type_permits_embedding(std::uint16_t fs_type) { return (fs_type & 0x0202) == 0; }

// A standalone font file holding just the face at `face_index`: the whole file for a plain
// font file at index 0; for a collection a new header, table records with new offsets and the
// tables' bytes each padded to 4 bytes. Checksums are copied as stored.
[[nodiscard]] std::optional<std::string> standalone_face(std::string_view file, std::uint32_t face_index);

}  // namespace folio_harbor::text_engine::sfnt
