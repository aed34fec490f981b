#pragma once

// A photographer's earlier star rating and colour label, read from the XMP inside an image
// file or from its sidecar (the same name with the extension "xmp"). Only reads; nothing
// here fails: every failure reads as nothing found.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "json/record.hpp"
#include "platform/fs/read.hpp"
#include "storage/culling.hpp"

namespace folio_harbor::image_engine::xmp_metadata {

// Never both empty.
struct XmpCulling {
    std::optional<std::uint8_t> rating;  // 0..5 (a rejected photo's -1 reads as 0)
    std::optional<storage::culling::ColorLabel> label;

    friend bool operator==(const XmpCulling&, const XmpCulling&) = default;
};

// Keys "rating" and "label".
const json::Fields<XmpCulling>& json_record(json::Tag<XmpCulling>);

// Sidecars past this size read as none.
inline constexpr std::size_t kSidecarCap = std::size_t(16) << 20;

// The XMP sidecar beside a photo, for reading and writing. An existing one (a regular file,
// links followed) is found as <stem>.xmp or else <name>.xmp, the extension in any letter case:
// IMG_0412.xmp, IMG_0412.XMP, IMG_0412.CR3.xmp. A photo without one names a new <stem>.xmp
// (photo -> photo.xmp). None for a file without a name or one that is itself a sidecar.
[[nodiscard]] std::optional<std::filesystem::path> sidecar_path(const std::filesystem::path& image);

[[nodiscard]] std::optional<XmpCulling> read_sidecar_xmp(const std::filesystem::path& image);
[[nodiscard]] std::optional<XmpCulling> read_embedded_xmp(const std::filesystem::path& image);
// The same from a photo's bytes, or through the descriptor the file layer opened for it.
[[nodiscard]] std::optional<XmpCulling> read_embedded_xmp(std::span<const std::uint8_t> file);
[[nodiscard]] std::optional<XmpCulling> read_embedded_xmp(const platform::fs::OpenedFile& file,
                                                          const std::filesystem::path& image);
// From the texts of xmp:Rating and xmp:Label.
[[nodiscard]] std::optional<XmpCulling> culling_from_texts(const std::optional<std::string>& rating,
                                                           const std::optional<std::string>& label);
// An XMP packet's rating and label (the sidecar reader's core).
[[nodiscard]] std::optional<XmpCulling> culling_from_packet(std::string_view packet);
// Embedded first, then the sidecar.
[[nodiscard]] std::optional<XmpCulling> read_xmp(const std::filesystem::path& image);

}  // namespace folio_harbor::image_engine::xmp_metadata
