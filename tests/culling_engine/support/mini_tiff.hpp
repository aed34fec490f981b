#pragma once

// MiniTiff: small TIFF structures built byte by byte for the container reader's tests, in
// either byte order: chains of directories (with loops and bad offsets), sub-directories,
// EXIF directories, texts, rationals and embedded JPEG previews; plus JPEGs from the
// project's encoder with an EXIF block put in front, and the usual camera file made of
// all of it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace folio_harbor::culling_engine::test {

using Bytes = std::vector<std::uint8_t>;

class MiniTiff {
public:
    explicit MiniTiff(bool little_endian = true) : little_endian_(little_endian) {}

    // A new directory; chained ones follow each other from the header's first offset.
    std::size_t add_ifd(bool chained = true);
    // A block of bytes placed after the directories.
    std::size_t add_blob(Bytes bytes);

    // Entries, in the order added (the file keeps that order).
    void ascii(std::size_t ifd, std::uint16_t tag, std::string_view text, std::optional<std::uint32_t> count = {});
    void short_value(std::size_t ifd, std::uint16_t tag, std::uint16_t value);
    void long_value(std::size_t ifd, std::uint16_t tag, std::uint32_t value, std::uint16_t type = 4);
    void rational(std::size_t ifd, std::uint16_t tag, std::uint32_t numerator, std::uint32_t denominator,
                  std::uint16_t type = 5);
    // An entry whose value is the offset of a directory or a blob.
    void ifd_pointer(std::size_t ifd, std::uint16_t tag, std::size_t target, std::uint16_t type = 4);
    void blob_pointer(std::size_t ifd, std::uint16_t tag, std::size_t blob, std::uint16_t type = 4);
    // SubIFDs (tag 330) naming the directories; one inline, several as an offset array.
    void sub_ifds(std::size_t ifd, const std::vector<std::size_t>& targets, std::uint16_t type = 4);
    // Any entry with its 4 raw value bytes given as a number in the file's order.
    void raw_entry(std::size_t ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value);

    // A JPEG preview: tags 513/514, or Compression 6 (or 7) with one strip.
    void jpeg_preview(std::size_t ifd, Bytes jpeg);
    void strip_preview(std::size_t ifd, Bytes jpeg, std::uint16_t compression = 6);

    // The next offset of a directory: another directory (a loop when earlier) or a number.
    void next_ifd(std::size_t ifd, std::size_t target);
    void next_offset(std::size_t ifd, std::uint32_t offset);
    // The entry count written in front of the entries (0 or 513 make it unreadable).
    void declared_count(std::size_t ifd, std::uint16_t count);

    [[nodiscard]] Bytes build() const;

private:
    enum class Kind { inline_bytes, data, ifd_offset, blob_offset, ifd_offsets, number };
    struct Entry {
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        Kind kind = Kind::number;
        Bytes bytes;                       // inline_bytes, data
        std::vector<std::size_t> targets;  // ifd_offset, blob_offset, ifd_offsets
        std::uint32_t number = 0;
    };
    struct Directory {
        bool chained = true;
        std::vector<Entry> entries;
        std::optional<std::size_t> next_ifd;
        std::optional<std::uint32_t> next_offset;
        std::optional<std::uint16_t> declared_count;
    };

    void put16(Bytes& out, std::uint16_t v) const;
    void put32(Bytes& out, std::uint32_t v) const;
    Bytes encode16(std::uint16_t v) const;
    Bytes encode32(std::uint32_t v) const;
    void add(std::size_t ifd, Entry entry) { ifds_.at(ifd).entries.push_back(std::move(entry)); }

    bool little_endian_;
    std::vector<Directory> ifds_;
    std::vector<Bytes> blobs_;
};

// A baseline JPEG of the size from the project's encoder (a gradient, so it is not flat).
[[nodiscard]] Bytes encoded_jpeg(std::uint32_t width, std::uint32_t height);
// The JPEG with the marker byte of its frame header replaced (C3: lossless).
[[nodiscard]] Bytes with_frame_marker(Bytes jpeg, std::uint8_t marker);
// The JPEG with an APP1 "Exif" block holding the TIFF bytes right after its start.
[[nodiscard]] Bytes with_exif(const Bytes& jpeg, const Bytes& tiff);
// The JPEG with an APP segment of `size` payload bytes (at most 65533) put first, `times` times.
[[nodiscard]] Bytes with_app_padding(const Bytes& jpeg, std::size_t size, std::size_t times);

// What a camera writes about a shot.
struct Shot {
    std::optional<std::string> date = "2024:06:01 14:03:07";
    std::optional<std::string> subseconds;
    std::optional<std::string> model = "Corvane R1";
    std::optional<std::string> make;
    std::optional<std::string> serial;
    std::optional<std::string> owner;
    std::optional<std::string> lens;
    std::uint16_t iso = 0;
    std::uint16_t focal_35mm = 0;
    std::optional<std::uint16_t> orientation;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> exposure;  // numerator, denominator
    std::optional<std::pair<std::uint32_t, std::uint32_t>> f_number;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> focal;
};

// IFD0 (Make, Model, Orientation, the EXIF pointer) and the EXIF directory of a shot.
// Returns IFD0's index; `tiff` may already hold directories.
std::size_t add_shot(MiniTiff& tiff, const Shot& shot);

// A TIFF-structured RAW as cameras write them: IFD0 with the shot, IFD1 with a small JPEG
// thumbnail, and SubIFDs with the larger previews (width x height each).
[[nodiscard]] Bytes camera_raw(const Shot& shot, std::pair<std::uint32_t, std::uint32_t> thumbnail,
                               const std::vector<std::pair<std::uint32_t, std::uint32_t>>& previews,
                               bool little_endian = true);
// An in-camera JPEG of the size with the shot's EXIF block.
[[nodiscard]] Bytes camera_jpeg(const Shot& shot, std::uint32_t width, std::uint32_t height);

void write_file(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace folio_harbor::culling_engine::test
