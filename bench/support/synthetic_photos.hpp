#pragma once

// Camera-sized test pictures of the export benchmarks: smooth gradients, a coarse pattern and
// fine grain, so a JPEG of one compresses as a photo does. Written once into the work folder
// and kept for later runs; and the albums of photo frames the export benchmarks lay out.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "domain/album/create_album.hpp"
#include "image_io/jpeg_encode.hpp"
#include "preflight/assets.hpp"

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

// Writes the picture of `seed` as a JPEG at `path`; false when it did not encode.
inline bool write_synthetic_jpeg(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t seed, int quality) {
    const auto pixels = synthetic_rgba(width, height, seed);
    image_io::JpegOptions options;
    options.quality = quality;
    const auto bytes = image_io::encode_jpeg_rgba(image_io::RgbaView{pixels.data(), width, height, width * 4}, options);
    std::ofstream out(path, std::ios::binary);
    if (bytes) out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    return bytes.has_value();
}

// The same, unless the file is there already.
inline void ensure_synthetic_jpeg(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                                  std::uint32_t seed, int quality) {
    if (!std::filesystem::exists(path)) write_synthetic_jpeg(path, width, height, seed, quality);
}

// `count` pictures photo_0.jpg, photo_1.jpg, … of `width` × `height` in `folder` (seeds 40
// on, quality 90, kept from earlier runs) as the export assets p0, p1, ….
inline std::vector<preflight::assets::ExportAsset> synthetic_photo_assets(const std::filesystem::path& folder,
                                                                          std::uint32_t count, std::uint32_t width,
                                                                          std::uint32_t height) {
    std::vector<preflight::assets::ExportAsset> photos;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::filesystem::path photo = folder / fmt::format("photo_{}.jpg", i);
        ensure_synthetic_jpeg(photo, width, height, 40 + i, 90);
        preflight::assets::ExportAsset record;
        record.photo_id = fmt::format("p{}", i);
        record.absolute_path = photo.string();
        record.width_px = width;
        record.height_px = height;
        photos.push_back(record);
    }
    return photos;
}

// Frames laid out in `columns` columns from (10, 10) mm, `step_x_mm` and `step_y_mm` apart.
struct FrameGrid {
    std::uint32_t frames = 0;
    std::uint32_t columns = 1;
    double step_x_mm = 0;
    double step_y_mm = 0;
    double width_mm = 0;
    double height_mm = 0;
};

// `count` copies s0, s1, … of the default album's first spread, trimmed to 606 × 306 mm, each
// with the grid's frames i<spread>-<k> of the photos in turn; no cover.
inline domain::album::Album photo_grid_album(std::size_t count,
                                             const std::vector<preflight::assets::ExportAsset>& photos,
                                             const FrameGrid& grid) {
    namespace album = domain::album;
    album::Album a = album::get_default_album([] { return album::SystemTime{}; });
    const album::Spread base = a.spreads[0];
    a.spreads.clear();
    for (std::size_t i = 0; i < count; ++i) {
        album::Spread s = base;
        s.id = fmt::format("s{}", i);
        s.spread_index = i;
        s.spread_number = i + 1;
        s.geometry_mm.spread_trim_rect_mm = {0, 0, 606, 306};
        for (std::uint32_t k = 0; k < grid.frames; ++k) {
            album::ImageElement e;
            e.id = fmt::format("i{}-{}", i, k);
            e.x_mm = 10 + (k % grid.columns) * grid.step_x_mm;
            e.y_mm = 10 + (k / grid.columns) * grid.step_y_mm;
            e.width_mm = grid.width_mm;
            e.height_mm = grid.height_mm;
            e.z_index = std::int32_t(k + 1);
            e.photo_id = photos[(i + k) % photos.size()].photo_id;
            e.crop = {0, 0, 1, 1};
            s.elements.emplace_back(e);
        }
        a.spreads.push_back(s);
    }
    a.cover.reset();
    return a;
}

}  // namespace folio_harbor::bench
