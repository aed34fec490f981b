#pragma once

// The PSD file writer: one layered 8-bit RGB document (PSD version 1) written in one pass
// through a 1 MiB buffer into an atomically replaced file, every channel PackBits-coded row
// by row, with the byte-count tables and section lengths written as placeholders and filled
// in afterwards. The document is checked before anything is written.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "export_engine/export_error.hpp"
#include "export_engine/output_target.hpp"
#include "export_engine/psd/document.hpp"

namespace folio_harbor::export_engine::psd {

inline constexpr std::uint32_t kMaxSide = 30000;
inline constexpr std::size_t kMaxLayers = 32767;
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 31;

// The size limit, the composite's size, the layer count and every layer's buffers.
[[nodiscard]] std::expected<void, PsdError> validate(const PsdDocument& document);

// The image resources: resolution, guides, copyright flag, ICC profile and XMP.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, PsdError> resources_block(const PsdDocument& document);

// The Pascal form of a layer name: at most 31 characters, each outside printable ASCII as
// "_", padded with zeros to a multiple of 4 bytes with its length byte.
[[nodiscard]] std::vector<std::uint8_t> pascal_name(std::string_view name);

// Writes the file (0666 less the umask); the size in bytes. A missing folder is io_error
// "output directory does not exist: <folder>"; the format's own failures are the PSD error.
// No temporary file or partial target is left on any failure.
[[nodiscard]] std::expected<std::uint64_t, ExportError> write_psd_file(const OutputTarget& target,
                                                                       const PsdDocument& document);

}  // namespace folio_harbor::export_engine::psd
