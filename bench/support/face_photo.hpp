#pragma once

// The example portrait opencv-doc installs, which the analysis benchmarks composite into their
// generated previews so that the face passes have a face to find.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "image_io/culling_image.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::bench {

inline constexpr const char* kFacePhoto = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";

// The portrait decoded, or none when opencv-doc is not installed or the file does not read.
inline std::optional<image_io::CgImage> sample_face() {
    if (!std::filesystem::exists(kFacePhoto)) return std::nullopt;
    const auto text = platform::fs::read_file(kFacePhoto, {.cap = 16u << 20});
    if (!text) return std::nullopt;
    return image_io::CgImage::decode_jpeg(std::vector<std::uint8_t>(text->begin(), text->end()),
                                          image_io::DecodeTiming::Now);
}

}  // namespace folio_harbor::bench
