#pragma once

// Camera-sized test pictures of the export benchmarks: smooth gradients, a coarse pattern and
// fine grain, so a JPEG of one compresses as a photo does. Written once into the work folder
// and kept for later runs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "image_io/jpeg_encode.hpp"

namespace folio_harbor::bench {

inline std::vector<std::uint8_t> synthetic_rgba(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    std::uint32_t noise = 2166136261u + seed;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* p = &pixels[std::size_t(y) * width * 4];
        for (std::uint32_t x = 0; x < width; ++x, p += 4) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 28) - 8;
            p[0] = std::uint8_t(std::clamp(int(std::uint64_t(x) * 255 / width) + grain, 0, 255));
            p[1] = std::uint8_t(std::clamp(int(std::uint64_t(y) * 255 / height) + grain, 0, 255));
            p[2] = std::uint8_t(std::clamp(int((x / 211 + y / 173 + seed) % 3) * 90 + 30 + grain, 0, 255));
            p[3] = 255;
        }
    }
    return pixels;
}

// Writes the picture of `seed` as a JPEG at `path` unless the file is there already.
inline void ensure_synthetic_jpeg(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t seed, int quality) {
    if (std::filesystem::exists(path)) return;
    const auto pixels = synthetic_rgba(width, height, seed);
    image_io::JpegOptions options;
    options.quality = quality;
    const auto bytes = image_io::encode_jpeg_rgba(image_io::RgbaView{pixels.data(), width, height, width * 4}, options);
    std::ofstream out(path, std::ios::binary);
    if (bytes) out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
}

}  // namespace folio_harbor::bench
