/*
 * Packs the files in one pass over the input, growing two strings side by side: the archive takes
 * each local header, name and data, while the directory collects the matching central entries. The
 * directory is appended last, followed by the end record that tells a reader where it starts.
 */
#include "diagnostics/zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace folio_harbor::diagnostics::zip {
namespace {

constexpr std::uint16_t kVersion = 20;
constexpr std::uint16_t kUtf8Names = 0x0800;
// Packed as years since 1980, month and day: 0, 1 and 1 give (1 << 5) + 1 = 0x21.
constexpr std::uint16_t kDate1980 = 0x0021;  // 1 January 1980; the time field stays 0

// Writes the low byte first whatever the host's byte order, as zip requires; 0x04034b50 comes out
// as 50 4b 03 04.
void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::uint32_t crc_of(const std::string& data) {
    // This call yields zlib's starting value, which is also the result for empty data.
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes a 32-bit length; feed large data in pieces.
    std::size_t done = 0;
    while (done < data.size()) {
        const std::size_t piece = std::min<std::size_t>(data.size() - done, 1U << 30);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + done), static_cast<uInt>(piece));
        done += piece;
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace

std::string zip_stored(const std::vector<ZipFile>& files) {
    std::string archive;
    std::string directory;
    for (const auto& file : files) {
        const auto crc = crc_of(file.bytes);
        const auto size = static_cast<std::uint32_t>(file.bytes.size());
        const auto name_length = static_cast<std::uint32_t>(file.name.size());
        // Must be read before the header is appended, as the directory points at the header's
        // first byte. After one file with a 5-byte name and 10 bytes of data, the next offset is
        // 30 + 5 + 10 = 45.
        const auto offset = static_cast<std::uint32_t>(archive.size());

        put32(archive, 0x04034b50);
        put16(archive, kVersion);
        put16(archive, kUtf8Names);
        put16(archive, 0);  // stored
        put16(archive, 0);  // time
        put16(archive, kDate1980);
        put32(archive, crc);
        // Compressed and uncompressed size, equal because the data is stored.
        put32(archive, size);
        put32(archive, size);
        put16(archive, name_length);
        put16(archive, 0);  // extra field
        archive += file.name;
        archive += file.bytes;

        put32(directory, 0x02014b50);
        put16(directory, kVersion);  // made by
        put16(directory, kVersion);  // needed to extract
        put16(directory, kUtf8Names);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, kDate1980);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, name_length);
        put16(directory, 0);  // extra field
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk number
        put16(directory, 0);  // internal attributes
        put32(directory, 0);  // external attributes
        put32(directory, offset);
        directory += file.name;
    }
    // Taken before the directory is appended, while the archive's size is still the directory's
    // start.
    const auto directory_offset = static_cast<std::uint32_t>(archive.size());
    const auto count = static_cast<std::uint32_t>(files.size());
    archive += directory;
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    // Entries on this disk and entries in total, the same for a single-part archive.
    put16(archive, count);
    put16(archive, count);
    put32(archive, static_cast<std::uint32_t>(directory.size()));
    put32(archive, directory_offset);
    put16(archive, 0);
    return archive;
}

}  // namespace folio_harbor::diagnostics::zip
