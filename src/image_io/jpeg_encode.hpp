#pragma once

// JPEG encoding with libjpeg-turbo, into memory: baseline, 4:2:0 (or 4:4:4 for print files),
// the IJG tables scaled to the quality, the standard Huffman tables, optionally the ICC
// profile of the pixels' colour space.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "image_io/resample.hpp"

namespace folio_harbor::image_io {

struct JpegOptions {
    int quality = 84;  // 1..100
    std::optional<std::span<const std::uint8_t>> icc;
    bool full_chroma = false;  // every component sampled 1x1
    // A large picture is encoded in bands of rows on the data-parallel pool, joined by
    // restart markers: the same coefficients (so the same decoded pixels), a few bytes more.
    bool parallel = false;
};

// A picture's JPEG made a few bands of rows at a time, as the rows are made: the bytes of
// `encode_jpeg_rgb` with `parallel` (bands joined by restart markers), handed out in pieces
// to be written one after another.
class JpegBandWriter {
public:
    // None for an empty picture or one too wide for a restart interval of one band row.
    [[nodiscard]] static std::optional<JpegBandWriter> start(std::uint32_t width, std::uint32_t height,
                                                             const JpegOptions& options);
    // The rows of one band; every call but the last gives a whole number of bands.
    [[nodiscard]] std::uint32_t band_rows() const { return band_rows_; }
    // The next `rows` packed RGB rows, encoded on the data-parallel pool; their bytes are
    // appended to `out` (the last call's end with the end-of-image marker). False when the
    // rows do not fit the picture or libjpeg refuses.
    [[nodiscard]] bool add_rgb(std::span<const std::uint8_t> rgb, std::uint32_t rows,
                               std::vector<std::vector<std::uint8_t>>& out);
    [[nodiscard]] bool finished() const { return next_row_ == height_; }

    // The same for rows of `components` bytes a pixel (3 RGB, 4 RGBX).
    [[nodiscard]] static std::optional<JpegBandWriter> start_with(std::uint32_t width, std::uint32_t height,
                                                                  int components, const JpegOptions& options);
    [[nodiscard]] bool add(const RgbaView& rows, std::vector<std::vector<std::uint8_t>>& out);

private:
    JpegBandWriter() = default;
    JpegOptions options_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    int components_ = 3;
    std::uint32_t band_rows_ = 0;
    std::uint32_t restart_mcus_ = 0;
    std::uint32_t next_row_ = 0;
};

// None when libjpeg refuses (a side past 65,500 pixels, no memory).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_jpeg_rgba(const RgbaView& image,
                                                                        const JpegOptions& options);

// The same from packed 8-bit RGB rows (3 bytes a pixel, no padding).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_jpeg_rgb(std::span<const std::uint8_t> rgb,
                                                                       std::uint32_t width, std::uint32_t height,
                                                                       const JpegOptions& options);

}  // namespace folio_harbor::image_io
