#pragma once

// Photo metadata through Exiv2: the Exif, TIFF and XMP facts the readers need, and the
// rewriting of a JPEG's metadata (copying a source's, taking the location out, setting the
// orientation) without touching its compressed pixels.
//
// Exiv2 is set up once, on first use: BMFF files (HEIC, CR3) enabled, and the XMP toolkit
// initialised with a lock. Exiv2's tables of XMP namespaces are the whole process's and
// change with every packet it decodes; threads decoding at once lose properties, so each use
// of Exiv2 holds one lock, and XMP values (rating, label, orientation) are never taken from
// Exiv2's keys but read from the packet by the program's XMP reading (xmp_packet.hpp). Exiv2
// reports failures by exceptions; they are caught here and read as nothing found.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/fs/read.hpp"

namespace folio_harbor::image_io::metadata {

// Texts exactly as stored (cut at a NUL), numbers as read; absent when missing or of
// another form.
struct Facts {
    std::optional<std::string> tiff_date_time;        // Exif.Image.DateTime
    std::optional<std::string> date_time_original;    // Exif.Photo.DateTimeOriginal
    std::optional<std::string> subsec_time_original;  // Exif.Photo.SubSecTimeOriginal
    std::optional<std::string> offset_time_original;  // Exif.Photo.OffsetTimeOriginal
    std::optional<std::string> make;                  // Exif.Image.Make
    std::optional<std::string> model;                 // Exif.Image.Model
    std::optional<std::string> body_serial_number;    // Exif.Photo.BodySerialNumber
    std::optional<std::string> owner_name;            // Exif.Photo.CameraOwnerName
    std::optional<std::int64_t> iso;                  // first of Exif.Photo.ISOSpeedRatings
    std::optional<std::int64_t> focal_length_35mm;    // Exif.Photo.FocalLengthIn35mmFilm
    std::optional<std::int64_t> orientation;          // Exif.Image.Orientation, else Xmp.tiff.Orientation
    std::optional<std::int64_t> pixel_width;          // the container's pixel size as Exiv2 reads it
    std::optional<std::int64_t> pixel_height;
};

// None when Exiv2 cannot read the file or bytes as an image, or when a PNG or WebP chunk
// claims to run past the file's end (Exiv2 would size its buffer by the claim).
[[nodiscard]] std::optional<Facts> read_facts(std::span<const std::uint8_t> file);
// Through a descriptor the file layer opened, which every read and map of Exiv2 then uses;
// `path` only names it in Exiv2's errors.
[[nodiscard]] std::optional<Facts> read_facts(const platform::fs::OpenedFile& file, const std::filesystem::path& path);
// Opens the path through the file layer (a regular file only, never waiting on a FIFO).
[[nodiscard]] std::optional<Facts> read_facts(const std::filesystem::path& path);

// XMP text values by key ("Xmp.xmp.Rating"); none where the key is missing.
struct XmpValues {
    std::optional<std::string> rating;
    std::optional<std::string> label;
};
// From an XMP packet (a sidecar's bytes), through the program's XMP reading alone.
[[nodiscard]] std::optional<XmpValues> xmp_values_of_packet(std::string_view packet);
// From the XMP embedded in an image file; none when there is none or the file is no image.
// The same three sources as read_facts.
[[nodiscard]] std::optional<XmpValues> embedded_xmp_values(std::span<const std::uint8_t> file);
[[nodiscard]] std::optional<XmpValues> embedded_xmp_values(const platform::fs::OpenedFile& file,
                                                           const std::filesystem::path& path);
[[nodiscard]] std::optional<XmpValues> embedded_xmp_values(const std::filesystem::path& path);

enum class GpsPolicy { Keep, Remove };

struct CopyOptions {
    GpsPolicy gps = GpsPolicy::Remove;
    // Written to Exif and, where the XMP carries one, to XMP tiff:Orientation.
    std::optional<std::uint16_t> orientation;
    // The new pixel size, written where the source's Exif or XMP carries one.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pixel_size;
};

// The JPEG with the Exif, IPTC and XMP of the source file (any format Exiv2 reads), edited
// by the options. An error text when Exiv2 fails on either side.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> copy_metadata_into_jpeg(
    std::span<const std::uint8_t> jpeg, std::span<const std::uint8_t> source, const CopyOptions& options);

// The JPEG with its metadata rewritten (Exif GPS and XMP exif:GPS* removed), pixels as they
// were. "unreadable image" when the bytes are no image Exiv2 reads.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> jpeg_without_gps(
    std::span<const std::uint8_t> jpeg);

// The JPEG with an Exif block holding only the orientation.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> jpeg_with_orientation(
    std::span<const std::uint8_t> jpeg, std::uint16_t orientation);

}  // namespace folio_harbor::image_io::metadata
