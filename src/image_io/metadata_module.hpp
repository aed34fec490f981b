#pragma once

// The metadata module: Exiv2 and what it needs, in corvane-metadata.so, opened the first time a
// photo's metadata is read or written (see module_loader.hpp). Exiv2 alone costs every process
// start a couple of milliseconds of loading and static tables, and most commands never read a
// tag. The module is built from the same sources and toolchain as the program, so the table
// passes standard types; metadata.hpp is the program's side.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image_io/metadata.hpp"

namespace folio_harbor::image_io {

inline constexpr std::string_view kMetadataModuleFile = "corvane-metadata.so";
inline constexpr std::string_view kMetadataModuleEntry = "corvane_metadata_table";
inline constexpr std::uint32_t kMetadataTableVersion = 1;

struct MetadataTable {
    using Bytes = std::span<const std::uint8_t>;
    using Copy = std::expected<std::vector<std::uint8_t>, std::string>;
    std::uint32_t version = kMetadataTableVersion;
    std::size_t size = sizeof(MetadataTable);
    std::optional<metadata::Facts> (*read_facts)(Bytes file) = nullptr;
    std::optional<metadata::Facts> (*read_facts_of_file)(int fd, std::uint64_t size, const std::string& path) = nullptr;
    std::optional<metadata::XmpValues> (*xmp_values_of_packet)(std::string_view packet) = nullptr;
    std::optional<metadata::XmpValues> (*embedded_xmp_values)(Bytes file) = nullptr;
    std::optional<metadata::XmpValues> (*embedded_xmp_values_of_file)(int fd, std::uint64_t size,
                                                                      const std::string& path) = nullptr;
    Copy (*copy_metadata_into_jpeg)(Bytes jpeg, Bytes source, const metadata::CopyOptions& options) = nullptr;
    Copy (*jpeg_without_gps)(Bytes jpeg) = nullptr;
    Copy (*jpeg_with_orientation)(Bytes jpeg, std::uint16_t orientation) = nullptr;
};

// The module's table, opened once; the error names the module and why it failed.
[[nodiscard]] std::expected<const MetadataTable*, std::string> metadata_table();

namespace metadata_parts {
// The module's side, defined only in the module's sources.
std::optional<metadata::Facts> read_facts(std::span<const std::uint8_t> file);
std::optional<metadata::Facts> read_facts_of_file(int fd, std::uint64_t size, const std::string& path);
std::optional<metadata::XmpValues> xmp_values_of_packet(std::string_view packet);
std::optional<metadata::XmpValues> embedded_xmp_values(std::span<const std::uint8_t> file);
std::optional<metadata::XmpValues> embedded_xmp_values_of_file(int fd, std::uint64_t size, const std::string& path);
std::expected<std::vector<std::uint8_t>, std::string> copy_metadata_into_jpeg(std::span<const std::uint8_t> jpeg,
                                                                              std::span<const std::uint8_t> source,
                                                                              const metadata::CopyOptions& options);
std::expected<std::vector<std::uint8_t>, std::string> jpeg_without_gps(std::span<const std::uint8_t> jpeg);
std::expected<std::vector<std::uint8_t>, std::string> jpeg_with_orientation(std::span<const std::uint8_t> jpeg,
                                                                            std::uint16_t orientation);
}  // namespace metadata_parts

}  // namespace folio_harbor::image_io
