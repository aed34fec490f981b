#pragma once

// Camera files at byte level: the capture data (date and time, body serial, model, owner,
// ISO, 35 mm focal length, orientation) and the places and sizes of the JPEG previews of
// JPEG files (their EXIF block) and of TIFF-structured files (TIFF and the RAW formats
// built on TIFF directories). RAW data is never developed and pixel data never read.
//
// Everything reads by positioned reads on a descriptor the caller opened (through the
// file layer) and closes; no file position is moved. Nothing here fails: unreadable
// files, short reads, wrong magic numbers, bad counts and offsets past the end all end as
// absent values, empty texts or missing previews. Every read is bounded: a 256 KiB head,
// at most 8 chain directories and 8 sub-directories of at most 512 entries, texts of at
// most 64 bytes, and 256 KiB of each candidate preview.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folio_harbor::culling_engine::embedded {

// The head of a file that a container read looks at, and of each candidate preview.
inline constexpr std::size_t kHeadBytes = 262144;
// The most bytes any caller reads of one embedded preview (the length comes from the file).
inline constexpr std::uint64_t kMaxPreviewBytes = 128ull * 1024 * 1024;
// Most entries of one directory.
inline constexpr std::uint16_t kMaxIfdEntries = 512;

// One 12-byte directory entry; `value` keeps the value-or-offset field's bytes in file order.
struct IfdEntry {
    std::uint32_t count = 0;
    std::array<std::uint8_t, 4> value{};
    std::uint16_t tag = 0;
    std::uint16_t type = 0;

    friend bool operator==(const IfdEntry&, const IfdEntry&) = default;
};

// The value of an entry: a SHORT (type 3) from the first two bytes, any other type from
// all four, in the file's byte order.
[[nodiscard]] std::uint32_t entry_value(bool little_endian, const IfdEntry& entry);

struct Ifd {
    std::vector<IfdEntry> entries;  // in file order
    std::uint32_t next = 0;         // 0 when there is none or it could not be read

    // The first entry with the tag, or null.
    [[nodiscard]] const IfdEntry* find(std::uint16_t tag) const;
};

// An open TIFF structure; every offset inside it is relative to `base`.
struct Tiff {
    int fd = -1;
    std::uint64_t base = 0;
    bool little_endian = true;
    std::uint32_t first_ifd = 0;
    // The first bytes of the file when they were read already (reads inside them are served
    // from memory; a head shorter than kHeadBytes is the whole file); may be empty.
    std::span<const std::uint8_t> head;

    // None when the 8 bytes at base are not an "II*\0" or "MM\0*" header.
    [[nodiscard]] static std::optional<Tiff> open(int fd, std::uint64_t base, std::span<const std::uint8_t> head = {});
    // Up to `count` bytes at the absolute file offset into `out`; the number read.
    std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t count) const;
    // The directory at the offset: 1 to 512 entries, all of which must be readable.
    [[nodiscard]] std::optional<Ifd> ifd(std::uint64_t offset) const;
    // An ASCII entry of 1 to 64 bytes: up to the first NUL, Latin-1 to UTF-8, trimmed.
    [[nodiscard]] std::optional<std::string> ascii(const IfdEntry& entry) const;
    [[nodiscard]] std::uint32_t value(const IfdEntry& entry) const { return entry_value(little_endian, entry); }
    // A 16- or 32-bit number in the structure's byte order.
    [[nodiscard]] std::uint16_t u16(const std::uint8_t* bytes) const;
    [[nodiscard]] std::uint32_t u32(const std::uint8_t* bytes) const;
};

// A JPEG stream inside a container: absolute offset, length as the file states it, and the
// pixel size from its frame header.
struct EmbeddedJpeg {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const EmbeddedJpeg&, const EmbeddedJpeg&) = default;
};

struct JpegFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t marker = 0;  // 0xC0..0xCF

    friend bool operator==(const JpegFrame&, const JpegFrame&) = default;
};

struct CaptureInfo {
    // Seconds of the camera's date and time counted as if it were UTC, from 1970-01-01,
    // plus the sub-second fraction.
    std::optional<double> capture_time;
    std::optional<std::string> serial;        // never empty
    std::optional<std::string> model;         // never empty
    std::optional<std::string> owner;         // never empty
    std::optional<std::uint32_t> iso;         // never 0
    std::optional<std::uint32_t> focal_35mm;  // never 0
    bool has_subseconds = false;
    std::uint8_t orientation = 1;

    // The camera body key: 16 lower-case hexadecimal digits of the BLAKE3 hash of the
    // serial, else of the model and owner; none when all three are unknown.
    [[nodiscard]] std::optional<std::string> body() const;

    friend bool operator==(const CaptureInfo&, const CaptureInfo&) = default;
};

struct Container {
    CaptureInfo info;
    std::vector<EmbeddedJpeg> previews;  // ascending width; equal widths in the order found

    friend bool operator==(const Container&, const Container&) = default;
};

// The capture data and previews of a JPEG file (one preview: the file itself) or a
// TIFF-structured file; empty for anything else.
[[nodiscard]] Container read_container(int fd);
// The TIFF structure at base; none when there is no TIFF header there.
[[nodiscard]] std::optional<Container> read_tiff(int fd, std::uint64_t base, bool want_previews,
                                                 std::span<const std::uint8_t> head = {});
// The (offset, length) of a JPEG stream named by one directory's entries, relative to base.
[[nodiscard]] std::optional<std::pair<std::uint64_t, std::uint64_t>> ifd_jpeg(bool little_endian,
                                                                              std::span<const IfdEntry> entries);
// The stream when its frame header (in its first 256 KiB) is baseline, extended or
// progressive Huffman (C0, C1, C2).
[[nodiscard]] std::optional<EmbeddedJpeg> decodable_jpeg(int fd, std::uint64_t base, std::uint64_t offset,
                                                         std::uint64_t length, std::span<const std::uint8_t> head = {});

// The marker walk over a JPEG's bytes.
[[nodiscard]] std::optional<JpegFrame> jpeg_frame(std::span<const std::uint8_t> bytes);
// Where the EXIF block's TIFF header begins.
[[nodiscard]] std::optional<std::size_t> exif_offset(std::span<const std::uint8_t> bytes);
// Whether the bytes of a whole file are a JPEG that is not cut short.
[[nodiscard]] bool is_whole_jpeg(std::span<const std::uint8_t> bytes);
// Whether a camera JPEG may stand for its frame: whole, and decoding without damage as a
// JPEG-only frame's must (image_io::jpeg_decodes_whole). Analysis, delivery, selection files
// and the studio's pictures all judge a camera JPEG by this.
[[nodiscard]] bool is_sound_jpeg(std::span<const std::uint8_t> bytes);

// Seconds of an EXIF date-time text ("2024:06:01 14:03:07") counted as UTC, plus the
// fraction of an all-digit sub-second text; none when the text is not a real date and time.
[[nodiscard]] std::optional<double> capture_seconds(std::string_view date_time,
                                                    std::optional<std::string_view> subseconds);

// The JPEG with a 36-byte EXIF block carrying the orientation put first, when the
// orientation is 2..8 and the JPEG has no EXIF block; else the bytes unchanged.
[[nodiscard]] std::vector<std::uint8_t> with_orientation(std::vector<std::uint8_t> jpeg, std::uint8_t orientation);

// Up to `count` bytes from the offset; fewer at the end of the file or after a failed read.
[[nodiscard]] std::vector<std::uint8_t> read_up_to(int fd, std::uint64_t offset, std::uint64_t count);

// The bytes of an embedded preview: none when its stated length is outside 1..128 MiB;
// otherwise at most min(length, file size), checked before anything is allocated.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read_preview(int fd, const EmbeddedJpeg& preview);

}  // namespace folio_harbor::culling_engine::embedded
