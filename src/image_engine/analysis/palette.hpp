#pragma once

// The colour part of an analysis: the dominant colours of the picture (k-means in OKLab,
// seeded deterministically), whether it is nearly colourless, and a 3 × 3 colour signature
// of each face, all on a copy shrunk to fit 96 × 96.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "image_engine/photo_analysis.hpp"

namespace folio_harbor::image_engine::analysis {

struct OkLab {
    float l = 0, a = 0, b = 0;
};

// 8-bit RGB rows without padding.
struct RgbPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

[[nodiscard]] OkLab srgb_to_oklab(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// At most k swatches, heaviest first (equal weights: darker first).
[[nodiscard]] std::vector<PaletteSwatch> dominant_palette(std::span<const OkLab> colours, std::size_t k);
// 27 values (mean L, a, b of each cell, row by row), or empty when the box covers no pixel.
[[nodiscard]] std::vector<float> face_embedding(const RgbPicture& picture, const DetectedFace& face);
// Sets palette, isMonochrome and faceEmbeddings from the picture.
void enrich_from_image(PhotoAnalysis& record, const RgbPicture& picture);
// The same from an image file shrunk to fit 96 × 96; a file that cannot be read leaves the
// record as it was.
void enrich_with_color(PhotoAnalysis& record, const std::filesystem::path& path);
// The picture shrunk (or enlarged) to fit size × size, by averaging.
[[nodiscard]] RgbPicture fit_within(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height,
                                    std::size_t stride, std::uint32_t size);

}  // namespace folio_harbor::image_engine::analysis
